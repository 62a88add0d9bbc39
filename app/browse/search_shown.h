#pragma once

#include <cstdint>

#include "app/window/fwd.h"

// Whether the file list shows the tab's own listing or something in its place: the
// search's results or a virtual view. The search and every area that acts on the shown
// rows ask this.
namespace quillon::app::browse {

// Whether the results area replaces the file list: a special view, or a query for the
// tree search (not blank, not in connected storage, not typed into the list, scope not
// Folder, tree search not refused).
bool search_active(const window::QuillonWindow& w);
// Whether the active tab's folder lies inside one of the connected-storage folders.
bool in_connected_storage(const window::QuillonWindow& w);
// Whether the tab shows a virtual view (recents, tags, a workspace, …) instead of a folder.
bool shows_virtual_view(const window::QuillonWindow& w, std::uint64_t tab_id);

}  // namespace quillon::app::browse
