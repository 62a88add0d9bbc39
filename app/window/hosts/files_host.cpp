#include "app/window/hosts/files_host.h"

#include <memory>
#include <utility>
#include <variant>

#include "app/browse/browser.h"
#include "app/browse/outline/outline.h"
#include "app/browse/search_shown.h"
#include "app/files/files_record.h"
#include "app/places/places_record.h"
#include "app/places/tag_cache.h"
#include "app/window/chrome_record.h"
#include "app/window/flash.h"
#include "app/window/modal.h"
#include "app/window/panes/outline_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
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

// ---- renames and new items

bool WindowFilesHost::search_active() {
    return browse::search_active(w_);
}

std::vector<std::filesystem::path> WindowFilesHost::selected_paths() {
    return panes::selected_paths(w_);
}

void WindowFilesHost::focus_file_list(uikit::Window& window) {
    window.focus(w_.focus);
}

void WindowFilesHost::keep_echo(bool keep) {
    w_.chrome->footer.echo_keep = keep;
}

void WindowFilesHost::follow_moved_tags(
    std::span<const std::pair<std::filesystem::path, std::filesystem::path>> moves) {
    places::follow_moved_tags(w_.places->tag_cache, moves);
}

void WindowFilesHost::select_pending_items() {
    browse::select_pending_items(w_);
}

void WindowFilesHost::refresh_outline_folder(const std::filesystem::path& folder) {
    panes::WindowOutlineHost host(w_);
    browse::outline::refresh_outline_folder(host, folder);
}

void WindowFilesHost::flash_control(std::string_view id) {
    start_flash(w_, id);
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
