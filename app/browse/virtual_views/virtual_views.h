#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/browse/browser.h"
#include "app/browse/virtual_view_fields.h"
#include "app/browse/virtual_views/view_rows.h"
#include "app/scan/fwd.h"
#include "app/settings/copy.h"
#include "search/walk_index.h"
#include "uikit/exec/executor.h"

namespace quillon::app::browse {
struct BrowseRecord;
}  // namespace quillon::app::browse

namespace quillon::app::places {
struct PlacesRecord;
}  // namespace quillon::app::places

namespace quillon::app::settings {
struct Settings;
}  // namespace quillon::app::settings

// The virtual views a tab shows in place of its folder (recent files, shared folders, the
// network, a server's shares, a tag's items, a workspace's items): entering and leaving
// one, the workers that gather its rows, and their rows reaching the tab's hits and the
// Network view's refresh. Runs on the main thread on the tabs and the browse record; only
// the workers run elsewhere, on copies of their sources. The window runs the tasks
// (app/window/panes/virtual_view_runs.h).
namespace quillon::app::browse::virtual_views {

// The tab's view state lives with the browse record that holds it.
using browse::PendingViewSelection;
using browse::VirtualViewFields;

// What a view's worker gets, captured on the main thread at the reload.
struct ViewSources {
    VirtualView view;
    RowSources rows;
};

// A worker's result.
struct ViewRows {
    std::vector<::quillon::search::SearchHit> rows;
    std::set<std::filesystem::path> missing;
    std::vector<PathDetails> details;
};

// How often a shown Network view looks at the network again, and how long a view gathers
// before its waiting time is drawn.
inline constexpr auto kNetworkRefreshEvery = std::chrono::seconds(8);
inline constexpr auto kGatheringShownAfter = std::chrono::seconds(1);

// Shows `view` in the active tab, for a reload that gathers its rows from `now` on: the
// tab's scan notices go, and so do its shown rows unless a selection is pending. Answers
// the view's fields, which keep the gathering task.
VirtualViewFields& enter_virtual_view(scan::TabHost& tabs, BrowseRecord& browse, const VirtualView& view,
                                      uikit::TimePoint now);
// Leaves the active tab's view; answers whether one was shown. A folder whose scan status
// the view cleared is scanned again.
bool leave_virtual_view(scan::TabHost& tabs, BrowseRecord& browse);

// The sources of `view` from the window's values as they are now.
ViewSources view_sources(const VirtualView& view, const std::filesystem::path& home, const places::PlacesRecord& places,
                         const settings::Settings& settings, const settings::CopyCatalog& catalog);

// The workers: the rows of a view, and the Network view's rows again. They list the
// network with gio, read files and run programs: never on the main thread.
ViewRows virtual_view_worker(ViewSources sources);
std::vector<::quillon::search::SearchHit> network_view_worker(const ViewSources& sources);

// Where the row of hit `index` stands in the shown list of the active tab.
using RowPosition = std::function<std::size_t(std::size_t index)>;

// The updates of a view's tasks; each acts on the tab with `tab_id` and does nothing when
// it no longer exists or shows another view than `view`.
void apply_view_rows(scan::TabHost& tabs, BrowseRecord& browse, std::uint64_t tab_id, const VirtualView& view,
                     ViewRows rows, const RowPosition& row_position);
void apply_network_refresh(scan::TabHost& tabs, const BrowseRecord& browse, std::uint64_t tab_id,
                           const VirtualView& view, std::vector<::quillon::search::SearchHit> rows);
bool view_still_shown(const scan::TabHost& tabs, const BrowseRecord& browse, std::uint64_t tab_id,
                      const VirtualView& view);
void redraw_if_view_loading(scan::TabHost& tabs, const BrowseRecord& browse, std::uint64_t tab_id);

}  // namespace quillon::app::browse::virtual_views
