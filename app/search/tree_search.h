#pragma once

#include <functional>

#include "app/scan/tab.h"
#include "app/search/search_host.h"

// The tree search of the wider scopes: a per-tab name index of the search root, built in
// the background and renewed when it is a minute old, queried on every key; answers reach
// the tab that asked, and stale ones are dropped.
namespace quillon::app::search {

// Whether the tab's tree search is still looking: an index build runs, or the hits shown
// answer an older text than the query. The results area then reads "Looking through
// {place}…" rather than saying nothing matched.
bool tree_search_looking(const scan::TabState& tab);

// Prepares the active tab's index for its search root ahead of typing: builds it when
// there is none for this root and hidden-names setting, or when it is 60 s old. Nothing
// for the folder scope, the quick filter, connected storage or a root that is refused.
void run_tree_search(SearchHost& host);
// The tree step of a search: queries the index, or starts its build when there is no
// index for this root and hidden-names setting (the query then runs once it is built).
// Answers false when the root is refused, recording why; the caller filters the folder.
bool refresh_tree_index(SearchHost& host);
// "Refresh index": drops the index and searches again, or rebuilds it ahead of typing.
void rerun_search(SearchHost& host);

namespace testing {
// Called by every index walk with its running count of entries (from the walk's own
// thread), and by every query once its matching is done.
struct TreeSearchSeams {
    std::function<void(std::uint64_t counted)> on_walk_entry;
    std::function<void(std::size_t matches)> after_query_match;
};
void set_tree_search_seams(TreeSearchSeams seams);
}  // namespace testing

}  // namespace quillon::app::search
