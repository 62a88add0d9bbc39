#include "app/window/hosts/files_host.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/browse/browser.h"
#include "app/files/files_record.h"
#include "app/settings/settings_ops.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/modal.h"
#include "app/window/secondary/open_with_window.h"
#include "app/window/state.h"
#include "app/window/window_link.h"
#include "uikit/app.h"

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

// ---- archives and conversions

void WindowFilesHost::focus_dialog_once() {
    w_.chrome->focus_dialog_once = true;
}

void WindowFilesHost::focus_file_list(uikit::Window& window) {
    window.focus(w_.focus);
}

void WindowFilesHost::save_settings(const std::function<void(settings::Settings&)>& change) {
    settings::save_settings(w_, change);
}

void WindowFilesHost::reveal_in_folder(const std::filesystem::path& path) {
    browse::reveal_in_folder(w_, path);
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
