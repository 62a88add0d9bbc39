#include "search/list_filter.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <utility>

#include "core/unicode.h"
#include "core/utf8.h"
#include "search/fuzzy.h"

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

// The names a worker matches, each prepared once and all kept in two blocks: their bytes
// one after the other, and the folded characters of the names that are not ASCII. Where
// each name starts in either block is all that is kept per name (a name ends where the
// next starts); a name without folded characters is ASCII.
class PreparedNames {
public:
    explicit PreparedNames(const std::vector<std::string>& names) {
        std::size_t bytes = 0;
        for (const std::string& name : names) bytes += name.size();
        bytes_.reserve(bytes);
        begins_.reserve(names.size() + 1);
        folded_begins_.reserve(names.size() + 1);
        MatchText scratch;
        for (const std::string& name : names) {
            begins_.push_back(static_cast<std::uint32_t>(bytes_.size()));
            folded_begins_.push_back(static_cast<std::uint32_t>(folded_.size()));
            bytes_ += name;
            scratch.assign(name);
            if (!scratch.is_ascii()) {
                const auto folded = scratch.folded();
                folded_.insert(folded_.end(), folded.begin(), folded.end());
            }
        }
        begins_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        folded_begins_.push_back(static_cast<std::uint32_t>(folded_.size()));
        folded_.shrink_to_fit();
    }

    std::size_t size() const { return begins_.size() - 1; }
    std::string_view name(std::size_t i) const {
        return {bytes_.data() + begins_[i], static_cast<std::size_t>(begins_[i + 1] - begins_[i])};
    }
    bool ascii(std::size_t i) const { return folded_begins_[i] == folded_begins_[i + 1]; }
    // Counted only for the names that match, so not kept.
    std::uint32_t characters(std::size_t i) const {
        return ascii(i) ? begins_[i + 1] - begins_[i] : character_count(name(i));
    }
    // Points `text` at name `i`, ready for matching.
    void view(std::size_t i, MatchText& text) const {
        text.borrow(name(i), ascii(i),
                    std::span<const unicode::MatchChar>(folded_.data() + folded_begins_[i],
                                                        folded_begins_[i + 1] - folded_begins_[i]));
    }

private:
    std::string bytes_;
    std::vector<unicode::MatchChar> folded_;
    // Each name's start in `bytes_` and in `folded_`, and after the last, the blocks' ends.
    std::vector<std::uint32_t> begins_;
    std::vector<std::uint32_t> folded_begins_;
};

}  // namespace

void filter_rows_fuzzy(std::vector<std::string> names, Receiver<EngineQuery> queries,
                       std::shared_ptr<const std::atomic<std::uint64_t>> search_generation,
                       Sender<EngineResult> results, RowFilterStepHook before_step) {
    // Every name is prepared once; a query only brings a new pattern.
    const PreparedNames prepared(names);
    names = {};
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
                if (!is_current(*query)) {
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
