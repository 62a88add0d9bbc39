#include "search/list_filter.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <utility>

#include "core/unicode.h"
#include "core/utf8.h"
#include "search/fuzzy.h"
#include "search/name_block.h"

namespace quillon::search {
namespace {

using Clock = std::chrono::steady_clock;

// A superseded query holds the thread for at most one step.
constexpr auto kStepLength = std::chrono::milliseconds(10);
// Names matched between two looks at the clock.
constexpr std::size_t kBatch = 256;
// How often an idle worker looks whether its results are still wanted.
constexpr auto kIdleCheck = std::chrono::milliseconds(200);

std::uint32_t character_count(std::string_view text) {
    std::uint32_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8(text, pos).length) ++count;
    return count;
}

// A match packed so that plain comparison gives the answer's order: higher score, then
// fewer characters, then view order.
struct Ranked {
    std::uint64_t score_and_length;
    std::uint64_t index;

    Ranked(std::uint32_t score, std::uint32_t length, std::size_t index)
        : score_and_length((std::uint64_t{~score} << 32) | length), index(index) {}
    bool operator<(const Ranked& other) const {
        return score_and_length != other.score_and_length ? score_and_length < other.score_and_length
                                                          : index < other.index;
    }
};

// The names a worker matches, kept in the block they came in, and which of them are ASCII:
// those are matched in place. The others are folded as they are matched, into the
// matching text's own buffer, so that no folded characters are kept per name; folding is
// a table look-up per character, cheap beside the match itself.
class PreparedNames {
public:
    explicit PreparedNames(NameBlock names) : names_(std::move(names)) {
        ascii_.reserve(names_.size());
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const std::string_view name = names_[i];
            ascii_.push_back(std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        }
    }

    std::size_t size() const { return names_.size(); }
    std::string_view name(std::size_t i) const { return names_[i]; }
    // Counted only for the names that match, so not kept.
    std::uint32_t characters(std::size_t i) const {
        return ascii_[i] ? static_cast<std::uint32_t>(name(i).size()) : character_count(name(i));
    }
    // Points `text` at name `i`, ready for matching.
    void view(std::size_t i, MatchText& text) const {
        if (ascii_[i])
            text.borrow(name(i), true, {});
        else
            text.assign(name(i));
    }

private:
    NameBlock names_;
    std::vector<bool> ascii_;
};

}  // namespace

NameBlock::NameBlock(const std::vector<std::string>& names) {
    EntryNameArena arena;
    for (const std::string& name : names) arena.add(name);
    names_ = arena.take();
}

void NameBlock::reserve(std::size_t names, std::size_t) {
    names_.reserve(names);
}

void filter_rows_fuzzy(NameBlock names, Receiver<EngineQuery> queries,
                       std::shared_ptr<const std::atomic<std::uint64_t>> search_generation,
                       Sender<EngineResult> results, RowFilterStepHook before_step) {
    // Every name is prepared once; a query only brings a new pattern.
    const PreparedNames prepared(std::move(names));
    MatchText text;
    const auto is_current = [&](const EngineQuery& query) {
        return query.generation == search_generation->load(std::memory_order_acquire);
    };

    std::vector<Ranked> matched;
    while (true) {
        auto query = queries.receive_for(kIdleCheck);
        if (!query) {
            if (query.error() == ReceiveError::Closed || results.is_closed()) return;
            continue;
        }
        if (!is_current(*query)) continue;

        EngineResult result{query->generation, {}};
        if (query->text.empty()) {
            result.names.reserve(prepared.size());
            for (std::size_t i = 0; i < prepared.size(); ++i) result.names.emplace_back(prepared.name(i));
        } else {
            const SubsequencePattern pattern = SubsequencePattern::parse(query->text, CaseRule::Smart);
            matched.clear();
            bool stale = false;
            std::size_t next = 0;
            while (next < prepared.size()) {
                const auto step_end = Clock::now() + kStepLength;
                if (before_step) before_step(next);
                // A newer query, or the window dropped this engine (its folder is read
                // again): the answer would go unused.
                if (!is_current(*query) || results.is_closed()) {
                    stale = true;
                    break;
                }
                do {
                    const std::size_t batch_end = std::min(prepared.size(), next + kBatch);
                    for (; next < batch_end; ++next) {
                        prepared.view(next, text);
                        if (auto score = pattern.score(text))
                            matched.emplace_back(*score, prepared.characters(next), next);
                    }
                } while (next < prepared.size() && Clock::now() < step_end);
            }
            if (stale || !is_current(*query)) continue;
            std::sort(matched.begin(), matched.end());
            result.names.reserve(matched.size());
            for (const Ranked& m : matched) result.names.emplace_back(prepared.name(m.index));
        }
        // Waits while the window has not taken the previous answer.
        if (!results.send(std::move(result))) return;
    }
}

std::vector<std::size_t> fuzzy_filter_items(std::string_view query, const std::vector<std::string_view>& items) {
    const std::string_view trimmed = unicode::trim_white_space(query);
    std::vector<std::size_t> order;
    if (trimmed.empty()) {
        order.resize(items.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        return order;
    }
    const SubsequencePattern pattern = SubsequencePattern::parse(trimmed, CaseRule::Ignore);
    std::vector<std::pair<std::uint32_t, std::size_t>> scored;
    MatchText text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text.assign(items[i]);
        if (auto score = pattern.score(text)) scored.emplace_back(*score, i);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    order.reserve(scored.size());
    for (const auto& s : scored) order.push_back(s.second);
    return order;
}

}  // namespace quillon::search
