#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"
#include "core/entry_name.h"
#include "search/list_filter.h"

// The names a tab hands to its folder filter's worker, read where the listing keeps them.
namespace quillon::search {

// The names a worker matches. A listing's names are shared, not copied: the worker keeps
// the blocks their bytes are in alive, however long the listing lasts. Names given as text
// are copied, into one block when given together.
class NameBlock {
public:
    NameBlock() = default;
    explicit NameBlock(const std::vector<std::string>& names);

    // Room for `names` names; `bytes`, what they hold in all, goes unused: nothing is copied.
    void reserve(std::size_t names, std::size_t bytes);
    void push_back(const EntryName& name) { names_.push_back(name); }
    template <NameText Text>
    void push_back(const Text& name) {
        names_.emplace_back(std::string_view(name));
    }

    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    std::string_view operator[](std::size_t i) const { return names_[i].view(); }

private:
    std::vector<EntryName> names_;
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
