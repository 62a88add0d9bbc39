/*
 * Drives a test host through folder visits, back and forward steps and rescans, then checks the
 * tab's history, selection, shown rows and scan generation. A test navigates first, then either
 * waits with `list()` until the rows are shown or with `settle()` until the folder is read, and
 * the two differ where a listing counts only once shown. Checks placed between a step and the next
 * wait see what the step did by itself, before the new scan could add to it. The cache tests
 * without a fixture call `cache_folder_listing` directly with made-up listings to reach its
 * limits.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/scan/tests/test_host.h"
#include "core/log.h"
#include "core/path.h"
#include "search/walk_index.h"

namespace quillon::app::scan::testing {
namespace {

using namespace std::chrono_literals;

class NavigationTest : public ScanFixture {};

// Both history lists are compared whole, with the newest visit last: root, then a, then b leaves
// {root, a} behind b.
TEST_F(NavigationTest, BackAndForwardShowCachedListingsWithTheirSelection) {
    const auto a = tree.folder("a", {"a1", "a2"});
    const auto b = tree.folder("b", {"b1"});
    const auto c = tree.folder("c", {"c1"});

    navigate(a);
    ASSERT_TRUE(list());
    // The selection is made before leaving a, so that going back has something to restore.
    with([](TestHost& host) { host.tab.model.select_only("a2"); });
    navigate(b);
    ASSERT_TRUE(list());
    EXPECT_EQ(tab().back, (std::vector<fsys::path>{tree.root(), a}));

    // The step back takes a off the back list and puts b on the forward list.
    with([](TestHost& host) { go_back(host); });
    EXPECT_EQ(tab().folder, a);
    EXPECT_TRUE(tab().keep_rows);
    // No load is pending although a new scan runs: the rows came from the cache, so there is
    // nothing to wait for on screen.
    EXPECT_FALSE(tab().load_started);
    EXPECT_TRUE(tab().model.selection().contains("a2"));
    // Checked before `settle()`, so the two rows can't be the work of the scan that follows.
    EXPECT_EQ(tab().shown_listing.entry_count(), 2u);
    EXPECT_EQ(tab().forward, std::vector<fsys::path>{b});
    ASSERT_TRUE(settle());
    // The scan behind the restored rows keeps the selection.
    EXPECT_TRUE(tab().model.selection().contains("a2"));

    with([](TestHost& host) { go_forward(host); });
    EXPECT_EQ(tab().folder, b);
    EXPECT_TRUE(tab().keep_rows);
    EXPECT_EQ(tab().shown_listing.entry_count(), 1u);
    EXPECT_TRUE(tab().forward.empty());
    ASSERT_TRUE(settle());

    with([](TestHost& host) { go_back(host); });
    ASSERT_TRUE(settle());
    // Going back to a left only the root in the back list. Visiting c adds a again and drops b
    // from the forward list, since a new visit ends the way forward.
    navigate(c);
    EXPECT_TRUE(tab().forward.empty());
    EXPECT_EQ(tab().back, (std::vector<fsys::path>{tree.root(), a}));
    // A folder read afresh starts with nothing selected.
    EXPECT_TRUE(tab().model.selection().empty());
    ASSERT_TRUE(settle());
}

// A visit to the folder already shown never adds to the history. It starts a scan only if the tab
// is marked stale.
TEST_F(NavigationTest, NavigatingToTheShownFolderRescansOnlyWhenStale) {
    const auto a = tree.folder("a", {"x"});
    navigate(a);
    ASSERT_TRUE(list());
    const auto generation = tab().scan_generation;
    const auto back = tab().back;

    // The same folder spelled another way: the trailing "/./" must not count as a move, or the
    // history would get a second entry for a.
    navigate(fsys::path(a.string() + "/./"));
    EXPECT_EQ(tab().scan_generation, generation);
    EXPECT_EQ(tab().back, back);

    // With both flags set, one visit has to leave the virtual view, take exactly one new
    // generation and clear the stale mark.
    with([](TestHost& host) {
        host.virtual_view = true;
        host.tab.stale = true;
    });
    navigate(a);
    EXPECT_EQ(tab().scan_generation, generation + 1);
    EXPECT_FALSE(h().virtual_view);
    EXPECT_FALSE(tab().stale);
    EXPECT_EQ(tab().back, back);
    ASSERT_TRUE(settle());
}

// Two cases in which going back changes no folder. Each still counts a tour note, hence 1 and then
// 2.
TEST_F(NavigationTest, BackWithEmptyHistoryOrOverAVirtualView) {
    const auto generation = tab().scan_generation;
    with([](TestHost& host) { go_back(host); });
    EXPECT_EQ(h().tour_notes, 1);
    EXPECT_EQ(tab().folder, tree.root());
    EXPECT_EQ(tab().scan_generation, generation);
    EXPECT_TRUE(tab().forward.empty());

    const auto a = tree.folder("a");
    navigate(a);
    ASSERT_TRUE(list());
    with([](TestHost& host) { host.virtual_view = true; });
    const auto redraws = h().redraw_count;
    // Over a virtual view the step back only closes the view. The root stays in the back list,
    // ready for the next step back.
    with([](TestHost& host) { go_back(host); });
    EXPECT_EQ(h().tour_notes, 2);
    EXPECT_FALSE(h().virtual_view);
    EXPECT_EQ(tab().folder, a);
    EXPECT_EQ(tab().back, std::vector<fsys::path>{tree.root()});
    EXPECT_GT(h().redraw_count, redraws);
}

// Cached rows were sorted, grouped and filtered under the options of their time, so a change to
// any of the options listed here must make the cached listing unusable.
TEST_F(NavigationTest, AnyChangedViewOptionMakesTheNextVisitAFreshScan) {
    using Change = void (*)(TestHost&);
    // The lambdas capture nothing and so convert to plain function pointers. The text beside each
    // names the failing round in the trace.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"sort key", [](TestHost& h) { h.view_options.sort_key = SortKey::size; }},
        {"direction", [](TestHost& h) { h.view_options.descending = !h.view_options.descending; }},
        {"folders first", [](TestHost& h) { h.view_options.folders_first = !h.view_options.folders_first; }},
        {"name order", [](TestHost& h) { h.view_options.natural_names = !h.view_options.natural_names; }},
        {"grouping", [](TestHost& h) { h.view_options.group_mode = GroupMode::kind; }},
        {"hidden items", [](TestHost& h) { h.hidden = settings::HiddenMode::show; }},
    };
    const auto a = tree.folder("a", {"x"});
    const auto b = tree.folder("b", {"y"});
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Each round starts from the same options. Otherwise the size sort key set in the first
        // round would still be in force in the later ones, and a round would no longer test one
        // change alone.
        with([](TestHost& host) {
            host.view_options = settings::ViewOptions{};
            host.hidden = settings::HiddenMode::hide;
        });
        navigate(a);
        ASSERT_TRUE(list());
        navigate(b);
        ASSERT_TRUE(list());
        with([&](TestHost& host) { change(host); });
        with([](TestHost& host) { go_back(host); });
        EXPECT_EQ(tab().folder, a);
        EXPECT_FALSE(tab().keep_rows);
        EXPECT_TRUE(tab().load_started);
        // With the cached listing refused, the tab shows nothing until the fresh scan delivers,
        // the opposite of the kept rows in the cached case.
        EXPECT_EQ(tab().shown_listing.entry_count(), 0u);
        // The stale listing is gone from the cache, not kept for later.
        for (const auto& kept : h().listing_cache.listings) EXPECT_NE(kept.path, a);
        ASSERT_TRUE(list());
    }
}

// The rows of the folder left are held until the next folder shows its own, and only then filed in
// the cache. A folder that never showed rows has none to file.
TEST_F(NavigationTest, LeavingBeforeTheFirstListingCachesNothingForThatFolder) {
    const auto a = tree.folder("a", {"x"});
    const auto b = tree.folder("b", {"y"});
    const auto c = tree.folder("c", {"z"});
    navigate(a);
    ASSERT_TRUE(list());
    navigate(b);
    ASSERT_TRUE(settle());  // read, but its listing never shown
    // Leaving b must not replace what is held: the screen still belongs to a, so a stays held
    // across two moves.
    navigate(c);
    ASSERT_TRUE(tab().held_listing);
    EXPECT_EQ(tab().held_listing->path, a);
    // The start folder's listing was filed when a showed its rows.
    EXPECT_EQ(cached_paths(), std::vector<fsys::path>{tree.root()});
    // Now c shows its rows, which files a behind the root and empties the hold. b appears nowhere.
    ASSERT_TRUE(list());
    EXPECT_EQ(cached_paths(), (std::vector<fsys::path>{tree.root(), a}));
    EXPECT_FALSE(tab().held_listing);
}

// Makes a listing of default entries without rows; for the limits only their number matters.
CachedListing listing_with(std::size_t entries) {
    CachedListing cached;
    cached.listing.entries = std::make_shared<const ListedEntries>(std::vector<FileEntry>(entries));
    return cached;
}

TEST_F(NavigationTest, LeavingAFolderDropsItsTreeIndexAndStopsItsWalk) {
    const auto a = tree.folder("a");
    const auto b = tree.folder("b");
    // Built, or being built, for `root`.
    const auto index_of = [&](const fsys::path& root) {
        // Sets both a finished index and a pending build, so that one visit shows what happens to
        // each. The returned counter is how a running walk learns that it is out of date: a
        // changed value stops it.
        with([&](TestHost& host) {
            scan::SearchState& search = host.tab.search;
            search.walk_index = scan::TreeIndex{root, false, {}, std::make_shared<::quillon::search::WalkIndex>()};
            search.pending_build = scan::PendingBuild{root, false};
        });
        return tab().search.build_generation->load();
    };
    navigate(a);
    auto walk = index_of(a);
    navigate(b);
    EXPECT_FALSE(tab().search.walk_index);
    EXPECT_FALSE(tab().search.pending_build);
    EXPECT_NE(tab().search.build_generation->load(), walk) << "the walk of the folder left gives up";

    // The home folder's serve every folder.
    walk = index_of(h().home);
    // The same move as before, but the index belongs to the home folder, so index, pending build
    // and counter must all survive.
    navigate(a);
    EXPECT_TRUE(tab().search.walk_index);
    EXPECT_TRUE(tab().search.pending_build);
    EXPECT_EQ(tab().search.build_generation->load(), walk);
    ASSERT_TRUE(settle());
}

TEST(ListingCacheTest, LimitsAndReplacement) {
    ListingCache cache;
    // One entry more than the whole cache may hold: the listing is not filed at all.
    cache_folder_listing(cache, "/big", listing_with(300'001));
    EXPECT_TRUE(cache.listings.empty());

    // Eight listings of 10,000 make 80,000 entries. The large one brings that to 330,000, so the
    // three oldest, 0 to 2, go and exactly 300,000 remain, which is still allowed.
    for (int i = 0; i < 8; ++i) cache_folder_listing(cache, "/small/" + std::to_string(i), listing_with(10'000));
    cache_folder_listing(cache, "/large", listing_with(250'000));
    // The newest listings whose entries add up to at most 300,000: the large one and
    // the five small ones filed just before it.
    std::vector<fsys::path> kept;
    for (const auto& listing : cache.listings) kept.push_back(listing.path);
    EXPECT_EQ(kept, (std::vector<fsys::path>{"/small/3", "/small/4", "/small/5", "/small/6", "/small/7", "/large"}));

    // Both spellings name the folder already cached as /small/4. Each filing replaces the earlier
    // one and moves it to the newest place, so one listing with two entries is left at the back.
    cache_folder_listing(cache, "/small/4/", listing_with(1));
    cache_folder_listing(cache, "//small/./4", listing_with(2));
    std::size_t count = 0;
    for (const auto& listing : cache.listings) count += same_path(listing.path, fsys::path("/small/4"));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(cache.listings.back().listing.entry_count(), 2u);

    // At this point 290,002 entries are cached and the twelve new ones stay below the entry limit,
    // so here the number of listings decides. With /many/0 to /many/3 dropped, the eight from 4 to
    // 11 are left.
    for (int i = 0; i < 12; ++i) cache_folder_listing(cache, "/many/" + std::to_string(i), listing_with(1));
    EXPECT_EQ(cache.listings.size(), ListingCache::kMaxListings);
    EXPECT_EQ(cache.listings.front().path, "/many/4");
}

// Rows that only list the entries in order are dropped when the listing is filed and made again
// when it comes back. The round trip must give the same rows.
TEST_F(NavigationTest, ACachedListingComesBackWithItsRowsWholeAndInOrder) {
    const auto a = tree.folder("a", {"c", "a", "b"});
    const auto b = tree.folder("b");
    navigate(a);
    ASSERT_TRUE(list());
    // Copies, not references, because the next visit replaces the shown listing.
    const std::vector<DisplayRow> rows = *tab().shown_listing.rows;
    const std::vector<FileEntry> entries = *tab().shown_listing.entries;
    ASSERT_EQ(rows.size(), 3u);
    navigate(b);
    ASSERT_TRUE(list());
    ASSERT_EQ(cached_paths(), (std::vector<fsys::path>{tree.root(), a}));
    EXPECT_FALSE(h().listing_cache.listings.back().listing.rows) << "rows that repeat the entries are not kept";

    with([](TestHost& host) { go_back(host); });
    ASSERT_TRUE(tab().shown_listing.rows);
    EXPECT_EQ(*tab().shown_listing.rows, rows);
    EXPECT_EQ(std::vector<FileEntry>(*tab().shown_listing.entries), entries);
    // Compares the pointers, not the rows: the tab's two listings must share one set of rows after
    // the restore.
    EXPECT_EQ(tab().listing.rows, tab().shown_listing.rows);
    ASSERT_TRUE(settle());
}

TEST(ListingCacheTest, RowsOtherThanTheEntriesAreKept) {
    // Files a listing of two entries under the given rows and answers the rows the cache kept,
    // null if it dropped them. The shared pointer keeps them alive after the local cache is gone.
    auto cached_rows = [](std::vector<DisplayRow> rows, std::vector<std::string> notices = {}) {
        CachedListing cached = listing_with(2);
        cached.listing.rows = std::make_shared<const std::vector<DisplayRow>>(std::move(rows));
        cached.listing.notices = std::make_shared<const std::vector<std::string>>(std::move(notices));
        ListingCache cache;
        cache_folder_listing(cache, "/f", std::move(cached));
        return cache.listings.back().listing.rows;
    };
    const DisplayRow heading = DisplayRow::heading(KindGroup::file);
    EXPECT_FALSE(cached_rows({DisplayRow::entry_at(0), DisplayRow::entry_at(1)}));
    // Three ways in which rows can't be made again from the entries alone: an added heading,
    // another order, and an entry left out.
    const std::vector<std::vector<DisplayRow>> kept = {
        {heading, DisplayRow::entry_at(0), DisplayRow::entry_at(1)},
        {DisplayRow::entry_at(1), DisplayRow::entry_at(0)},
        {DisplayRow::entry_at(0)},
    };
    for (const auto& rows : kept) {
        const auto back = cached_rows(rows);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, rows);
    }
    // The rows repeat the entries here too, but a notice comes with them, and that is enough to
    // keep them.
    const auto with_notice = cached_rows({DisplayRow::entry_at(0), DisplayRow::entry_at(1)}, {"sub/unreadable"});
    ASSERT_TRUE(with_notice);
    EXPECT_EQ(with_notice->size(), 2u);
}

// Adding one to the largest value would wrap to 0, so the count skips to 1.
TEST(GenerationTest, WrapsToOneNeverZero) {
    EXPECT_EQ(next_generation(0), 1u);
    EXPECT_EQ(next_generation(41), 42u);
    EXPECT_EQ(next_generation(std::numeric_limits<std::uint64_t>::max()), 1u);
}

TEST_F(NavigationTest, RescansTakeNewGenerationsAndARefusedStartBeginsAfresh) {
    const auto a = tree.folder("a", {"x"});
    navigate(a);
    const auto first = tab().scan_generation;
    with([](TestHost& host) { rescan_folder(host); });
    EXPECT_NE(tab().scan_generation, first);
    ASSERT_TRUE(settle());

    log::ScopedLogCapture capture(log::Level::Warn);
    // Puts tab and model at the highest generation. The next one is 1, which a model already at
    // the maximum refuses, so the rescan has to go on with a fresh model.
    with([](TestHost& host) {
        const auto max = std::numeric_limits<std::uint64_t>::max();
        host.tab.model = FolderModel();
        (void)host.tab.model.begin_scan(max);
        host.tab.scan_generation = max;
        rescan_folder(host);
    });
    EXPECT_EQ(tab().scan_generation, 1u);
    EXPECT_EQ(tab().model.generation(), 1u);
    EXPECT_TRUE(tab().model.scanning());
    EXPECT_TRUE(capture.contains("scan start " + a.string() + ": InvalidGeneration; starting afresh", "quillon::scan"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(entry_names(tab().model), std::vector<std::string>{"x"});
}

TEST_F(NavigationTest, ShowFolderSendsTheSorterAResetAndKnownFolderSizes) {
    const auto a = tree.folder("a", {"x"});
    with([](TestHost& host) {
        host.folder_sizes = true;
        host.child_sizes = {{"sub", 4096}};
    });
    navigate(a);
    ASSERT_TRUE(settle());
    // Taking the messages also empties the list, so the second call below sees only what the
    // rescan sent. The reset must come first, ahead of the sizes for its folder.
    const auto messages = sorter_messages();
    ASSERT_GE(messages.size(), 2u);
    const auto& reset = std::get<SorterReset>(messages[0]);
    EXPECT_EQ(reset.folder, a);
    EXPECT_TRUE(reset.folder_changed);
    EXPECT_EQ(reset.generation, tab().scan_generation);
    const auto& sizes = std::get<SorterFolderSizes>(messages[1]);
    ASSERT_EQ(sizes.sizes.size(), 1u);
    EXPECT_EQ(sizes.sizes[0].first, "sub");
    EXPECT_TRUE(tab().sizes_sent.contains("sub"));
    EXPECT_TRUE(tab().sort_worker.folder_changed->load());

    // A rescan stays in the same folder: the reset says so, and the size of "sub", noted as sent,
    // is not sent twice.
    with([](TestHost& host) { rescan_folder(host); });
    ASSERT_TRUE(settle());
    const auto again = sorter_messages();
    EXPECT_FALSE(std::get<SorterReset>(again[0]).folder_changed);
    EXPECT_EQ(count_of<SorterFolderSizes>(again), 0u);
}

TEST_F(NavigationTest, RestoredListingScrollsToItsTrackedName) {
    const auto a = tree.folder("a", {"a1", "a2", "a3"});
    const auto b = tree.folder("b");
    navigate(a);
    ASSERT_TRUE(list());
    with([](TestHost& host) { host.tab.model.tracked_name = "a3"; });
    navigate(b);
    ASSERT_TRUE(list());
    with([](TestHost& host) { go_back(host); });
    // "a3" is the third row, index 2. The scroll happens with the restore itself, before the scan
    // behind it ends.
    EXPECT_EQ(h().scrolled_to, std::optional<std::size_t>(2));
    ASSERT_TRUE(settle());
}

}  // namespace
}  // namespace quillon::app::scan::testing
