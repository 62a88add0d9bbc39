#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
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

    files::OpenFilesDialog open_dialog() override;
    void show_dialog(files::FilesDialog dialog) override;
    std::uint64_t dialog_serial() override;
    bool slot_empty() override;
    bool slot_holds_dialog() override;
    void clear_dialog() override;
    std::optional<files::FilesDialog> take_dialog() override;

    // ---- trash and endings
    void focus_next_dialog() override;
    void focus_window(uikit::Window& window) override;
    void keep_echo(bool keep) override;
    void ask_delete_immediately() override;
    std::vector<std::filesystem::path> selected_paths() override;
    bool search_active() override;
    std::vector<std::uint64_t> tabs_in_pane_order() override;
    bool shows_virtual_view(std::uint64_t tab_id) override;
    void forget_clipboard() override;
    const settings::EffectiveBindings& key_bindings() override;
    void check_pins() override;
    void follow_moved_tags(std::span<const std::pair<std::filesystem::path, std::filesystem::path>> moved) override;
    void refresh_folder_sizes() override;

    // ---- checksums, info and undo
    void set_place_alias(const std::filesystem::path& place, std::optional<std::string> alias) override;
    void restore_pins(std::vector<places::Pin> pins) override;
    void restore_workspaces(places::WorkspaceList workspaces) override;
    void refresh_workspace_views() override;
    void apply_setting(const settings::SettingChoice& value) override;
    places::TagCache& tag_cache() override;
    void set_system_default_app(desktop::AppKind kind, std::optional<std::filesystem::path> app) override;
    void save_settings(const std::function<void(settings::Settings&)>& change) override;

    // ---- archives and conversions
    void reveal_in_folder(const std::filesystem::path& path) override;
    void select_pending_items() override;
    void open_with_app(const std::filesystem::path& app, const std::filesystem::path& item) override;
    void open_in_default_app(const std::filesystem::path& path) override;
    void run_program(const std::filesystem::path& path) override;
    RemoveForGood remove_for_good() override;

    // ---- renames and new items
    void refresh_outline_folder(const std::filesystem::path& folder) override;
    void flash_control(std::string_view id) override;

    // ---- transfers and drags
    void note_tour_action(settings::tour::TourAction action) override;
    void mark_tip_seen(settings::tour::Tip tip) override;
    std::optional<std::filesystem::path> state_file() override;
    std::size_t pane_count() override;
    std::size_t focused_pane() override;
    std::optional<std::uint64_t> pane_shown_tab(std::size_t pane) override;
    std::optional<browse::ClipboardItems>& clipboard() override;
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

// The way back to a window and its file operations' record, for their work.
files::FilesLink files_link(QuillonWindow& w);

}  // namespace quillon::app::window::hosts
