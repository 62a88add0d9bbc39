#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "app/scan/fwd.h"
#include "app/settings/setting_words.h"

namespace quillon::app::places::storage {
struct ConnectedStorage;
}  // namespace quillon::app::places::storage

// Whether the file list shows the tab's own listing or something in its place: the
// search's results or a virtual view. The search and every area that acts on the shown
// rows ask this; the window answers it for its active tab (app/window/hosts/browse_host.h).
namespace quillon::app::browse {

struct BrowseRecord;

// Whether the results area replaces the file list of the active tab `tab`: a special
// view, or a query for the tree search (not blank, not in connected storage, not typed
// into the list, scope not Folder, tree search not refused).
bool search_active(const scan::TabState& tab, const BrowseRecord& browse, settings::SearchScope scope,
                   bool in_connected_storage);
// Whether `folder` lies inside one of the connected-storage folders.
bool in_connected_storage(const std::filesystem::path& folder,
                          std::span<const places::storage::ConnectedStorage> connected);
// Whether the tab shows a virtual view (recents, tags, a workspace, …) instead of a folder.
bool shows_virtual_view(const BrowseRecord& browse, std::uint64_t tab_id);

}  // namespace quillon::app::browse
