#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

private:
    QuillonWindow& w_;
    WindowSearchHost search_;
    panes::WindowOutlineHost outline_;
};

// The window's host for the file lists, for the expression it is made in.
inline WindowBrowseHost browse_host(QuillonWindow& w) {
    return WindowBrowseHost(w);
}

// The way back to a window for the file lists' work, from a link to the window.
browse::BrowseLink browse_link(const WindowLink& window);

}  // namespace quillon::app::window::hosts
