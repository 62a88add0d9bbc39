#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"
#include "search/list_filter.h"

// The names a tab hands to its folder filter's worker, packed into one block.
namespace quillon::search {

// Names one after the other in one block of bytes, with where each ends: two allocations
// whatever the number of names, where a vector of strings takes one per long name.
class NameBlock {
public:
    NameBlock() = default;
    explicit NameBlock(const std::vector<std::string>& names);

    // Room for `names` names of `bytes` bytes in all.
    void reserve(std::size_t names, std::size_t bytes);
    void push_back(std::string_view name);

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
        return {bytes_.data() + begin, static_cast<std::size_t>(ends_[i] - begin)};
    }

private:
    std::string bytes_;
    std::vector<std::uint32_t> ends_;
};

// The body of a tab's "quillon-search" thread. Matches each current query against
// `names` (the listing in view order, kept as handed in) and sends the matching names,
// best first: higher score, then the shorter name (in characters), then view order. Words
// follow the subsequence pattern's signs with smart case; an empty text answers every
// name in view order. A query whose generation differs from `search_generation` is
// dropped, also between matching steps of at most 10 ms. Returns when either queue is
// closed.
void filter_rows_fuzzy(NameBlock names, Receiver<EngineQuery> queries,
                       std::shared_ptr<const std::atomic<std::uint64_t>> search_generation,
                       Sender<EngineResult> results, RowFilterStepHook before_step = {});

}  // namespace quillon::search
