// A main window as the job machinery's host: test jobs run to their end through the
// window's job board, the ticker's closing of the jobs list reaches the guided tour, and
// one-time tips (the queued job's among them) reach the result line once.
#include <gtest/gtest.h>

#include <chrono>

#include "app/settings/tour/tour_record.h"
#include "app/tests/window_fixture.h"
#include "app/window/tests/window_jobs.h"
#include "app/window/tips.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;

class WindowJobsTest : public WindowJobs {
protected:
    // Tips are held back while the tour runs, so the tip tests call this before they expect one.
    void end_tour(const window::MainWindowHandle& handle) {
        with(handle, [](window::QuillonWindow& w, auto&, auto&) { w.tour->guide->end(true); });
    }
};

TEST_F(WindowJobsTest, AJobRunsToItsEndThroughTheWindowAndTheTickerClosesTheListForTheTour) {
    const window::MainWindowHandle handle = open(work());
    ASSERT_TRUE(window(handle).tour->guide->running());
    // Without paths the job starts at once, and its worker then waits at its gate, so the running
    // list can be checked before finish() lets it end.
    const std::uint64_t id = add_job(handle, "Copying 2 items");
    EXPECT_EQ(labels(window(handle).jobs->lists.running), std::vector<std::string>{"Copying 2 items"});
    EXPECT_TRUE(window(handle).jobs->ticker_running);

    // Opened by hand, so that the ticker has a list to close later and the tour has a reason to
    // refuse keys until then.
    with(handle, [](window::QuillonWindow& w, auto&, auto&) { w.jobs->jobs_list_open = true; });
    finish(handle, id);
    EXPECT_TRUE(window(handle).jobs->lists.running.empty());
    // The finished job has left the running list but its outcome stays for a while, which keeps
    // the ticker going.
    ASSERT_EQ(window(handle).jobs->lists.outcomes.size(), 1u);
    EXPECT_EQ(window(handle).jobs->lists.outcomes[0].label, "Copying 2 items");

    // The tour leaves its keys alone while the jobs list is open.
    bool taken = true;
    with(handle, [&](window::QuillonWindow& w, auto&, auto&) { taken = w.tour->guide->handle_key("left"); });
    EXPECT_FALSE(taken);

    // Moves the test clock past the time an outcome is shown: the outcome goes, the ticker stops
    // and the list closes with it.
    t.advance(4s);
    EXPECT_TRUE(window(handle).jobs->lists.outcomes.empty());
    EXPECT_FALSE(window(handle).jobs->ticker_running);
    EXPECT_FALSE(window(handle).jobs->jobs_list_open);
    // The same key as before is now taken, so the tour follows the closing done by the ticker and
    // not only one done by the user.
    with(handle, [&](window::QuillonWindow& w, auto&, auto&) { taken = w.tour->guide->handle_key("left"); });
    EXPECT_TRUE(taken);
}

TEST_F(WindowJobsTest, ATipWaitsForTheTourThenShowsOnceAndIsRemembered) {
    const window::MainWindowHandle handle = open(work());
    const std::string before = window(handle).echo();
    with(handle,
         [](window::QuillonWindow& w, auto&, auto&) { window::mark_tip_seen(w, settings::tour::Tip::workspace); });
    // A tip refused during the tour changes neither the result line nor the seen set. Were it
    // recorded here, it could not show after the tour.
    EXPECT_EQ(window(handle).echo(), before);
    EXPECT_FALSE(window(handle).tour->tips.seen().contains("workspace"));

    end_tour(handle);
    with(handle, [](window::QuillonWindow& w, auto&, auto&) {
        // Set first, as a command reports its own result, so that the check below proves that the
        // tip replaces it.
        w.status_message = "Created workspace";
        window::mark_tip_seen(w, settings::tour::Tip::workspace);
    });
    EXPECT_EQ(window(handle).echo(), "Workspaces keep links: the files stay where they are.");
    // The file is polled while the app's pending work runs, since the write need not be done when
    // mark_tip_seen returns.
    ASSERT_TRUE(files::testing::eventually([&] {
        t.run_until_parked();
        return settings::tour::TipMemory::load_seen(state_file()).contains("workspace");
    }));

    // The second call finds the tip already seen, so the command's own message stays.
    with(handle, [](window::QuillonWindow& w, auto&, auto&) {
        w.status_message = "Created workspace";
        window::mark_tip_seen(w, settings::tour::Tip::workspace);
    });
    EXPECT_EQ(window(handle).echo(), "Created workspace");
}

TEST_F(WindowJobsTest, AJobQueuedBehindABusyDriveShowsTheQueuedTipOnce) {
    const window::MainWindowHandle handle = open(work());
    end_tour(handle);
    // All three jobs name the same folder and so compete for one drive.
    const std::vector<std::filesystem::path> here{work()};
    add_job(handle, "Copying a", files::JobKind::transfer, here);
    // The first job's lookup is settled before the second is added, so that the first holds the
    // drive. Its gate stays shut until TearDown, which keeps the drive busy throughout.
    ASSERT_TRUE(settle_lookups(handle));
    add_job(handle, "Copying b", files::JobKind::transfer, here);
    ASSERT_TRUE(settle_lookups(handle));
    ASSERT_EQ(window(handle).jobs->lists.queue.size(), 1u);
    EXPECT_EQ(window(handle).echo(), "Waiting for the drive. It starts when the drive is free.");

    // A fresh message, so that a tip shown a second time would be seen overwriting it.
    with(handle, [](window::QuillonWindow& w, auto&, auto&) { w.status_message = "Copying c"; });
    add_job(handle, "Copying c", files::JobKind::transfer, here);
    ASSERT_TRUE(settle_lookups(handle));
    EXPECT_EQ(window(handle).jobs->lists.queue.size(), 2u);
    EXPECT_EQ(window(handle).echo(), "Copying c");
}

}  // namespace
}  // namespace quillon::app::testing
