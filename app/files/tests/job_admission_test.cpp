/*
 * Tests when a file job may start. The drives under a job's paths are looked up first, and the
 * answers are admitted in the order the jobs were added. A job then runs, or queues while a
 * running job or one queued ahead of it has a claim on one of its drives; `finish` ends a job and
 * lets the next ones start. The job tests use a table of invented devices, apart from one on real
 * files, and some hold the lookups back to answer them out of order. The last tests check how
 * paths become drive keys.
 */
#include <sys/stat.h>

#include <fstream>

#include "job_test_host.h"

namespace quillon::app::files::testing {
namespace {

// Drives 1, 2 and 3 under /d1, /d2 and /d3.
class JobAdmissionTest : public JobsFixture {
protected:
    void SetUp() override {
        JobsFixture::SetUp();
        with([](TestJobWindow& h) {
            // /d1 to /d10 get the devices 1 to 10, so a path's first folder decides which jobs
            // share a drive.
            for (int d = 1; d <= 10; ++d) h.devices["/d" + std::to_string(d)] = static_cast<dev_t>(d);
        });
    }
    // Lookups asked for after this wait for `answer_lookup`, whose index counts the held ones from
    // 0. Jobs added before it are already admitted.
    void hold_lookups() {
        with([](TestJobWindow& h) { h.hold_lookups = true; });
    }
    static std::vector<fsys::path> on(std::initializer_list<const char*> paths) { return {paths.begin(), paths.end()}; }
};

// Drive 2 is free, but C must not take it ahead of B, or a row of small jobs could keep B waiting
// without end.
TEST_F(JobAdmissionTest, JobWaitsBehindAnEarlierWaitingJobThatSharesADrive) {
    const auto a = add_job("A", on({"/d1/src"}));
    const auto b = add_job("B", on({"/d1/x", "/d2/y"}));
    const auto c = add_job("C", on({"/d2/z"}));
    EXPECT_EQ(running_ids(), (std::vector{a}));
    EXPECT_EQ(queue_ids(), (std::vector{b, c}));
    // Places in the queue count from 1.
    EXPECT_EQ(queue_place(host().jobs->lists, b), 1u);

    // A ends: B takes both drives, C keeps waiting for drive 2.
    finish(a);
    EXPECT_EQ(running_ids(), (std::vector{b}));
    EXPECT_EQ(queue_ids(), (std::vector{c}));
    finish(b);
    EXPECT_EQ(running_ids(), (std::vector{c}));
}

TEST_F(JobAdmissionTest, JobOnAnotherDriveStartsBetweenTwoOnOne) {
    const auto first = add_job("first", on({"/d1/a", "/d1/dest"}));
    const auto other = add_job("other", on({"/d2/a"}));
    const auto second = add_job("second", on({"/d1/b"}));
    EXPECT_EQ(running_ids(), (std::vector{first, other}));
    EXPECT_EQ(queue_ids(), (std::vector{second}));
    // Paths on no known drive give no keys: such a job never waits.
    const auto nowhere = add_job("nowhere", on({"relative/name"}));
    EXPECT_EQ(running_ids(), (std::vector{first, other, nowhere}));
    finish(first);
    // Running jobs are listed in the order they started, so `second` comes after `nowhere`
    // although it was added earlier.
    EXPECT_EQ(running_ids(), (std::vector{other, nowhere, second}));
}

// The window's own lookup reads the real files on the background executor.
TEST_F(JobAdmissionTest, RealLookupsQueueTwoJobsOnOneFolder) {
    with([](TestJobWindow& h) { h.real_lookups = true; });
    std::filesystem::create_directories(work() / "src");
    const auto a = add_job("A", std::vector<fsys::path>{work() / "src", work() / "dest-not-made"});
    // Neither `dest-not-made` nor `src/file` exists. Each takes the drive of its nearest existing
    // folder, so the two jobs meet on one drive.
    const auto b = add_job("B", std::vector<fsys::path>{work() / "src" / "file"});
    ASSERT_TRUE(eventually([&] {
        t.run_until_parked();
        return host().jobs->pending.empty();
    }));
    EXPECT_EQ(running_ids(), (std::vector{a}));
    EXPECT_EQ(queue_ids(), (std::vector{b}));
}

TEST_F(JobAdmissionTest, LookupsReturningInReverseOrderAreAdmittedInOneRunFirstFirst) {
    hold_lookups();
    const auto one = add_job("one", on({"/d1/a"}));
    const auto two = add_job("two", on({"/d2/a"}));
    answer_lookup(1);
    EXPECT_TRUE(running_ids().empty());
    // The keys of `two` are known, but it stays pending: admitting it now would let it pass `one`.
    EXPECT_TRUE(host().jobs->pending.at(two).has_value());
    answer_lookup(0);
    EXPECT_EQ(running_ids(), (std::vector{one, two}));
    EXPECT_TRUE(host().jobs->pending.empty());
}

// Cancelling takes the job off the waiting order at once, yet its open lookup still holds its
// place until it is answered.
TEST_F(JobAdmissionTest, CancellingAJobBeingLookedUpHoldsLaterJobsUntilItsKeysArrive) {
    hold_lookups();
    const auto gone = add_job("gone", on({"/d1/a"}));
    const auto later = add_job("later", on({"/d2/a"}));
    with([&](TestJobWindow& h) { cancel_job(h, gone); });
    EXPECT_EQ(waiting_order_ids(), (std::vector{later}));
    answer_lookup(1);
    EXPECT_TRUE(running_ids().empty());
    answer_lookup(0);  // discarded: the job is gone
    EXPECT_EQ(running_ids(), (std::vector{later}));
    EXPECT_TRUE(host().jobs->lists.claims.size() == 1 && host().jobs->lists.claims[0].id == later);
}

TEST_F(JobAdmissionTest, MovesChangeOnlyTheQueueOrderAndStopAtTheEnds) {
    const auto holder = add_job("holder", on({"/d1/a"}));
    const auto a = add_job("A", on({"/d1/b"}));
    const auto b = add_job("B", on({"/d1/c"}));
    const auto c = add_job("C", on({"/d1/d"}));
    // `true` moves a job towards the front. A is already first and C already last, so neither call
    // changes anything.
    with([&](TestJobWindow& h) {
        move_waiting_job(h, a, true);
        move_waiting_job(h, c, false);
    });
    EXPECT_EQ(queue_ids(), (std::vector{a, b, c}));
    with([&](TestJobWindow& h) { move_waiting_job(h, c, true); });
    EXPECT_EQ(queue_ids(), (std::vector{a, c, b}));
    EXPECT_EQ(waiting_order_ids(), (std::vector{a, c, b}));
    // The waiting list keeps its registration order; nothing was started by a move.
    EXPECT_EQ(host().jobs->lists.waiting[1].id, b);
    EXPECT_EQ(running_ids(), (std::vector{holder}));
}

TEST_F(JobAdmissionTest, StartNowRunsBesideTheHolderAndTheJobsBehindKeepWaiting) {
    const auto holder = add_job("holder", on({"/d1/a"}));
    const auto a = add_job("A", on({"/d1/b"}));
    const auto b = add_job("B", on({"/d1/c"}));
    const auto elsewhere = add_job("elsewhere", on({"/d1/x", "/d3/y"}));
    with([&](TestJobWindow& h) { EXPECT_TRUE(start_waiting_job_now(h, b)); });
    EXPECT_EQ(running_ids(), (std::vector{holder, b}));
    EXPECT_EQ(queue_ids(), (std::vector{a, elsewhere}));
    // B was started beside the holder and claims drive 1 too, so the end of one of them doesn't
    // free it.
    finish(holder);  // drive 1 is still B's
    EXPECT_EQ(queue_ids(), (std::vector{a, elsewhere}));
    finish(b);
    // A takes drive 1, and `elsewhere` stays queued because it needs that drive as well as drive
    // 3.
    EXPECT_EQ(running_ids(), (std::vector{a}));
    // A is running by now, so there is no waiting job to start and the call returns false.
    with([&](TestJobWindow& h) { EXPECT_FALSE(start_waiting_job_now(h, a)); });
}

// Stopping drops waiting jobs at once, but a running one is only asked to stop: its row stays
// until `finish` stands in for the end of its worker.
TEST_F(JobAdmissionTest, StopAllEmptiesTheWaitingListAndRunningRowsStopUntilTheirWorkersEnd) {
    const auto run = add_job("run", std::nullopt);
    const auto pausable = add_job("transfer", on({"/d1/a"}), JobKind::transfer);
    const auto queued = add_job("queued", on({"/d1/b"}));
    hold_lookups();
    const auto looking = add_job("looking", on({"/d2/a"}));
    EXPECT_EQ(queue_ids(), (std::vector{queued}));

    with([](TestJobWindow& h) { stop_all_jobs(h); });
    EXPECT_TRUE(host().jobs->lists.waiting.empty());
    EXPECT_TRUE(host().jobs->lists.queue.empty());
    EXPECT_TRUE(host().jobs->lists.start_actions.empty());
    EXPECT_EQ(running_ids(), (std::vector{run, pausable}));
    for (const JobEntry& entry : host().jobs->lists.running)
        EXPECT_EQ(ui::jobs::running_status_text(catalog(), entry), "Stopping…");
    EXPECT_TRUE(host().jobs->lists.running[1].control.run()->stopped);

    answer_lookup(0);  // the looked-up job was dropped: its keys go nowhere
    EXPECT_EQ(find_waiting(host().jobs->lists, looking), nullptr);
    finish(run);
    finish(pausable);
    EXPECT_TRUE(running_ids().empty());
    EXPECT_TRUE(host().jobs->lists.claims.empty());
}

// B and C both have to wait, but only the first wait shows the tip.
TEST_F(JobAdmissionTest, QueuedTipShowsOnlyTheFirstTime) {
    add_job("A", on({"/d1/a"}));
    add_job("B", on({"/d1/b"}));
    add_job("C", on({"/d1/c"}));
    EXPECT_EQ(host().tip_lines, (std::vector<std::string>{"Waiting for the drive. It starts when the drive is free."}));
}

TEST_F(JobAdmissionTest, LogsStartsQueuesAndOutcomesWithTheirProblems) {
    log::ScopedLogCapture capture(log::Level::Debug);
    // Fixes the next id so that the expected lines can name jobs 7 and 8.
    with([](TestJobWindow& h) { h.jobs->next_job_id = 7; });
    const auto seven = add_job("Copying 2 items to Docs", on({"/d1/a"}), JobKind::extract,
                               {{"/d1/a/x", "permission denied"}, {"/d1/a/y", "the disk is full"}});
    add_job("Copying 1 item", on({"/d1/b"}));
    finish(seven);

    std::vector<std::string> lines;
    // Keeps only the records of the jobs' own log target, so that lines from elsewhere can't upset
    // the exact comparison.
    for (const auto& record : capture.records())
        if (record.target == kLog) lines.push_back(record.message);
    const std::vector<std::string> expected = {
        "job 7 started: Copying 2 items to Docs",
        "job 8 queued behind a busy drive",
        "job 7 ended: Copying 2 items to Docs (2 problems)",
        "job 7: Problem { path: \"/d1/a/x\", message: \"permission denied\" }",
        "job 7: Problem { path: \"/d1/a/y\", message: \"the disk is full\" }",
        "job 8 started: Copying 1 item",
    };
    EXPECT_EQ(lines, expected);
    std::size_t warnings = 0;
    for (const auto& record : capture.records())
        if (record.target == kLog && record.level == log::Level::Warn) ++warnings;
    // Each of the two problems is logged as a warning, and no other job line is.
    EXPECT_EQ(warnings, 2u);
    ASSERT_EQ(host().jobs->lists.outcomes.size(), 1u);
    EXPECT_EQ(host().jobs->lists.outcomes[0].problems.size(), 2u);
}

// Keys from real files: a path not made yet takes its nearest existing parent's drive; a
// path with no readable ancestor gives none.
TEST(DriveKeysTest, PathsTakeTheirNearestReadableAncestorsDrive) {
    ::quillon::app::testing::TempDir dir;
    struct stat info {};
    ASSERT_EQ(::lstat(dir.path().c_str(), &info), 0);
    const std::string key = "vol:" + std::to_string(info.st_dev);
    std::ofstream(dir.path() / "file") << "x";
    // Three paths on one device give a single key. The first climbs over three missing names to
    // the temporary folder.
    EXPECT_EQ(drive_keys_for_paths({dir.path() / "new" / "deeper" / "name", dir.path() / "file", dir.path() / "gone/"}),
              (std::vector{key}));
    EXPECT_TRUE(drive_keys_for_paths({""}).empty());
}

TEST(DriveKeysTest, KeysAreSortedWithoutRepeatsByTheDeviceOfEachPath) {
    const std::map<fsys::path, dev_t> table = {{"/", 1}, {"/mnt/b", 20}, {"/mnt/a", 3}};
    const DeviceOf device = [&](const fsys::path& p) -> std::optional<dev_t> {
        auto it = table.find(p);
        return it == table.end() ? std::nullopt : std::optional<dev_t>(it->second);
    };
    // `/mnt/b/x` climbs to `/mnt/b` for 20, both `/mnt/a` paths give 3, and `/home/z` climbs to
    // `/` for 1. Keys are sorted as text, so "vol:20" comes before "vol:3".
    EXPECT_EQ(drive_keys_for_paths({"/mnt/b/x", "/mnt/a/y", "/mnt/a", "/home/z"}, device),
              (std::vector<std::string>{"vol:1", "vol:20", "vol:3"}));
    // A relative path has no root above it, so it doesn't fall back to the drive of `/`.
    EXPECT_TRUE(drive_keys_for_paths({"relative"}, device).empty());
}

}  // namespace
}  // namespace quillon::app::files::testing
