#include "app/search/tree_search.h"

namespace quillon::app::search {

bool tree_search_looking(const scan::TabState& tab) {
    return tab.search.pending_build.has_value() || tab.search.hits_query != tab.query;
}

}  // namespace quillon::app::search
