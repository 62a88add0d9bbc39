/*
 * Runs jobs on real threads and checks how they start, fail and deliver, then how the ticker
 * measures speed and clears old rows. The thread tests poll in real time until a worker has
 * reached a known point, and only then act or compare. The ticker tests advance the fake clock in
 * exact steps and compare redraw counts with a baseline read after registration, since registering
 * redraws too. Jobs on one drive queue behind each other, which the tests use to see whether a job
 * that ended gave its drive back.
 */
#include <cerrno>
#include <cmath>
#include <stdexcept>

#include "job_test_host.h"

namespace quillon::app::files::testing {
namespace {

using namespace std::chrono_literals;

// Gives /d1 to /d10 a device number each: jobs below different ones run side by side, jobs below
// the same one wait for each other.
class JobThreadTest : public JobsFixture {
protected:
    void SetUp() override {
        JobsFixture::SetUp();
        with([](TestJobWindow& h) {
            for (int d = 1; d <= 10; ++d) h.devices["/d" + std::to_string(d)] = static_cast<dev_t>(d);
        });
    }
    // Lets a test play the worker's part by writing progress directly. The index counts running
    // jobs only and throws when out of range.
    JobCounters& counters_of(std::size_t running_index) {
        return *host().jobs->lists.running.at(running_index).progress.counters();
    }
};

TEST_F(JobThreadTest, TenJobsOnTenDrivesRunTenThreadsNamedQuillonJob) {
    for (int d = 1; d <= 10; ++d) add_job("job", std::vector<fsys::path>{"/d" + std::to_string(d) + "/x"});
    EXPECT_EQ(running_ids().size(), 10u);
    // Each worker logs its name before it is counted, so all ten names are there once this holds.
    ASSERT_TRUE(eventually([&] { return workers->running.load() == 10; }));
    std::lock_guard lock(workers->mutex);
    EXPECT_EQ(workers->thread_names, std::vector<std::string>(10, "quillon-job"));
}

TEST_F(JobThreadTest, AJobWhoseThreadCannotStartLeavesAndTheJobBehindItStarts) {
    const auto holder = add_job("holder", std::vector<fsys::path>{"/d1/a"});
    // Both wait behind the holder, which has the drive, and keep the order they were registered
    // in.
    const auto refused = add_job("refused", std::vector<fsys::path>{"/d1/b"});
    const auto behind = add_job("behind", std::vector<fsys::path>{"/d1/c"});
    EXPECT_EQ(queue_ids(), (std::vector{refused, behind}));

    log::ScopedLogCapture capture(log::Level::Debug);
    // Set up after the holder's thread has started, so the refusal meets the next thread to start,
    // the one of the job first in the queue.
    ScopedThreadRefusal refusal(std::string(kJobThreadName), EAGAIN, 1);
    finish(holder);
    EXPECT_EQ(running_ids(), (std::vector{behind}));
    EXPECT_EQ(find_waiting(host().jobs->lists, refused), nullptr);
    // The text the system gives for EAGAIN.
    EXPECT_TRUE(capture.contains("job thread: Resource temporarily unavailable", kLog));
    // The refused job must leave no claim behind, or the drive would stay taken with nothing
    // running on it.
    ASSERT_EQ(host().jobs->lists.claims.size(), 1u);
    EXPECT_EQ(host().jobs->lists.claims[0].id, behind);
}

TEST_F(JobThreadTest, AnOutcomeSentBeforeTheResultTaskRunsIsDeliveredOnce) {
    // The token travels into the worker's function, so its expiry shows that the function is gone
    // and the worker has nothing left to do.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> alive = token;
    int completions = 0;
    // Updates the app directly because the fixture's helper would drain the loop, and the outcome
    // could then be delivered before the test looks.
    t.app().update(handle(), [&](TestJobWindow& h, uikit::Ctx<TestJobWindow>&) {
        JobEntry entry = new_job_entry(h, JobKind::checksum, "sum");
        const auto id = entry.id;
        register_job(h, std::move(entry), std::nullopt, [&, id, token = std::move(token)](JobHost& host) mutable {
            spawn_job_thread<int>(
                host, id, [token = std::move(token)] { return 5; },
                [&](JobHost& w, std::uint64_t job, int outcome) {
                    EXPECT_EQ(outcome, 5);
                    ++completions;
                    finish_job(w, job);
                });
        });
    });
    // The worker has sent and ended before the loop runs the result task at all.
    ASSERT_TRUE(eventually([&] { return alive.expired(); }));
    t.run_until_parked();
    // Lets later ticks pass, so that a second delivery would be counted.
    t.advance(300ms);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(running_ids().empty());
}

TEST_F(JobThreadTest, WithTheWindowGoneNoCompletionRuns) {
    const auto id = add_job("job", std::vector<fsys::path>{"/d1/a"});
    // The worker must be at its gate before the window closes, so that its result comes after the
    // close.
    ASSERT_TRUE(eventually([&] { return workers->running.load() == 1; }));
    t.platform().close_from_system(window_id);
    t.run_until_parked();
    ASSERT_FALSE(uikit::AnyWindowHandle(window_id).root<TestJobWindow>(t.app()).has_value());
    gates_by_id.at(id)->open();
    ASSERT_TRUE(eventually([&] { return workers->running.load() == 0; }));
    t.run_until_parked();
    // Gives a late result the loop and the clock it would need to run its completion.
    t.advance(300ms);
    EXPECT_EQ(workers->completions.load(), 0);
}

TEST_F(JobThreadTest, AWorkerThatEndsWithoutAResultFreesItsDrive) {
    log::ScopedLogCapture capture(log::Level::Debug);
    std::uint64_t failing = 0;
    with([&](TestJobWindow& h) {
        JobEntry entry = new_job_entry(h, JobKind::extract, "failing");
        // Kept outside the update because the expected log lines name the job's id.
        failing = entry.id;
        register_job(h, std::move(entry), std::vector<fsys::path>{"/d1/a"}, [id = failing](JobHost& host) {
            spawn_job_thread<int>(
                host, id, []() -> int { throw std::runtime_error("boom"); },
                [](JobHost&, std::uint64_t, int) { ADD_FAILURE() << "no completion without a result"; });
        });
    });
    // On the same drive, so it can run only after the failed job has given the drive up.
    const auto behind = add_job("behind", std::vector<fsys::path>{"/d1/b"});
    ASSERT_TRUE(eventually([&] {
        t.run_until_parked();
        return running_ids() == std::vector{behind};
    }));
    // Two lines are expected: one with the exception's text, one for the job that ended without a
    // result.
    EXPECT_TRUE(capture.contains(fmt::format("job {} worker failed: boom", failing), kLog));
    EXPECT_TRUE(capture.contains(fmt::format("job {} ended without a result", failing), kLog));
}

// ---- The ticker, on the fake clock.

TEST_F(JobThreadTest, FirstTickComesAHundredMillisecondsAfterTheFirstRegistration) {
    add_job("job", std::nullopt);
    // Read after registering, which redraws by itself, so that only ticks are counted from here.
    const auto after_registration = host().jobs->redraws;
    EXPECT_TRUE(host().jobs->ticker_running);
    t.advance(99ms);
    EXPECT_EQ(host().jobs->redraws, after_registration);
    t.advance(1ms);
    EXPECT_EQ(host().jobs->redraws, after_registration + 1);
}

TEST_F(JobThreadTest, SpeedStartsFromRegistrationAndFollowsLaterSamplesSmoothly) {
    // Holding the lookup keeps the job waiting while the clock moves on.
    with([](TestJobWindow& h) { h.hold_lookups = true; });
    add_job("job", std::vector<fsys::path>{"/d1/a"});
    const auto registered = host().jobs->redraws;
    t.advance(1000ms);  // waiting alone keeps the ticker without redrawing
    EXPECT_EQ(host().jobs->redraws, registered);
    answer_lookup(0);
    ASSERT_EQ(running_ids().size(), 1u);
    // Starting the job does not set a speed; the first tick after it does.
    EXPECT_FALSE(host().jobs->lists.running[0].speed.has_value());

    // The first sample reaches back to registration, so the second spent waiting counts: 1.0 s and
    // 0.1 s make the 1.1 s below.
    counters_of(0).done = 1100;
    t.advance(100ms);
    ASSERT_TRUE(host().jobs->lists.running[0].speed.has_value());
    EXPECT_NEAR(*host().jobs->lists.running[0].speed, 1000.0, 1e-6);  // 1100 bytes over 1.1 s

    // The share a 0.1 s sample gets in a smoothed speed with a time constant of 3 s, about 3.3
    // percent.
    const double weight = 1 - std::exp(-0.1 / 3);
    EXPECT_NEAR(weight, 0.0328, 1e-4);
    // 200 bytes more in 0.1 s. The speed moves from 1000 towards 2000 by the weight, to about
    // 1032.8.
    counters_of(0).done = 1300;  // 2000 bytes per second in this sample
    t.advance(100ms);
    EXPECT_NEAR(*host().jobs->lists.running[0].speed, 1000.0 + 1000.0 * weight, 1e-6);

    const double before = *host().jobs->lists.running[0].speed;
    // The sample counts as zero speed, not a negative one, so the speed only decays, from about
    // 1032.8 to about 998.9.
    counters_of(0).done = 900;  // a falling counter is no progress
    t.advance(100ms);
    EXPECT_NEAR(*host().jobs->lists.running[0].speed, before * (1 - weight), 1e-6);
    // The lower count becomes the new base, so later growth is measured from 900 and not from
    // 1300.
    EXPECT_EQ(host().jobs->lists.running[0].sample_done, 900u);
}

TEST_F(JobThreadTest, OutcomeRowsLeaveAtFourSecondsUnlessTheirProblemsAreOnShow) {
    const auto start = t.now();
    struct Case {
        std::chrono::milliseconds age;
        bool problems;
        bool list_open;
        bool stays;
    };
    // A row stays while it is younger than 4 s, or at any age if it has problems and the list is
    // open. Either condition alone does not keep it.
    const Case cases[] = {
        {3900ms, false, false, true}, {4000ms, false, false, false}, {4000ms, true, true, true},
        {60000ms, true, true, true},  {4000ms, true, false, false},  {4000ms, false, true, false},
    };
    for (const Case& c : cases) {
        with([&](TestJobWindow& h) {
            // The cases share one window, so each starts without the row of the one before.
            h.jobs->lists.outcomes.clear();
            h.jobs->jobs_list_open = c.list_open;
            JobOutcome row{"row", {}, start, 1};
            if (c.problems) row.problems.push_back({"/x", "failed"});
            h.jobs->lists.outcomes.push_back(row);
            // The tick is called with a made-up time; the fake clock itself stands still, and each
            // age is counted from the same start.
            job_tick(h, start + c.age);
        });
        EXPECT_EQ(host().jobs->lists.outcomes.size(), c.stays ? 1u : 0u) << c.age.count() << " " << c.problems;
    }
}

TEST_F(JobThreadTest, TheTickThatDropsTheLastRowStopsTheTickerAndClosesTheList) {
    const auto id = add_job("job", std::nullopt);
    finish(id);
    ASSERT_EQ(host().jobs->lists.outcomes.size(), 1u);
    // The row has no problems, so the open list does not keep it past 4 s.
    with([](TestJobWindow& h) { h.jobs->jobs_list_open = true; });
    t.advance(3900ms);
    EXPECT_TRUE(host().jobs->ticker_running);
    const auto redraws = host().jobs->redraws;
    // 3900 ms and 100 ms reach the 4 s limit exactly, and this one tick drops the row, stops the
    // ticker and closes the list with a single redraw.
    t.advance(100ms);
    EXPECT_TRUE(host().jobs->lists.outcomes.empty());
    EXPECT_FALSE(host().jobs->ticker_running);
    EXPECT_FALSE(host().jobs->jobs_list_open);
    EXPECT_EQ(host().jobs->redraws, redraws + 1);
    // Ten more periods without a redraw show that the ticker has really stopped.
    t.advance(1000ms);
    EXPECT_EQ(host().jobs->redraws, redraws + 1);

    // A new registration starts the ticker again, with its first tick a full 100 ms later.
    add_job("next", std::nullopt);
    EXPECT_TRUE(host().jobs->ticker_running);
    const auto registered = host().jobs->redraws;
    t.advance(100ms);
    EXPECT_EQ(host().jobs->redraws, registered + 1);
}

}  // namespace
}  // namespace quillon::app::files::testing
