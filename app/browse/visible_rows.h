#pragma once

#include <cstddef>

#include "app/browse/browse_host.h"

// The background data of the rows in view, asked for as the list lays them out: the
// scroll anchor, metadata read ahead of the view, folder sizes, project marks,
// thumbnails, tags and sharing marks. Each kind has a request set that keeps later calls
// for the same item from asking again.
namespace quillon::app::browse {

// Starts the requests the rows [first, end) of the active tab's shown listing need, and
// records the first entry among them as the scroll anchor. Results come back through the
// window's own link.
void prepare_visible_rows(BrowseHost& host, std::size_t first, std::size_t end);

}  // namespace quillon::app::browse
