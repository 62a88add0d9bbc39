#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "app/browse/browse_host.h"
#include "app/window/fwd.h"
#include "app/window/hosts/search_host.h"
#include "app/window/panes/outline_host.h"

// The main window as the file lists see it, for the length of one update of the window:
// callers of the file lists make one from the window.
namespace quillon::app::window::hosts {

class WindowBrowseHost final : public browse::BrowseHost {
public:
    explicit WindowBrowseHost(QuillonWindow& w) : w_(w), search_(w), outline_(w) {}

    // This host, for the rest of the expression that made it:
    // `browse::prepare_visible_rows(browse_host(w).ref(), first, end)`.
    browse::BrowseHost& ref() { return *this; }

    browse::BrowseRecord& record() override;
    scan::TabHost& tabs() override;
    std::vector<browse::Pane>& panes() override;
    std::size_t& focused_pane() override;
    settings::ViewMode view_mode() override;
    const settings::CopyCatalog& catalog() override;
    const settings::Settings& settings() override;
    browse::BrowseLink link() override;
    uikit::App& app() override;
    search::SearchHost& search_host() override { return search_; }
    browse::outline::OutlineHost& outline_host() override { return outline_; }

    startup::perf::PerfStats* perf() override;
    void keep_folder_sizes_setting(bool enabled) override;
    void request_shared_marks(std::span<const std::filesystem::path> folders) override;
    void request_repository_marks(std::vector<std::filesystem::path> folders) override;
    void load_tags(std::vector<std::filesystem::path> paths) override;
    bool quick_view_open() override;
    void close_quick_view() override;
    bool search_shown() override;
    std::vector<std::filesystem::path> selected_paths() override;
    void clear_crumb_hover() override;

    // ---- tabs: what the tabs and panes ask of the window and the other areas.
    const settings::EffectiveBindings& key_bindings() override;
    float& split_share() override;
    void end_terminal(std::uint64_t tab_id) override;
    bool ask_before_closing_busy_tab(std::uint64_t tab_id) override;
    bool ask_before_closing_busy_split(std::span<const std::uint64_t> tab_ids) override;
    void note_tour_action(settings::tour::TourAction action) override;
    void mark_tip_seen(settings::tour::Tip tip) override;

    // ---- folder menu and search: what the list's context menus and the crumbs' menu read of
    // the window and the other areas, and the popup slot they open in.
    std::optional<quillon_linux::CodeEditor> code_editor() override;
    bool assistant_on() override;
    bool in_connected_storage() override;
    std::vector<std::filesystem::path> ejectable_mount_points() override;
    menus::OverlayMenuItem properties_entry(const std::filesystem::path& target, bool is_file) override;
    std::vector<menus::OverlayMenuItem> item_menu_rows(const std::filesystem::path& target, std::size_t selection_count,
                                                       bool alt) override;
    void set_menu_anchor(uikit::Point<float> anchor) override;
    void open_menu(menus::OverlayMenu menu) override;
    menus::OverlayMenu* shown_menu() override;

private:
    QuillonWindow& w_;
    WindowSearchHost search_;
    panes::WindowOutlineHost outline_;
};

// The window's host for the file lists, for the expression it is made in.
inline WindowBrowseHost browse_host(QuillonWindow& w) {
    return WindowBrowseHost(w);
}

// ---- What the file list shows for the window's active tab (app/browse/search_shown.h).

// Whether the results area replaces the file list: a special view, or a query for the
// tree search (not blank, not in connected storage, not typed into the list, scope not
// Folder, tree search not refused).
bool search_active(const QuillonWindow& w);
// Whether the active tab's folder lies inside one of the connected-storage folders.
bool in_connected_storage(const QuillonWindow& w);
// Whether the tab shows a virtual view (recents, tags, a workspace, …) instead of a folder.
bool shows_virtual_view(const QuillonWindow& w, std::uint64_t tab_id);

}  // namespace quillon::app::window::hosts
