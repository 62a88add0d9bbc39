#include "app/window/hosts/files_host.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/browse/outline/outline.h"
#include "app/browse/tabs.h"
#include "app/desktop/desktop_record.h"
#include "app/files/files_record.h"
#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/tag_cache.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/settings/settings_ops.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/flash.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/modal.h"
#include "app/window/panes/outline_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/secondary/open_with_window.h"
#include "app/window/state.h"
#include "app/window/tips.h"
#include "app/window/window_link.h"
#include "app/window/window_settings.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::hosts {

files::FilesRecord& WindowFilesHost::record() {
    return *w_.files;
}

scan::TabHost& WindowFilesHost::tabs() {
    return w_;
}

files::JobHost& WindowFilesHost::jobs() {
    return w_;
}

const settings::CopyCatalog& WindowFilesHost::catalog() {
    return w_.catalog;
}

const settings::Settings& WindowFilesHost::settings() {
    return w_.settings;
}

files::FilesLink WindowFilesHost::link() {
    return files_link(w_);
}

uikit::App& WindowFilesHost::app() {
    return w_.self.app();
}

files::OpenFilesDialog WindowFilesHost::open_dialog() {
    return open_area_dialog<files::OpenFilesDialog, files::FilesDialog>(*w_.modal);
}

void WindowFilesHost::show_dialog(files::FilesDialog dialog) {
    show_area_dialog(*w_.modal, std::move(dialog));
}

std::uint64_t WindowFilesHost::dialog_serial() {
    return w_.modal->serial();
}

bool WindowFilesHost::slot_empty() {
    return w_.modal->empty();
}

bool WindowFilesHost::slot_holds_dialog() {
    return w_.modal->holds_dialog();
}

void WindowFilesHost::clear_dialog() {
    w_.modal->clear();
}

std::optional<files::FilesDialog> WindowFilesHost::take_dialog() {
    return take_area_dialog<files::FilesDialog>(*w_.modal);
}

// ---- trash and endings

void WindowFilesHost::focus_next_dialog() {
    w_.chrome->focus_dialog_once = true;
}

void WindowFilesHost::focus_window(uikit::Window& window) {
    window.focus(w_.focus);
}

void WindowFilesHost::keep_echo(bool keep) {
    w_.chrome->footer.echo_keep = keep;
}

void WindowFilesHost::ask_delete_immediately() {
    dialogs::ask_delete_immediately(w_);
}

std::vector<std::filesystem::path> WindowFilesHost::selected_paths() {
    return panes::selected_paths(w_);
}

bool WindowFilesHost::search_active() {
    return hosts::search_active(w_);
}

std::vector<std::uint64_t> WindowFilesHost::tabs_in_pane_order() {
    std::vector<std::uint64_t> ids{w_.tab.id};
    for (const browse::Pane& pane : w_.panes)
        for (std::uint64_t id : pane.tabs)
            if (id != w_.tab.id) ids.push_back(id);
    return ids;
}

bool WindowFilesHost::shows_virtual_view(std::uint64_t tab_id) {
    return w_.browse->virtual_views.contains(tab_id);
}

void WindowFilesHost::forget_clipboard() {
    w_.browse->row_data.clipboard.reset();
}

const settings::EffectiveBindings& WindowFilesHost::key_bindings() {
    return w_.bindings;
}

void WindowFilesHost::check_pins() {
    places::check_pins(places_host(w_).ref());
}

void WindowFilesHost::follow_moved_tags(
    std::span<const std::pair<std::filesystem::path, std::filesystem::path>> moved) {
    places::follow_moved_tags(w_.places->tag_cache, moved);
}

void WindowFilesHost::refresh_folder_sizes() {
    browse::folder_sizes::refresh_changed_paths(w_, w_.browse->folder_size_state);
}

// ---- checksums, info and undo

void WindowFilesHost::set_place_alias(const std::filesystem::path& place, std::optional<std::string> alias) {
    places::set_place_alias(places_host(w_).ref(), place, std::move(alias));
}

void WindowFilesHost::restore_pins(std::vector<places::Pin> pins) {
    uikit::Ctx<QuillonWindow> cx = context_of(w_);
    places::restore_pins(places_host(w_, cx).ref(), std::move(pins));
}

void WindowFilesHost::restore_workspaces(places::WorkspaceList workspaces) {
    uikit::Ctx<QuillonWindow> cx = context_of(w_);
    places::apply_restored_workspaces(app::window::hosts::places_host(w_, cx).ref(), std::move(workspaces));
}

void WindowFilesHost::refresh_workspace_views() {
    uikit::Ctx<QuillonWindow> cx = context_of(w_);
    places::refresh_workspace_views(places_host(w_, cx).ref());
}

void WindowFilesHost::apply_setting(const settings::SettingChoice& value) {
    uikit::Ctx<QuillonWindow> cx = context_of(w_);
    window::apply_setting(w_, value, cx);
}

places::TagCache& WindowFilesHost::tag_cache() {
    return w_.places->tag_cache;
}

void WindowFilesHost::set_system_default_app(desktop::AppKind kind, std::optional<std::filesystem::path> app) {
    w_.desktop->system_default_apps[kind] = std::move(app);
}

void WindowFilesHost::save_settings(const std::function<void(settings::Settings&)>& change) {
    settings::save_settings(w_, change);
}

// ---- archives and conversions

void WindowFilesHost::reveal_in_folder(const std::filesystem::path& path) {
    browse::reveal_in_folder(browse_host(w_).ref(), path);
}

void WindowFilesHost::select_pending_items() {
    browse::select_pending_items(w_);
}

void WindowFilesHost::open_with_app(const std::filesystem::path& app, const std::filesystem::path& item) {
    secondary::open_with_app(w_, app, item);
}

void WindowFilesHost::open_in_default_app(const std::filesystem::path& path) {
    commands::open_external(w_, quillon_linux::OpenExternal{}, path);
}

void WindowFilesHost::run_program(const std::filesystem::path& path) {
    commands::open_external(w_, quillon_linux::OpenRun{false}, path);
}

files::FilesHost::RemoveForGood WindowFilesHost::remove_for_good() {
    return [](const std::vector<std::filesystem::path>& paths) {
        std::vector<std::string> reasons;
        for (const dialogs::DeleteResult& result : dialogs::delete_immediately_worker(paths))
            if (!result.outcome) reasons.push_back(result.outcome.error().text);
        return reasons;
    };
}

// ---- renames and new items

void WindowFilesHost::refresh_outline_folder(const std::filesystem::path& folder) {
    panes::WindowOutlineHost host(w_);
    browse::outline::refresh_outline_folder(host, folder);
}

void WindowFilesHost::flash_control(std::string_view id) {
    start_flash(w_, id);
}

// ---- transfers and drags

void WindowFilesHost::note_tour_action(settings::tour::TourAction action) {
    tour_note_action(w_, action);
}

void WindowFilesHost::mark_tip_seen(settings::tour::Tip tip) {
    window::mark_tip_seen(w_, tip);
}

std::optional<std::filesystem::path> WindowFilesHost::state_file() {
    return w_.state_path();
}

std::size_t WindowFilesHost::pane_count() {
    return w_.panes.size();
}

std::size_t WindowFilesHost::focused_pane() {
    return w_.focused_pane;
}

std::optional<std::uint64_t> WindowFilesHost::pane_shown_tab(std::size_t pane) {
    if (pane >= w_.panes.size()) return std::nullopt;
    const browse::Pane& shown = w_.panes[pane];
    if (shown.active >= shown.tabs.size()) return std::nullopt;
    return shown.tabs[shown.active];
}

std::optional<browse::ClipboardItems>& WindowFilesHost::clipboard() {
    return w_.browse->row_data.clipboard;
}

const places::VirtualView* WindowFilesHost::virtual_view_of(std::uint64_t tab_id) {
    const auto view = w_.browse->virtual_views.find(tab_id);
    return view == w_.browse->virtual_views.end() ? nullptr : &view->second;
}

void WindowFilesHost::add_to_workspace(std::uint64_t workspace_id, const std::vector<std::filesystem::path>& items) {
    uikit::Ctx<QuillonWindow> cx = context_of(w_);
    places::add_to_workspace(places_host(w_, cx).ref(), workspace_id, items);
}

void WindowFilesHost::activate_tab(std::uint64_t tab_id) {
    browse::activate_tab(app::window::hosts::browse_host(w_).ref(), tab_id);
}

settings::Settings& WindowFilesHost::settings_to_save() {
    w_.chrome->settings_save_pending = true;
    return w_.settings;
}

files::FilesLink files_link(QuillonWindow& w) {
    const WindowLink window(w);
    if (!window.is_valid()) return {};
    auto run =
        std::make_shared<const files::FilesLink::Run>([window](const std::function<void(files::FilesHost&)>& fn) {
            return window.update([&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
                WindowFilesHost host(w);
                fn(host);
                const bool redraw = w.take_redraw();
                if (w.take_jobs_changed() || redraw) cx.notify();
            });
        });
    return files::FilesLink(window.tabs(), std::move(run), w.files.weak());
}

}  // namespace quillon::app::window::hosts
