#include "app/window/hosts/places_host.h"

#include <memory>
#include <utility>
#include <variant>

#include "app/browse/browser.h"
#include "app/places/pins.h"
#include "app/places/places_record.h"
#include "app/places/tags.h"
#include "app/places/workspace_export.h"
#include "app/places/workspaces.h"
#include "app/scan/drags.h"
#include "app/settings/settings_ops.h"
#include "app/settings/tour/tour.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/dock_menu.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/layout_callbacks.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "app/window/tips.h"
#include "app/window/window_callbacks.h"
#include "app/window/window_link.h"

namespace quillon::app::window::hosts {

places::PlacesRecord& WindowPlacesHost::record() {
    return *w_.places;
}

scan::TabHost& WindowPlacesHost::tabs() {
    return w_;
}

const settings::CopyCatalog& WindowPlacesHost::catalog() {
    return w_.catalog;
}

const settings::Settings& WindowPlacesHost::settings() {
    return w_.settings;
}

const settings::EffectiveBindings& WindowPlacesHost::bindings() {
    return w_.bindings;
}

places::PlacesLink WindowPlacesHost::link() {
    return places_link(WindowLink(w_), w_.places.weak());
}

uikit::App& WindowPlacesHost::app() {
    return cx_ ? cx_->app() : w_.self.app();
}

void WindowPlacesHost::notify() {
    if (cx_)
        cx_->notify();
    else
        w_.redraw();
}

places::OpenPlacesDialog WindowPlacesHost::open_dialog() {
    return open_area_dialog<places::OpenPlacesDialog, places::PlacesDialog>(*w_.modal);
}

void WindowPlacesHost::show_dialog(places::PlacesDialog dialog) {
    show_area_dialog(*w_.modal, std::move(dialog));
}

std::uint64_t WindowPlacesHost::dialog_serial() {
    return w_.modal->serial();
}

bool WindowPlacesHost::slot_empty() {
    return w_.modal->empty();
}

bool WindowPlacesHost::slot_holds_dialog() {
    return w_.modal->holds_dialog();
}

void WindowPlacesHost::clear_dialog() {
    w_.modal->clear();
}

std::optional<places::PlacesDialog> WindowPlacesHost::take_dialog() {
    return take_area_dialog<places::PlacesDialog>(*w_.modal);
}

std::vector<std::filesystem::path> WindowPlacesHost::selected_paths() {
    return panes::selected_paths(w_);
}

void WindowPlacesHost::redraw_main_windows() {
    uikit::App& owner = app();
    notify();
    const uikit::EntityId own = cx_ ? cx_->entity_id() : w_.weak_self.id();
    for (const WindowRef& handle : main_windows(owner)) {
        const auto root = uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(owner);
        if (!root || root->id() == own) continue;
        owner.update(*root, [](QuillonWindow&, uikit::Ctx<QuillonWindow>& other) { other.notify(); });
    }
}

void WindowPlacesHost::rebuild_dock_menu() {
    commands::rebuild_dock_menu(w_, app());
}

void WindowPlacesHost::record_pins_step(std::vector<places::Pin> before, std::vector<places::Pin> after) {
    w_.places->effects.record_pins_step(*this, std::move(before), std::move(after));
}

void WindowPlacesHost::open_file(const std::filesystem::path& path) {
    if (cx_) w_.places->effects.open_file(*this, path);
}

std::optional<scan::PinDropMark> WindowPlacesHost::take_pin_drop_mark() {
    return w_.places->effects.take_pin_drop_mark(*this);
}

const places::VirtualView* WindowPlacesHost::shown_view(std::uint64_t tab_id) {
    return w_.places->effects.shown_view(*this, tab_id);
}

places::VirtualView* WindowPlacesHost::view_to_change(std::uint64_t tab_id) {
    return w_.places->effects.view_to_change(*this, tab_id);
}

void WindowPlacesHost::reload_view(const places::VirtualView& view) {
    if (cx_) w_.places->effects.reload_view(*this, view);
}

void WindowPlacesHost::record_tags_step(std::vector<places::TagOutcome> changed) {
    w_.places->effects.record_tags_step(*this, std::move(changed));
}

void WindowPlacesHost::save_settings(const std::function<void(settings::Settings&)>& change) {
    settings::save_settings(w_, change);
}

std::function<std::vector<std::string>(const std::filesystem::path&)> WindowPlacesHost::tag_names_reader() {
    return tag_names_of;
}

void WindowPlacesHost::record_alias_step(std::filesystem::path place, std::optional<std::string> before,
                                         std::optional<std::string> after) {
    w_.places->effects.record_alias_step(*this, std::move(place), std::move(before), std::move(after));
}

void WindowPlacesHost::launch(const std::filesystem::path& path) {
    if (cx_) commands::open_external(w_, quillon_linux::OpenExternal{}, path, *cx_);
}

void WindowPlacesHost::focus_file_list(uikit::Window& window) {
    window.focus(w_.focus);
}

void WindowPlacesHost::start_export_copy(places::ExportReady ready) {
    w_.places->effects.start_export_copy(*this, std::move(ready));
}

uikit::Subscription WindowPlacesHost::on_field_changed(const uikit::Handle<ui::components::TextInput>& field,
                                                       std::function<void(places::PlacesHost&)> changed) {
    if (!cx_) return {};
    return cx_->subscribe<ui::components::InputChanged>(
        field, [changed = std::move(changed)](QuillonWindow& self, const uikit::Handle<ui::components::TextInput>&,
                                              const ui::components::InputChanged&, uikit::Ctx<QuillonWindow>& wcx) {
            WindowPlacesHost host(self, wcx);
            changed(host);
        });
}

// ---- workspaces

void WindowPlacesHost::leave_virtual_view() {
    w_.leave_virtual_view();
}

void WindowPlacesHost::set_view(std::uint64_t tab_id, const places::VirtualView& view) {
    w_.places->effects.set_view(*this, tab_id, view);
}

void WindowPlacesHost::select_after_reload(std::filesystem::path path, std::size_t index) {
    w_.places->effects.select_after_reload(*this, std::move(path), index);
}

std::span<const places::PathDetails> WindowPlacesHost::shown_details() {
    return w_.places->effects.shown_details(*this);
}

void WindowPlacesHost::record_workspaces_step(places::WorkspaceList before, places::WorkspaceList after) {
    w_.places->effects.record_workspaces_step(*this, std::move(before), std::move(after));
}

void WindowPlacesHost::items_trashed(std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved) {
    w_.places->effects.items_trashed(*this, std::move(moved));
}

void WindowPlacesHost::each_other_main_window(const std::function<void(places::PlacesHost&)>& fn) {
    uikit::App& owner = app();
    const uikit::EntityId own = cx_ ? cx_->entity_id() : w_.weak_self.id();
    for (const WindowRef& handle : main_windows(owner)) {
        const auto root = uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(owner);
        if (!root || root->id() == own) continue;
        owner.update(*root, [&](QuillonWindow& other, uikit::Ctx<QuillonWindow>& other_cx) {
            WindowPlacesHost host(other, other_cx);
            fn(host);
        });
    }
}

void WindowPlacesHost::close_settings() {
    w_.settings_open = false;
}

void WindowPlacesHost::mark_workspace_tip_seen() {
    mark_tip_seen(w_, settings::tour::Tip::workspace);
    if (w_.take_redraw()) notify();
}

// ---- workspace manager: the items it shows in their folders and the scrolling it
// keeps to itself.

void WindowPlacesHost::reveal_in_folder(const std::filesystem::path& path) {
    browse::reveal_in_folder(browse_host(w_).ref(), path);
}

void WindowPlacesHost::block_swipe() {
    w_.platform->swipe_blocked = true;
}

namespace {

using WindowUpdate = std::function<void(QuillonWindow&, uikit::Ctx<QuillonWindow>&)>;

// The places' link over `update`, which runs its function in an update of the window while
// the window lives and answers whether it ran (the listeners' way), and over the window's
// places record (the way of the background work).
places::PlacesLink link_over(scan::HostLink tabs, std::function<bool(const WindowUpdate&)> update,
                             uikit::WeakHandle<places::PlacesRecord> record = {}) {
    auto run_in = std::make_shared<const places::PlacesLink::RunIn>(
        [update](uikit::Window&, const std::function<void(places::PlacesHost&)>& fn) {
            return update([&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
                WindowPlacesHost host(w, cx);
                fn(host);
            });
        });
    return places::PlacesLink(std::move(tabs), std::move(run_in), std::move(record));
}

}  // namespace

places::PlacesLink places_link(const WindowLink& window, uikit::WeakHandle<places::PlacesRecord> record) {
    if (!window.is_valid()) return {};
    return link_over(
        window.tabs(), [window](const WindowUpdate& fn) { return window.update(fn); }, std::move(record));
}

places::PlacesLink places_link(uikit::Ctx<QuillonWindow>& cx) {
    uikit::App& owner = cx.app();
    const uikit::WeakHandle<QuillonWindow> weak = cx.weak_handle();
    return link_over(scan::HostLink::of(owner, weak), [owner = &owner, weak](const WindowUpdate& fn) {
        auto strong = weak.upgrade();
        if (!strong) return false;
        owner->update(*strong, fn);
        return true;
    });
}

}  // namespace quillon::app::window::hosts
