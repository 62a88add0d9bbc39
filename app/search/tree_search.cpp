/*
 * Keeps a name index of the search root for a tab and answers the tab's query from it, with
 * walking and matching done on background workers. refresh_tree_index queries the stored index or
 * starts a build; tree_index_built stores the result and calls refresh_tree_index again for the
 * waiting query, and tree_query_done publishes the hits. Two counters in the tab's search state,
 * build_generation for walks and generation for queries, mark stale work: a task carries its
 * number, and its hand-back is dropped once the counter has moved on. Workers get copies and
 * shared pointers, never the tab itself.
 */
#include "app/search/tree_search.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/scan/navigation.h"
#include "app/search/search.h"
#include "app/search/search_host.h"
#include "core/categories.h"
#include "core/log.h"
#include "core/path.h"
#include "search/walk_index.h"

namespace quillon::app::search {

namespace {

constexpr std::string_view kLog = "quillon::tree_search";

using ::quillon::search::SearchHit;
using ::quillon::search::WalkIndex;
using ::quillon::search::WalkRoots;
using Clock = std::chrono::steady_clock;

// An index a minute old is built again when the search field next takes the keyboard.
constexpr auto kIndexFreshFor = std::chrono::seconds(60);
constexpr std::uint64_t kMaxNames = 500'000;

std::mutex seams_mutex;
testing::TreeSearchSeams seams;

// Returns a copy taken under the lock, so a running walk or query keeps its own hooks when
// set_tree_search_seams swaps them.
testing::TreeSearchSeams current_seams() {
    std::lock_guard lock(seams_mutex);
    return seams;
}

// What a finished walk hands back: the build's root, hidden-names setting and generation,
// and the index, none when the walk gave up for a newer build.
struct IndexHandBack {
    std::filesystem::path root;
    bool include_hidden = false;
    std::uint64_t generation = 0;
    std::shared_ptr<const WalkIndex> index;
};

// What a finished query hands back; a query made stale hands back nothing.
struct QueryHandBack {
    std::vector<SearchHit> hits;
    std::string query;
    std::uint64_t generation = 0;
};

// True for the hidden-only mode as well: that mode needs hidden names in the index, and
// tree_query_done removes the others from the hits. Switching between showing all and hidden-only
// therefore keeps the same index.
bool include_hidden_names(const scan::TabHost& w) {
    return w.hidden != settings::HiddenMode::hide;
}

bool same_build(const std::filesystem::path& root, bool include_hidden, const std::filesystem::path& other_root,
                bool other_hidden) {
    return include_hidden == other_hidden && same_path(root, other_root);
}

void tree_index_built(SearchHost& host, IndexHandBack result);
void tree_query_done(SearchHost& host, QueryHandBack result);

// Parameters are taken by value because the coroutine is detached and outlives the call that
// started it. It holds a link and the tab's id rather than a SearchHost reference, and reaches the
// host again through update_tab after the wait.
uikit::Task<void> tree_index_task(SearchLink link, std::uint64_t tab_id, WalkRoots roots, bool include_hidden,
                                  std::shared_ptr<std::atomic<std::uint64_t>> counter, std::uint64_t generation,
                                  Clock::time_point started_at) {
    // Copied before roots is moved into the worker's lambda; the hand-back needs the root to be
    // matched with the pending build.
    std::filesystem::path root = roots.root;
    auto walk = link.app().background().spawn([roots = std::move(roots), include_hidden, counter, generation,
                                               started_at, hook = current_seams().on_walk_entry] {
        ::quillon::search::WalkOptions options;
        options.max_names = kMaxNames;
        options.include_hidden = include_hidden;
        std::shared_ptr<const WalkIndex> built;
        if (auto index = ::quillon::search::walk_tree(roots, options, *counter, generation, hook)) {
            // Its age is told on the loop's clock, the one the window's timers run on.
            index->built_at = started_at;
            built = std::make_shared<const WalkIndex>(std::move(*index));
        }
        return built;
    });
    std::shared_ptr<const WalkIndex> index = co_await walk;
    (void)update_tab(link, tab_id, [&](SearchHost& host) {
        tree_index_built(host, IndexHandBack{std::move(root), include_hidden, generation, std::move(index)});
    });
}

// Holding the index by shared pointer keeps it alive for the whole match, even if rerun_search
// drops it or a newer build replaces it in the tab meanwhile.
uikit::Task<void> tree_query_task(SearchLink link, std::uint64_t tab_id, std::shared_ptr<const WalkIndex> index,
                                  std::string query, std::shared_ptr<std::atomic<std::uint64_t>> counter,
                                  std::uint64_t generation) {
    auto run = link.app().background().spawn(
        [index = std::move(index), query, counter, generation, hook = current_seams().after_query_match] {
            return ::quillon::search::query_walk_index(*index, query, *counter, generation, hook);
        });
    std::optional<std::vector<SearchHit>> hits = co_await run;
    if (!hits) co_return;
    (void)update_tab(link, tab_id, [&](SearchHost& host) {
        tree_query_done(host, QueryHandBack{std::move(*hits), query, generation});
    });
}

// Starts a build of the index unless the same build already runs: its hand-back will
// serve this search too.
void spawn_tree_index(SearchHost& host, WalkRoots roots, const std::filesystem::path& root, bool include_hidden) {
    scan::TabHost& w = host.tabs();
    scan::SearchState& search = w.tab.search;
    if (search.pending_build &&
        same_build(search.pending_build->root, search.pending_build->include_hidden, root, include_hidden))
        return;
    // With the counter at 4 this build becomes number 5, and a walk still running as number 4 no
    // longer matches the shared counter.
    const std::uint64_t generation = search.build_generation->fetch_add(1) + 1;
    // Set before the task starts, since tree_index_built ignores a result that has no matching
    // pending build.
    search.pending_build = scan::PendingBuild{root, include_hidden};
    QLOG_DEBUG(kLog, "index build {} of {}{}", generation, shown(root), include_hidden ? " with hidden items" : "");
    tree_index_task(host.link(), w.tab.id, std::move(roots), include_hidden, search.build_generation, generation,
                    w.self.app().now())
        .start_on(w.self.app().foreground())
        .detach();
    w.redraw();
}

// Needs search.walk_index to be set, which refresh_tree_index checks first. It does not raise the
// query counter itself; when reached from tree_index_built, the query runs under the number
// current at that moment.
void start_query(SearchHost& host) {
    scan::TabHost& w = host.tabs();
    scan::SearchState& search = w.tab.search;
    search.query_started_at = w.self.app().now();
    // The value run_search has just raised the counter to.
    const std::uint64_t generation = search.generation->load();
    tree_query_task(host.link(), w.tab.id, search.walk_index->index, w.tab.query, search.generation, generation)
        .start_on(w.self.app().foreground())
        .detach();
}

void tree_index_built(SearchHost& host, IndexHandBack result) {
    scan::TabHost& w = host.tabs();
    scan::SearchState& search = w.tab.search;
    // A build that a newer one replaced hands back nothing usable, and the mark of the
    // newer build stays, even when it was for the same root (A, then B, then A again).
    if (result.generation != search.build_generation->load()) return;
    if (!search.pending_build || !same_build(search.pending_build->root, search.pending_build->include_hidden,
                                             result.root, result.include_hidden))
        return;
    // Cleared before the follow-up search below: spawn_tree_index must not mistake the finished
    // build for one still running, and tree_search_looking stops reporting it.
    search.pending_build.reset();
    // A walk without a result leaves the earlier walk_index in place; the redraw is still due
    // because the pending mark has gone.
    if (!result.index) {
        w.redraw();
        return;
    }
    QLOG_DEBUG(kLog, "index of {}: {} names{}", shown(result.root), result.index->size(),
               result.index->truncated ? ", cut short" : "");
    // Braced initialisers are evaluated from left to right, so built_at is read before the index
    // pointer is moved away. Keep that order if the fields change. The follow-up call then
    // compares this root with the current one, and starts another build if the search place
    // changed during the walk.
    search.walk_index =
        scan::TreeIndex{std::move(result.root), result.include_hidden, result.index->built_at, std::move(result.index)};
    // The search that waited for the index runs on it now.
    if (!w.tab.query.empty() && host.search_shown()) refresh_tree_index(host);
    w.redraw();
}

void tree_query_done(SearchHost& host, QueryHandBack result) {
    scan::TabHost& w = host.tabs();
    scan::SearchState& search = w.tab.search;
    if (result.generation != search.generation->load()) return;
    // Taking the start time out of the state means one query is measured at most once.
    if (auto started = std::exchange(search.query_started_at, std::nullopt); started) {
        if (startup::perf::PerfStats* perf = host.perf(); perf && perf->measuring) {
            const auto elapsed = std::max(w.self.app().now() - *started, Clock::duration::zero());
            perf->keystroke_to_results.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
        }
    }
    // The test looks at the hit's own last name, not at the folders above it. It must come before
    // the selection is set, so that index 0 refers to the filtered list.
    if (w.hidden == settings::HiddenMode::only)
        std::erase_if(result.hits, [](const SearchHit& hit) {
            const std::string_view name = last_path_name(hit.path.native());
            return name.empty() || !is_hidden_name(name);
        });
    // Both this and the flag below read result.hits before it is moved into the shared list.
    search.selected_hit = result.hits.empty() ? std::nullopt : std::optional<std::size_t>(0);
    const bool any = !result.hits.empty();
    search.hits = std::make_shared<const std::vector<SearchHit>>(std::move(result.hits));
    // Recording the text these hits answer is what ends the looking state, also when nothing
    // matched.
    search.hits_query = std::move(result.query);
    if (any) search.results_scroll.set_offset(0);
    w.redraw();
}

}  // namespace

bool tree_search_looking(const scan::TabState& tab) {
    return tab.search.pending_build.has_value() || tab.search.hits_query != tab.query;
}

// Does nothing while a stored index for the same root and hidden setting is still fresh. A stale
// index stays usable until the new one arrives, because it is not cleared here. A refused root is
// passed over without setting tree_refusal, which refresh_tree_index does when a search really
// runs.
void run_tree_search(SearchHost& host) {
    scan::TabHost& w = host.tabs();
    if (host.in_connected_storage() || w.tab.query_typed_in_list || host.scope() == settings::SearchScope::folder)
        return;
    const std::filesystem::path root = search_root(search_place(host));
    const bool include_hidden = include_hidden_names(w);
    const scan::SearchState& search = w.tab.search;
    if (search.walk_index &&
        same_build(search.walk_index->root, search.walk_index->include_hidden, root, include_hidden)) {
        const Clock::time_point now = w.self.app().now();
        const Clock::time_point started = search.walk_index->started_at;
        // Age counts from the start of the walk, not its end: at 59.9 s the cast gives 59 and the
        // index is kept, at 60 s it is rebuilt. A start time later than now counts as fresh.
        if (now < started || std::chrono::duration_cast<std::chrono::seconds>(now - started) < kIndexFreshFor) return;
    }
    auto roots = ::quillon::search::home_walk_roots(root, w.home, host.connected_storage());
    if (!roots) return;
    spawn_tree_index(host, std::move(*roots), root, include_hidden);
}

bool refresh_tree_index(SearchHost& host) {
    scan::TabHost& w = host.tabs();
    const std::filesystem::path root = search_root(search_place(host));
    const bool include_hidden = include_hidden_names(w);
    scan::SearchState& search = w.tab.search;
    auto roots = ::quillon::search::home_walk_roots(root, w.home, host.connected_storage());
    if (!roots) {
        search.tree_refusal = static_cast<std::uint8_t>(roots.error());
        reset_results(w.tab);
        return false;
    }
    // An accepted root clears the refusal left by an earlier one.
    search.tree_refusal.reset();
    if (!search.walk_index || search.walk_index->include_hidden != include_hidden ||
        !same_path(search.walk_index->root, root)) {
        spawn_tree_index(host, std::move(*roots), root, include_hidden);
        // True here means the tree search has taken the query on, not that hits exist yet;
        // tree_index_built runs the query later.
        return true;
    }
    // However old the index is: only preparing the field or "Refresh index" renews it.
    start_query(host);
    return true;
}

void rerun_search(SearchHost& host) {
    scan::TabHost& w = host.tabs();
    // Without an index the freshness test cannot stop the rebuild. A build already under way for
    // the same root is kept, not started twice.
    w.tab.search.walk_index.reset();
    if (!w.tab.query.empty())
        run_search(host);
    else
        run_tree_search(host);
}

namespace testing {
void set_tree_search_seams(TreeSearchSeams replacement) {
    std::lock_guard lock(seams_mutex);
    seams = std::move(replacement);
}
}  // namespace testing

}  // namespace quillon::app::search
