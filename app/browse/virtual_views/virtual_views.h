#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/browse/browser.h"
#include "app/browse/virtual_view_fields.h"
#include "app/browse/virtual_views/view_rows.h"
#include "app/window/fwd.h"
#include "search/walk_index.h"
#include "uikit/exec/executor.h"
#include "uikit/exec/task.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit

// The virtual views a tab shows in place of its folder (recent files, shared folders, the
// network, a server's shares, a tag's items, a workspace's items): entering, reloading
// and leaving one, the tasks and workers that gather its rows into the tab's hits, the
// Network view's refresh, and the menu of a result row. Runs on the main thread; only the
// workers run elsewhere, on copies of their sources.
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

// Shows `view` in the active tab, or gathers its rows again when it is shown already. The
// shown rows stay until the new ones arrive when a selection is pending, and go at once
// otherwise.
void reload_virtual_view(window::QuillonWindow& w, const VirtualView& view, uikit::Ctx<window::QuillonWindow>& cx);
// Leaves the active tab's view; answers whether one was shown. A folder whose scan status
// the view cleared is scanned again.
bool leave_virtual_view(window::QuillonWindow& w);

// The sources of `view` as the window holds them now.
ViewSources view_sources(const window::QuillonWindow& w, const VirtualView& view);

// The workers: the rows of a view, and the Network view's rows again. They list the
// network with gio, read files and run programs: never on the main thread.
ViewRows virtual_view_worker(ViewSources sources);
std::vector<::quillon::search::SearchHit> network_view_worker(const ViewSources& sources);

// The window updates of a view's tasks; each acts on the tab with `tab_id` and does
// nothing when it no longer exists or shows another view than `view`.
void apply_view_rows(window::QuillonWindow& w, std::uint64_t tab_id, const VirtualView& view, ViewRows rows);
void apply_network_refresh(window::QuillonWindow& w, std::uint64_t tab_id, const VirtualView& view,
                           std::vector<::quillon::search::SearchHit> rows);
bool view_still_shown(const window::QuillonWindow& w, std::uint64_t tab_id, const VirtualView& view);
void redraw_if_view_loading(window::QuillonWindow& w, std::uint64_t tab_id);

// The entries of a result row's menu: Connect, Copy Address and Forget Server for a server
// address; otherwise the item's entries, with Disconnect for a mounted network share and
// the workspace's entries in the workspace view.
std::vector<window::OverlayMenuItem> network_item_menu(const window::QuillonWindow& w,
                                                       const ::quillon::search::SearchHit& row);

}  // namespace quillon::app::browse::virtual_views
