#pragma once

#include "app/scan/tab.h"

// The tree search of the wider scopes: a per-tab name index of the search root, built in
// the background and renewed when it is a minute old, queried on every key; answers reach
// the tab that asked, and stale ones are dropped.
namespace quillon::app::search {

// Whether the tab's tree search is still looking: an index build runs, or the hits shown
// answer an older text than the query. The results area then reads "Looking through
// {place}…" rather than saying nothing matched.
bool tree_search_looking(const scan::TabState& tab);

}  // namespace quillon::app::search
