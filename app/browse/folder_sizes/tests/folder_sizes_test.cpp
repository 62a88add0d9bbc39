/*
 * Checks the folder-size record by filling a FolderSizeState by hand, calling one operation and
 * comparing the containers left behind. Time is passed in as kNow, so age limits are tested to the
 * millisecond without waiting. The worker test measures real files in a temporary directory, with
 * the network-mount check replaced. The refresh tests share a fixture with three tabs and differ
 * in whether folder sizes are on.
 */
#include "app/browse/folder_sizes/folder_sizes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/scan/tests/test_host.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::app::browse::folder_sizes {
namespace {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

const uikit::TimePoint kNow = uikit::TimePoint{} + 1000s;

// The queue keeps the folder as it was spelt while pending gets the key form, so a test can make
// the two differ. The key is taken before the path is moved away.
void queue_request(FolderSizeState& sizes, fsys::path folder, std::uint64_t tab_id) {
    sizes.pending.insert(size_key(folder));
    sizes.queue.push_back({std::move(folder), tab_id, 0});
}

TEST(RequestTokens, RenewingATabThatNeverMeasuredOnlyDropsItsQueuedRequests) {
    FolderSizeState sizes;
    queue_request(sizes, "/a/one", 1);
    queue_request(sizes, "/b/two", 2);
    // The trailing slash makes the queued spelling differ from the pending key /a/three, so the
    // mark goes only if the renewal converts the path first.
    queue_request(sizes, "/a/three/", 1);
    queue_request(sizes, "/c/four", 3);

    renew_cancel_token(sizes, 1);
    // Renewing must look the tab up without inserting, or an entry for tab 1 would appear here.
    EXPECT_TRUE(sizes.tokens.empty());
    EXPECT_EQ(sizes.queue, (std::deque<FolderSizeRequest>{{"/b/two", 2, 0}, {"/c/four", 3, 0}}));
    EXPECT_EQ(sizes.pending, (std::set<fsys::path>{"/b/two", "/c/four"}));
}

TEST(RequestTokens, ARenewalStopsWorkStartedBeforeAndStartsAFreshGeneration) {
    FolderSizeState sizes;
    const auto [generation, handed_out] = token_for(sizes, 4);
    EXPECT_EQ(generation, 0u);
    EXPECT_FALSE(handed_out->load());
    // Compares the shared pointers, not the flag values: both calls must hand out the same flag
    // object.
    EXPECT_EQ(token_for(sizes, 4).second, handed_out);  // the same token until renewed

    renew_cancel_token(sizes, 4);
    const auto [renewed, fresh] = token_for(sizes, 4);
    EXPECT_EQ(renewed, 1u);
    EXPECT_FALSE(fresh->load());
    // The handle taken before the renewal still points at the old flag, which is how running work
    // learns that it should stop.
    EXPECT_TRUE(handed_out->load());
    EXPECT_EQ(token_for(sizes, 5).first, 0u);  // other tabs are untouched
}

TEST(QueueFolderSizes, PendingAndFreshSizesAreSkippedStaleOnesWaitFiveSeconds) {
    FolderSizeState sizes;
    (void)token_for(sizes, 7);
    // Moves the tab off the default generation, so the expected requests below show that the
    // current one was copied and not a plain 0.
    renew_cancel_token(sizes, 7);  // generation 1
    sizes.pending.insert("/w/running");
    struct Cached {
        const char* path;
        std::chrono::milliseconds age;
        bool stale;
    };
    // The stale ages sit on both sides of the limit: 4999 ms is 4 whole seconds and waits, 5 s is
    // queued. The age of -3 s puts the measurement after kNow, and the 60 s entry is old but not
    // stale.
    for (const Cached& c : {Cached{"/w/fresh", 60s, false}, Cached{"/w/stale4", 4999ms, true},
                            Cached{"/w/stale5", 5s, true}, Cached{"/w/future", -3s, true}})
        sizes.cache[c.path] = {1, FolderSizeOutcome::complete, kNow - c.age};
    for (const char* stale : {"/w/stale4", "/w/stale5", "/w/future"}) sizes.stale.insert(stale);

    const std::vector<fsys::path> candidates{"/w/running", "/w/fresh", "/w/stale4", "/w/stale5/",
                                             "/w/future",  "/w/new",   "/w/./new"};
    // Only /w/stale5 and /w/new go in. The last candidate, /w/./new, has the same key as the one
    // before it, which is pending by then.
    EXPECT_EQ(queue_folder_sizes(sizes, candidates, 7, kNow), 2u);
    EXPECT_EQ(sizes.queue, (std::deque<FolderSizeRequest>{{"/w/stale5", 7, 1}, {"/w/new", 7, 1}}));
    EXPECT_EQ(sizes.pending, (std::set<fsys::path>{"/w/running", "/w/stale5", "/w/new"}));
    // The same candidates again add nothing, as the two queued before are now pending.
    EXPECT_EQ(queue_folder_sizes(sizes, candidates, 7, kNow), 0u);
}

TEST(StoreFolderSize, OnlyCurrentResultsAreStoredAndEveryResultEndsItsFlight) {
    FolderSizeState sizes;
    (void)token_for(sizes, 1);
    const auto result = [](const char* folder, std::uint64_t generation, std::uint64_t tab = 1) {
        return FolderSizeResult{{folder, tab, generation}, 100, FolderSizeOutcome::complete};
    };
    struct Case {
        const char* name;
        FolderSizeResult result;
        bool setting_on;
    };
    // Each case fails one condition: tab 1 is at generation 0 and not 5, tab 9 has no token, and
    // the third request is current but the setting is off.
    for (const Case& c : {Case{"old generation", result("/f", 5), true}, Case{"closed tab", result("/f", 0, 9), true},
                          Case{"setting off", result("/f", 0), false}}) {
        // Set afresh for each case, so a drop from 2 to 1 shows that the rejected result ended
        // exactly one flight.
        sizes.in_flight = 2;
        sizes.pending = {"/f"};
        EXPECT_FALSE(store_folder_size(sizes, c.result, c.setting_on, kNow)) << c.name;
        EXPECT_EQ(sizes.in_flight, 1u) << c.name;
        EXPECT_TRUE(sizes.pending.empty()) << c.name;
        EXPECT_TRUE(sizes.cache.empty()) << c.name;
    }

    sizes.stale.insert("/f");
    // The last case left one flight, which this result ends. Its folder is spelt /f/ yet must
    // clear the stale mark and fill the entry of /f.
    EXPECT_TRUE(store_folder_size(sizes, result("/f/", 0), true, kNow));
    EXPECT_EQ(sizes.in_flight, 0u);
    EXPECT_TRUE(sizes.stale.empty());
    EXPECT_EQ(sizes.cache.at("/f").measured_at, kNow);
    EXPECT_EQ(sizes.cache.at("/f").bytes, 100u);
}

TEST(StoreFolderSize, AMeasuredFolderKeepsItsPlaceAndThe4097thEvictsTheFirst) {
    FolderSizeState sizes;
    (void)token_for(sizes, 1);
    // ASSERT_TRUE returns from the enclosing function on failure, so it ends this lambda and not
    // the whole test.
    const auto store = [&](const std::string& folder, std::uint64_t bytes) {
        ASSERT_TRUE(store_folder_size(sizes, {{folder, 1, 0}, bytes, FolderSizeOutcome::complete}, true, kNow));
    };
    // Fills the cache exactly to its limit without evicting. No flight was counted, so in_flight
    // stays at 0 through these stores.
    for (std::size_t i = 0; i < kFolderSizeCacheLimit; ++i) store("/d/" + std::to_string(i), i);
    store("/d/0", 77);  // measured again: the oldest still
    EXPECT_EQ(sizes.order.front(), "/d/0");
    EXPECT_EQ(sizes.cache.at("/d/0").bytes, 77u);
    // Marked so that the eviction below has a stale mark to remove along with the entry.
    sizes.stale.insert("/d/0");

    // One key too many: /d/0 leaves although it was measured last, because its place dates from
    // the first store.
    store("/d/new", 1);
    EXPECT_EQ(sizes.order.size(), kFolderSizeCacheLimit);
    EXPECT_EQ(sizes.cache.size(), kFolderSizeCacheLimit);
    EXPECT_FALSE(sizes.cache.contains("/d/0"));
    EXPECT_TRUE(sizes.stale.empty());
    EXPECT_EQ(sizes.order.front(), "/d/1");
}

TEST(FolderSizeRecord, ChildrenGoStaleCountedSizesSkipUnmeasuredAndTurningOffForgetsAll) {
    FolderSizeState sizes;
    // Written straight into the cache, which leaves order empty; the two functions checked first
    // read only the cache.
    sizes.cache["/w/a"] = {10, FolderSizeOutcome::complete, kNow};
    sizes.cache["/w/b"] = {20, FolderSizeOutcome::incomplete, kNow};
    sizes.cache["/w/net"] = {0, FolderSizeOutcome::unmeasured, kNow};
    sizes.cache["/w/a/deep"] = {5, FolderSizeOutcome::complete, kNow};
    sizes.cache["/other/c"] = {1, FolderSizeOutcome::complete, kNow};
    collect_children_in(sizes, "/w/");
    // /w/net is marked although it was never measured, while /w/a/deep is not a direct child of
    // /w.
    EXPECT_EQ(sizes.stale, (std::set<fsys::path>{"/w/a", "/w/b", "/w/net"}));
    // The incomplete size of b is included; only the unmeasured folder is left out. The order is
    // that of the cache's sorted keys.
    EXPECT_EQ(counted_sizes_in(sizes, "/w"),
              (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 10}, {"b", 20}}));

    // This handle keeps the flag alive after the tokens are cleared, so it can still be read.
    const auto flag = token_for(sizes, 3).second;
    queue_request(sizes, "/q", 3);
    sizes.in_flight = 2;
    forget_folder_sizes(sizes);
    EXPECT_TRUE(flag->load());
    EXPECT_TRUE(sizes.tokens.empty() && sizes.cache.empty() && sizes.stale.empty() && sizes.pending.empty() &&
                sizes.queue.empty() && sizes.order.empty());
    // The count must survive, as each running measurement will still come back and take one off in
    // store_folder_size.
    EXPECT_EQ(sizes.in_flight, 2u);
}

TEST(FolderSizeWorker, MeasuresLocalFoldersAndLeavesNetworkOnesUnmeasured) {
    fs::testing::TempDir dir;
    fs::testing::write_file(dir / "tree/a", std::string(1000, 'a'));
    fs::testing::write_file(dir / "tree/sub/b", std::string(24, 'b'));
    fs::FolderSizeEnvironment environment = fs::system_folder_size_environment();
    // No share folder is created on disk; this answer alone makes the worker treat the path as a
    // network mount.
    environment.is_on_network_mount = [&](const fsys::path& path) { return path == dir / "share"; };
    const std::atomic<bool> go{false};
    // 1000 bytes in tree/a and 24 in tree/sub/b give 1024, so files in sub-folders count and the
    // directories themselves add nothing.
    EXPECT_EQ(folder_size_worker({dir / "tree", 1, 2}, go, environment),
              (FolderSizeResult{{dir / "tree", 1, 2}, 1024, FolderSizeOutcome::complete}));
    EXPECT_EQ(folder_size_worker({dir / "share", 1, 2}, go, environment).outcome, FolderSizeOutcome::unmeasured);
}

// A window with three tabs, each with rows laid out and every folder queued.
class RefreshFixture : public ::testing::Test {
protected:
    RefreshFixture() {
        host.tab.id = 1;
        host.tab.folder = "/a";
        // Tab 3 shows the same folder as the active tab, which lets the tests see how a repeated
        // folder is handled.
        for (std::uint64_t id : {2, 3}) {
            scan::TabState other;
            other.id = id;
            other.folder = id == 2 ? "/b" : "/a";
            host.other_tabs.push_back(std::move(other));
        }
        // Pointers into other_tabs are taken only after both tabs are added, since push_back may
        // move the elements.
        for (scan::TabState* tab : {&host.tab, &host.other_tabs[0], &host.other_tabs[1]}) {
            tab->laid_out_rows = scan::RowRange{0, 10};
            tab->all_folders_queued = true;
        }
        sizes.cache[size_key("/a/sub")] = {};
        sizes.cache[size_key("/b/sub")] = {};
    }

    // Built anew on each call, so the tests read the tabs as they stand after the refresh.
    std::vector<const scan::TabState*> tabs() const { return {&host.tab, &host.other_tabs[0], &host.other_tabs[1]}; }

    scan::testing::TestHost host;
    FolderSizeState sizes;
};

TEST_F(RefreshFixture, WithFolderSizesOffOnlyTheRowsAreAskedForAgain) {
    host.folder_sizes = false;
    refresh_changed_paths(host, sizes);
    EXPECT_TRUE(sizes.stale.empty());
    for (const scan::TabState* tab : tabs()) {
        EXPECT_FALSE(tab->laid_out_rows) << tab->id;
        EXPECT_TRUE(tab->all_folders_queued) << tab->id;
    }
    // The active tab's folder comes first, then the others in order, and /a appears twice because
    // folders shared by tabs are not merged.
    EXPECT_EQ(host.forgotten_thumbnails, (std::vector<fsys::path>{"/a", "/b", "/a"}));
    EXPECT_EQ(host.tab.id, 1u);  // the active tab stays active
    EXPECT_TRUE(host.take_redraw());
}

TEST_F(RefreshFixture, WithFolderSizesOnEveryMeasuredSizeIsStale) {
    host.folder_sizes = true;
    refresh_changed_paths(host, sizes);
    EXPECT_EQ(sizes.stale, (std::set<fsys::path>{"/a/sub", "/b/sub"}));
    for (const scan::TabState* tab : tabs()) {
        EXPECT_FALSE(tab->laid_out_rows) << tab->id;
        EXPECT_FALSE(tab->all_folders_queued) << tab->id;
    }
    // The refresh works on each tab in turn, so this checks that tabs 1 and 2 are back in their
    // places.
    EXPECT_EQ(host.tab.id, 1u);
    EXPECT_EQ(host.other_tabs[0].id, 2u);
}

}  // namespace
}  // namespace quillon::app::browse::folder_sizes
