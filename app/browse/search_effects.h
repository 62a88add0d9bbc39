#pragma once

#include <functional>
#include <string_view>

#include "app/browse/browse_host.h"
#include "app/scan/tab_types.h"

// What the file lists ask of the search, which builds on them. The lists call these and
// never the search itself; the window, which wires the areas together, gives them.
namespace quillon::app::browse {

struct SearchEffects {
    // A listing was stored in the active tab: the folder filter's worker starts on it, or
    // restarts, and the current query runs again.
    std::function<void(BrowseHost&, const scan::SortedListing&)> listing_stored;
    // A reveal ends the search: an empty field, no query, the keyboard back to the list.
    std::function<void(BrowseHost&)> end_search;
    // The title bar's search field shows `text` with the caret at its end, without
    // starting a search (another tab became the active one).
    std::function<void(BrowseHost&, std::string_view text)> show_query;
};

}  // namespace quillon::app::browse
