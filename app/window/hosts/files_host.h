#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/files/files_host.h"
#include "app/window/fwd.h"

// The main window as the file operations see it, for the length of one update of the
// window: callers of the file operations make one from the window.
namespace quillon::app::window::hosts {

class WindowFilesHost final : public files::FilesHost {
public:
    explicit WindowFilesHost(QuillonWindow& w) : w_(w) {}

    // This host, for the rest of the expression that made it:
    // `files::trash_selection(files_host(w).ref())`.
    files::FilesHost& ref() { return *this; }

    files::FilesRecord& record() override;
    scan::TabHost& tabs() override;
    files::JobHost& jobs() override;
    const settings::CopyCatalog& catalog() override;
    const settings::Settings& settings() override;
    files::FilesLink link() override;
    uikit::App& app() override;
    QuillonWindow& legacy_window() override { return w_; }

    files::OpenFilesDialog open_dialog() override;
    void show_dialog(files::FilesDialog dialog) override;
    std::uint64_t dialog_serial() override;
    bool slot_empty() override;
    bool slot_holds_dialog() override;
    void clear_dialog() override;
    std::optional<files::FilesDialog> take_dialog() override;

    // ---- transfers and drags
    void note_tour_action(settings::tour::TourAction action) override;
    void mark_tip_seen(settings::tour::Tip tip) override;
    std::optional<std::filesystem::path> state_file() override;
    bool search_active() override;
    std::vector<std::filesystem::path> selected_paths() override;
    std::size_t pane_count() override;
    std::size_t focused_pane() override;
    std::optional<std::uint64_t> pane_shown_tab(std::size_t pane) override;
    std::optional<browse::ClipboardItems>& clipboard() override;
    const settings::EffectiveBindings& bindings() override;
    const places::VirtualView* virtual_view_of(std::uint64_t tab_id) override;
    void add_to_workspace(std::uint64_t workspace_id, const std::vector<std::filesystem::path>& items) override;
    void activate_tab(std::uint64_t tab_id) override;
    settings::Settings& settings_to_save() override;

private:
    QuillonWindow& w_;
};

// The window's host for the file operations, for the expression it is made in.
inline WindowFilesHost files_host(QuillonWindow& w) {
    return WindowFilesHost(w);
}

// The way back to a window for the file operations' work, from a link to the window.
files::FilesLink files_link(const WindowLink& window);

}  // namespace quillon::app::window::hosts
