/*
 * Checks how background work gets back to a tab: metadata results, folder scans and sorted
 * listings. Some tests hand made-up results straight to `apply_metadata_results`, which isolates
 * the rules on generation, failure and change; others run the real tasks and pump the test app
 * until the tab's state shows they are done. The tab's generation, pending names and failed names
 * are the shared state that most of the checks read. The later tests cover delivery by tab id,
 * including stored tabs, closed tabs and a window that is gone, and the merging of listings that
 * wait together.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/scan/tests/test_host.h"
#include "core/log.h"

namespace quillon::app::scan::testing {
namespace {

using namespace std::chrono_literals;

class TabTasksTest : public ScanFixture {
protected:
    // A listed folder with the given files, metadata read for none of them.
    fsys::path listed(std::initializer_list<std::string> files) {
        const auto folder = tree.folder("m", files);
        navigate(folder);
        // Thrown rather than asserted, because gtest's fatal ASSERT macros work only in functions
        // returning void and this one returns the folder.
        if (::testing::AssertionResult shown = list(); !shown) throw std::runtime_error(shown.message());
        return folder;
    }
    static fs::MetadataResult ok(std::string name, std::uint64_t size, std::int64_t modified, std::int64_t created,
                                 std::uint64_t generation) {
        EntryMetadata metadata;
        metadata.size = size;
        metadata.modified = FileTime{modified, 0};
        metadata.created = FileTime{created, 0};
        metadata.kind = EntryKind::file;
        return {metadata, std::move(name), generation};
    }
};

TEST_F(TabTasksTest, ResultsOfAnOlderGenerationAreDropped) {
    listed({"a"});
    const auto old = tab().scan_generation;
    // The rescan moves the tab to a new generation, so `old` no longer matches. Settling
    // afterwards matters too: `find_entry("a")` is dereferenced below and needs the rescanned
    // entry in place.
    with([](TestHost& host) { rescan_folder(host); });
    ASSERT_TRUE(settle());
    with([&](TestHost& host) {
        // Put in by hand as the sign to watch: accepted results would take the name out of
        // pending, so its staying there shows the whole batch was ignored.
        host.tab.metadata_pending.insert("a");
        const auto redraws = host.redraw_count;
        apply_metadata_results(host, {ok("a", 1, 1, 1, old)}, old);
        EXPECT_TRUE(host.tab.metadata_pending.contains("a"));
        EXPECT_FALSE(host.tab.model.find_entry("a")->metadata);
        EXPECT_EQ(host.redraw_count, redraws);
    });
}

TEST_F(TabTasksTest, FailedReadsAreLoggedAndNotAskedAgain) {
    listed({"a"});
    log::ScopedLogCapture capture(log::Level::Warn);
    with([](TestHost& host) {
        const auto generation = host.tab.scan_generation;
        host.tab.metadata_pending.insert("a");
        // The byte 0xFF can't occur in valid UTF-8, so this name checks that pending and failed
        // names are matched by their raw bytes.
        host.tab.metadata_pending.insert("b\xff");
        std::vector<fs::MetadataResult> results;
        results.push_back({std::unexpected(SystemError::from_errno(ENOENT)), "b\xff", generation});
        results.push_back(ok("a", 5, 10, 10, generation));
        apply_metadata_results(host, std::move(results), generation);
        EXPECT_TRUE(host.tab.metadata_pending.empty());
        EXPECT_TRUE(host.tab.metadata_failed.contains("b\xff"));
        EXPECT_EQ(host.tab.model.find_entry("a")->metadata->size, std::optional<std::uint64_t>(5));
    });
    // The log text has to be valid UTF-8, so the bad byte appears as U+FFFD, encoded EF BF BD,
    // while `metadata_failed` keeps the original byte.
    EXPECT_TRUE(capture.contains("metadata b\xEF\xBF\xBD: " + SystemError::from_errno(ENOENT).text, "quillon::scan"));
}

TEST_F(TabTasksTest, SizeOrTimeChangesMarkThumbnailsStaleButBirthTimeAloneDoesNot) {
    struct Case {
        const char* what;
        std::uint64_t size;
        std::int64_t modified;
        std::int64_t created;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"size", 6, 10, 10, true},
        {"modified", 5, 11, 10, true},
        {"created only", 5, 10, 99, false},
        {"nothing", 5, 10, 10, false},
    };
    const auto folder = listed({"pic"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        with([&](TestHost& host) {
            const auto generation = host.tab.scan_generation;
            host.thumbnails = {folder / "pic"};
            host.tab.stale_thumbnails.clear();
            // Sets the baseline of 5, 10, 10 for each case, since all cases share one entry. In
            // the "modified" round the entry still holds size 6 from the "size" round, so this
            // call is itself a change and may mark the thumbnail.
            apply_metadata_results(host, {ok("pic", 5, 10, 10, generation)}, generation);
            // Drops whatever the baseline marked, and the laid-out rows are set only after it, so
            // both checks below see the effect of the second call alone.
            host.tab.stale_thumbnails.clear();
            host.tab.laid_out_rows = RowRange{0, 10};
            apply_metadata_results(host, {ok("pic", c.size, c.modified, c.created, generation)}, generation);
            EXPECT_EQ(host.tab.stale_thumbnails.contains(folder / "pic"), c.changed);
            EXPECT_EQ(host.tab.laid_out_rows.has_value(), !c.changed);
            // The new values are stored either way.
            EXPECT_EQ(host.tab.model.find_entry("pic")->metadata->created, (FileTime{c.created, 0}));
        });
    }
}

TEST_F(TabTasksTest, ANameNoLongerListedOnlyLeavesPending) {
    listed({"a"});
    with([](TestHost& host) {
        const auto generation = host.tab.scan_generation;
        host.tab.metadata_pending.insert("gone");
        // An unchanged revision shows that the result for an unlisted name neither added an entry
        // nor touched the model.
        const auto revision = host.tab.model.entries_revision();
        apply_metadata_results(host, {ok("gone", 1, 1, 1, generation)}, generation);
        EXPECT_TRUE(host.tab.metadata_pending.empty());
        EXPECT_TRUE(host.tab.metadata_failed.empty());
        EXPECT_FALSE(host.tab.model.has_entry("gone"));
        EXPECT_EQ(host.tab.model.entries_revision(), revision);
    });
}

TEST_F(TabTasksTest, MetadataTaskReadsInTheBackgroundAndReachesItsTab) {
    const auto folder = listed({"a"});
    testing::touch(folder / "a");
    with([&](TestHost& host) {
        host.tab.metadata_pending.insert("a");
        host.tab.metadata_pending.insert("missing");
        // Detached, so the test waits for pending to empty instead: both the name that reads well
        // and the one that fails must be answered before it goes on.
        metadata_task(host.self, {"a", "missing"}, folder, host.tab.scan_generation, host.tab.id)
            .start_on(host.self.app().foreground())
            .detach();
    });
    log::ScopedLogCapture capture(log::Level::Warn);
    ASSERT_TRUE(t.run_until([&] { return tab().metadata_pending.empty(); }, std::chrono::seconds(30)));
    // `touch` writes the single character "x", hence one byte.
    EXPECT_EQ(tab().model.find_entry("a")->metadata->size, std::optional<std::uint64_t>(1));
    EXPECT_TRUE(tab().metadata_failed.contains("missing"));
    EXPECT_TRUE(capture.contains("metadata missing: ", "quillon::scan"));
}

TEST_F(TabTasksTest, ResultsForAClosedTabAreDroppedWithoutALog) {
    const auto folder = listed({"a"});
    log::ScopedLogCapture capture(log::Level::Trace);
    // No tab has id 77, as the window's only tab is 1. "missing" is included because its failed
    // read would log a warning if the results were delivered.
    auto task = metadata_task(h().self, {"a", "missing"}, folder, tab().scan_generation, 77);
    task.start_on(t.app().foreground());
    ASSERT_TRUE(t.run_until([&] { return task.is_ready(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(tab().model.find_entry("a")->metadata);
    // The pool may tell that it started; the scan says nothing.
    for (const auto& record : capture.records()) EXPECT_NE(record.target, "quillon::scan") << record.message;
}

TEST_F(TabTasksTest, UpdateTabSwapsAStoredTabIntoPlace) {
    with([](TestHost& host) {
        TabState other;
        other.id = 2;
        other.folder = "/stored";
        host.other_tabs.push_back(std::move(other));
    });
    std::vector<fsys::path> seen;
    // Reads the folder through `host.tab`, so seeing "/stored" proves that tab 2 was the active
    // one while the callback ran.
    auto record = [&](TabHost& host) { seen.push_back(host.tab.folder); };
    EXPECT_EQ(update_tab(h().self, 2, record), TabReach::ran);
    EXPECT_EQ(update_tab(h().self, 1, record), TabReach::ran);
    EXPECT_EQ(update_tab(h().self, 9, record), TabReach::tab_closed);
    EXPECT_EQ(seen, (std::vector<fsys::path>{"/stored", tree.root()}));
    // The swap is undone afterwards: tab 1 is active again and tab 2 is back in its stored slot
    // with its folder intact.
    EXPECT_EQ(tab().id, 1u);
    EXPECT_EQ(h().other_tabs.at(0).id, 2u);
    EXPECT_EQ(h().other_tabs.at(0).folder, "/stored");

    // Copied before the handle is dropped, because `h()` reads through that handle.
    const HostLink link = h().self;
    host = {};
    EXPECT_EQ(update_tab(link, 1, record), TabReach::window_gone);
    // Still two entries, so the callback ran neither for the closed tab nor for the gone window.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(TabTasksTest, AStoredTabsScanReachesIt) {
    const auto a = tree.folder("a", {"x"});
    const auto b = tree.folder("b", {"y", "z"});
    navigate(a);
    // Open b in the first tab, then park it and make a new tab active.
    with([&](TestHost& host) {
        TabState second;
        second.id = 2;
        second.folder = tree.root();
        second.sort_worker.channel = host.tab.sort_worker.channel;
        // After the swap the local `second` holds tab 1 with folder a, which is then stored, and
        // the active tab is 2, which navigates to b.
        std::swap(host.tab, second);
        host.other_tabs.push_back(std::move(second));
        navigate_to(host, b);
    });
    // Both scans must end, wherever their tabs now sit; the names below then show that neither
    // scan wrote into the other's model.
    ASSERT_TRUE(
        t.run_until([&] { return !tab().scanning && !h().other_tabs.at(0).scanning; }, std::chrono::seconds(30)));
    EXPECT_EQ(tab().id, 2u);
    EXPECT_EQ(entry_names(tab().model), (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(entry_names(h().other_tabs.at(0).model), std::vector<std::string>{"x"});
}

TEST_F(TabTasksTest, ListingRefreshMergesWaitingListingsNewestWinning) {
    auto [tx, rx] = uikit::make_channel<SortedListing>(0);
    with([&](TestHost& host) { spawn_folder_task(host, std::move(rx)); });
    // Makes a listing of `n` blank entries, so the entry count tells which listing arrived.
    auto entries = [](std::size_t n) {
        Listing listing;
        listing.entries = std::make_shared<const ListedEntries>(std::vector<FileEntry>(n));
        return listing;
    };
    const auto generation = tab().scan_generation;
    (void)tx.send(SortedListing{entries(1), generation, 1, {true, false, false}});
    (void)tx.send(SortedListing{entries(2), generation, 2, {false, false, true}});
    (void)tx.send(SortedListing{entries(3), generation, 3, ResortFlags::none()});
    // All three listings are sent before the task gets to run, so it finds them waiting together.
    t.run_until_parked();
    ASSERT_EQ(h().engine_listings.size(), 1u);
    const auto& merged = h().engine_listings[0];
    EXPECT_EQ(merged.request_number, 3u);
    EXPECT_EQ(merged.listing.entry_count(), 3u);
    // Flags are combined over the merged listings while the rest comes from the newest: {true,
    // false, false} with {false, false, true} and none gives {true, false, true}. Taking only the
    // last flags would lose the resorts asked for earlier.
    EXPECT_EQ(merged.flags, (ResortFlags{true, false, true}));

    (void)tx.send(SortedListing{entries(4), generation, 4, ResortFlags::none()});
    t.run_until_parked();
    ASSERT_EQ(h().engine_listings.size(), 2u);
    // Flags of the earlier batch don't carry over into the next one.
    EXPECT_EQ(h().engine_listings[1].flags, ResortFlags::none());

    // The task ends with the window.
    host = {};
    (void)tx.send(SortedListing{entries(5), generation, 5, ResortFlags::none()});
    // With the host gone there is nothing left to inspect; this step just runs the wake-up with a
    // listing waiting.
    t.run_until_parked();
}

}  // namespace
}  // namespace quillon::app::scan::testing
