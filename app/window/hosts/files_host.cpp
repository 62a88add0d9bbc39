#include "app/window/hosts/files_host.h"

#include <memory>
#include <utility>
#include <variant>

#include "app/browse/browse_record.h"
#include "app/browse/search_shown.h"
#include "app/browse/tabs.h"
#include "app/files/files_record.h"
#include "app/places/workspace_view.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "app/window/tips.h"
#include "app/window/window_link.h"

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
    return files_link(WindowLink(w_));
}

uikit::App& WindowFilesHost::app() {
    return w_.self.app();
}

files::OpenFilesDialog WindowFilesHost::open_dialog() {
    return std::visit(
        [](auto& held) -> files::OpenFilesDialog {
            using T = std::decay_t<decltype(held)>;
            if constexpr (files::FilesDialogKind<T>)
                return &held;
            else
                return std::monostate{};
        },
        w_.modal->value());
}

void WindowFilesHost::show_dialog(files::FilesDialog dialog) {
    std::visit([&](auto& held) { *w_.modal = std::move(held); }, dialog);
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
    if (std::holds_alternative<std::monostate>(open_dialog())) return std::nullopt;
    Modal taken = w_.modal->take();
    return std::visit(
        [](auto& held) -> std::optional<files::FilesDialog> {
            using T = std::decay_t<decltype(held)>;
            if constexpr (files::FilesDialogKind<T>)
                return files::FilesDialog(std::move(held));
            else
                return std::nullopt;
        },
        taken.value());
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

bool WindowFilesHost::search_active() {
    return browse::search_active(w_);
}

std::vector<std::filesystem::path> WindowFilesHost::selected_paths() {
    return panes::selected_paths(w_);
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

const settings::EffectiveBindings& WindowFilesHost::bindings() {
    return w_.bindings;
}

const places::VirtualView* WindowFilesHost::virtual_view_of(std::uint64_t tab_id) {
    const auto view = w_.browse->virtual_views.find(tab_id);
    return view == w_.browse->virtual_views.end() ? nullptr : &view->second;
}

void WindowFilesHost::add_to_workspace(std::uint64_t workspace_id, const std::vector<std::filesystem::path>& items) {
    // The file operations run inside an update of this window: its context is the one
    // that update has.
    uikit::Ctx<QuillonWindow> cx(w_.self.app(), w_.weak_self.id());
    places::add_to_workspace(w_, workspace_id, items, cx);
}

void WindowFilesHost::activate_tab(std::uint64_t tab_id) {
    browse::activate_tab(w_, tab_id);
}

settings::Settings& WindowFilesHost::settings_to_save() {
    w_.chrome->settings_save_pending = true;
    return w_.settings;
}

files::FilesLink files_link(const WindowLink& window) {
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
    return files::FilesLink(window.tabs(), std::move(run));
}

}  // namespace quillon::app::window::hosts
