/*
 * Checks the bookkeeping behind folder size measuring: a queue of requests with a matching set of
 * pending keys, a cancel token per tab, and the set of cached sizes marked stale. Renewing a token
 * drops that tab's queued requests and cancels a token already handed out. Refreshing changed
 * paths then runs over a test host with three tabs, once with folder sizes off and once with them
 * on.
 */
#include "app/browse/folder_sizes.h"

#include <gtest/gtest.h>

#include "app/scan/tests/test_host.h"

namespace quillon::app::browse {
namespace {

namespace fsys = std::filesystem;

void queue_request(FolderSizeState& sizes, fsys::path folder, std::uint64_t tab_id) {
    // The key is taken before the path is moved into the queue entry; in the other order it would
    // be made from a moved-from path.
    sizes.pending.insert(size_key(folder));
    sizes.queue.push_back({std::move(folder), tab_id, 0});
}

TEST(RequestTokens, RenewingATabThatNeverMeasuredOnlyDropsItsQueuedRequests) {
    FolderSizeState sizes;
    queue_request(sizes, "/a/one", 1);
    queue_request(sizes, "/b/two", 2);
    // The trailing slash makes the queued path differ from its pending key, so dropping this
    // request has to go through size_key again to clear the key from pending.
    queue_request(sizes, "/a/three/", 1);
    queue_request(sizes, "/c/four", 3);

    renew_cancel_token(sizes, 1);
    EXPECT_TRUE(sizes.tokens.empty());
    EXPECT_EQ(sizes.queue, (std::deque<FolderSizeRequest>{{"/b/two", 2, 0}, {"/c/four", 3, 0}}));
    EXPECT_EQ(sizes.pending, (std::set<fsys::path>{"/b/two", "/c/four"}));
}

TEST(RequestTokens, ARenewalStopsWorkStartedBeforeAndStartsAFreshGeneration) {
    FolderSizeState sizes;
    const auto [generation, handed_out] = token_for(sizes, 4);
    EXPECT_EQ(generation, 0u);
    EXPECT_FALSE(handed_out->load());
    EXPECT_EQ(token_for(sizes, 4).second, handed_out);  // the same token until renewed

    renew_cancel_token(sizes, 4);
    const auto [renewed, fresh] = token_for(sizes, 4);
    EXPECT_EQ(renewed, 1u);
    EXPECT_FALSE(fresh->load());
    // Work already running holds the old pointer, so the renewal has to set that very flag as well
    // as hand out a new one.
    EXPECT_TRUE(handed_out->load());
    EXPECT_EQ(token_for(sizes, 5).first, 0u);  // other tabs are untouched
}

// A window with three tabs, each with rows laid out and every folder queued.
class RefreshFixture : public ::testing::Test {
protected:
    RefreshFixture() {
        host.tab.id = 1;
        host.tab.folder = "/a";
        for (std::uint64_t id : {2, 3}) {
            scan::TabState other;
            other.id = id;
            // Tab 3 shows the same folder as the active tab, so a refresh meets "/a" twice.
            other.folder = id == 2 ? "/b" : "/a";
            host.other_tabs.push_back(std::move(other));
        }
        for (scan::TabState* tab : {&host.tab, &host.other_tabs[0], &host.other_tabs[1]}) {
            tab->laid_out_rows = scan::RowRange{0, 10};
            tab->all_folders_queued = true;
        }
        sizes.cache[size_key("/a/sub")] = {};
        sizes.cache[size_key("/b/sub")] = {};
    }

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
    // The active tab's folder comes first, then the others in order, and a folder shown in two
    // tabs is listed twice.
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
        // The flag is cleared here, unlike with sizes off, so that the folders can be queued again
        // for measuring.
        EXPECT_FALSE(tab->all_folders_queued) << tab->id;
    }
    EXPECT_EQ(host.tab.id, 1u);
    EXPECT_EQ(host.other_tabs[0].id, 2u);
}

}  // namespace
}  // namespace quillon::app::browse
