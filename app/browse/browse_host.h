#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "app/browse/pane.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/startup/perf/perf.h"
#include "uikit/fwd.h"

namespace quillon::app::settings {
struct EffectiveBindings;
}  // namespace quillon::app::settings

namespace quillon::app::settings::tour {
enum class TourAction : std::uint8_t;
enum class Tip : std::uint8_t;
}  // namespace quillon::app::settings::tour

namespace quillon::app::search {
class SearchHost;
}  // namespace quillon::app::search

namespace quillon::app::browse::outline {
class OutlineHost;
}  // namespace quillon::app::browse::outline

// The window as the file lists see it: their own record, the tabs and panes, the view
// mode, the texts and settings, and the services of the window's other parts and of the
// other areas they call. The main window gives one for the length of an update
// (app/window/hosts/browse_host.h); the file lists never see the window itself.
namespace quillon::app::browse {

struct BrowseRecord;
class BrowseHost;

// A weak way back to the window, kept by the file lists' tasks across their awaits.
class BrowseLink {
public:
    using Run = std::function<bool(const std::function<void(BrowseHost&)>&)>;

    BrowseLink() = default;
    BrowseLink(scan::HostLink tabs, std::shared_ptr<const Run> run) : tabs_(std::move(tabs)), run_(std::move(run)) {}

    bool is_valid() const { return tabs_.is_valid() && run_ != nullptr; }
    uikit::App& app() const { return tabs_.app(); }
    // The tab link of the same window, for the scan's tasks.
    const scan::HostLink& tabs() const { return tabs_; }
    // Runs `fn` on the window's host while the window lives, inside an update; a run that
    // asked for a redraw notifies the window. Answers whether it ran.
    bool with(const std::function<void(BrowseHost&)>& fn) const { return run_ && (*run_)(fn); }

private:
    scan::HostLink tabs_;
    std::shared_ptr<const Run> run_;
};

class BrowseHost {
public:
    virtual ~BrowseHost() = default;

    // ---- What the window holds for the file lists.
    // The area's own record: the quick view, the info card, virtual views, folder sizes,
    // thumbnails, the rows' marks and what the lists ask of the search.
    virtual BrowseRecord& record() = 0;
    // The tabs, the active one in place, with the home folder, the view options, the
    // result line and the redraw flag.
    virtual scan::TabHost& tabs() = 0;
    // The panes with their tabs, and the index of the focused one.
    virtual std::vector<Pane>& panes() = 0;
    virtual std::size_t& focused_pane() = 0;
    virtual settings::ViewMode view_mode() = 0;
    virtual const settings::CopyCatalog& catalog() = 0;
    virtual const settings::Settings& settings() = 0;
    // The way back for the work that outlives this update.
    virtual BrowseLink link() = 0;
    // The loop the window runs on.
    virtual uikit::App& app() = 0;
    // The search's and the outline's hosts of the same window, for the steps of a listing
    // that hand on to them.
    virtual search::SearchHost& search_host() = 0;
    virtual outline::OutlineHost& outline_host() = 0;

    // ---- The window and the other areas, as the file lists call them.
    // The measuring harness's record while a scripted run measures the window; none
    // otherwise.
    virtual startup::perf::PerfStats* perf() = 0;
    // Keeps the folder-sizes setting in the window's settings record; saving it is the
    // caller's.
    virtual void keep_folder_sizes_setting(bool enabled) = 0;
    // Asks for the sharing marks of `folders` (the network share list at most once a
    // minute, cloud folders' answers once each).
    virtual void request_shared_marks(std::span<const std::filesystem::path> folders) = 0;
    // Starts the repository marks of those of `folders` not checked before.
    virtual void request_repository_marks(std::vector<std::filesystem::path> folders) = 0;
    // Loads the tags of `paths` for their rows.
    virtual void load_tags(std::vector<std::filesystem::path> paths) = 0;
    // Whether the quick view shows an item, and closing it (the item, what was loaded for
    // it and the preview key's marks dropped).
    virtual bool quick_view_open() = 0;
    virtual void close_quick_view() = 0;
    // Whether the results area replaces the file list (app/browse/search_shown.h).
    virtual bool search_shown() = 0;
    // The selected names of the active tab joined onto its folder, in selection order.
    virtual std::vector<std::filesystem::path> selected_paths() = 0;
    // Drops the status bar's mark of the crumb under the pointer.
    virtual void clear_crumb_hover() = 0;

    // ---- Shorthands.
    scan::TabState& tab() { return tabs().tab; }
    // Asks for a redraw of the window at the end of the update.
    void redraw() { tabs().redraw(); }

    // ---- tabs: what the tabs and panes ask of the window and the other areas.
    // The key bindings as they stand, for texts that name a key.
    virtual const settings::EffectiveBindings& key_bindings() = 0;
    // The first pane's share of the panes' width.
    virtual float& split_share() = 0;
    // Ends the tab's terminal panel; dropping its session ends its shell.
    virtual void end_terminal(std::uint64_t tab_id) = 0;
    // While a command runs in the tab's terminal, asks in the dialog slot before the tab
    // closes; answers whether it asked.
    virtual bool ask_before_closing_busy_tab(std::uint64_t tab_id) = 0;
    // While a command runs in a terminal of one of the tabs, asks in the dialog slot before
    // the split closes with them; answers whether it asked.
    virtual bool ask_before_closing_busy_split(std::span<const std::uint64_t> tab_ids) = 0;
    // Tells the tour the user did `action`.
    virtual void note_tour_action(settings::tour::TourAction action) = 0;
    // Marks the one-time tip `tip` as seen.
    virtual void mark_tip_seen(settings::tour::Tip tip) = 0;
};

}  // namespace quillon::app::browse
