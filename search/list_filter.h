#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"

// The fuzzy filters of lists: the folder filter's worker, which answers the queries of
// one tab over the names of its listing, and the small synchronous filter of pickers.
namespace quillon::search {

// A query for a tab's folder filter.
struct EngineQuery {
    std::uint64_t generation = 0;  // the tab's search generation when it was sent
    std::string text;              // exactly as typed, not trimmed
};

// The folder filter's answer to one query.
struct EngineResult {
    std::uint64_t generation = 0;    // copied from the query
    std::vector<std::string> names;  // raw name bytes, best match first
};

// Called by the worker before each matching step with the number of names matched so
// far for the query at hand; tests use it to make a query stale while it is matched.
using RowFilterStepHook = std::function<void(std::size_t matched)>;

// The indices of the `items` that match `query`, best first and in list order on equal
// scores. The query is trimmed, follows the subsequence pattern's signs and ignores
// case; a blank query gives every index in list order.
std::vector<std::size_t> fuzzy_filter_items(std::string_view query, const std::vector<std::string_view>& items);

}  // namespace quillon::search
