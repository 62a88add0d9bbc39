/*
 * Checks what the jobs panel says and what its buttons do. The text tests build job entries by
 * hand and need no window, so each progress kind can be given exact numbers. The panel tests draw
 * real rows in the fixture's window, find them by name and job id, click them, and compare the
 * board's lists and redraw counts. The workers stay at their gates meanwhile, so running jobs keep
 * their drives until a test lets them go.
 */
#include "job_test_host.h"

namespace quillon::app::files::testing {
namespace {

using namespace std::chrono_literals;

// An entry that counts amounts and keeps its default control, which the tests below only stop.
JobEntry amounts(std::uint64_t done, std::uint64_t total, std::optional<double> speed) {
    JobEntry entry;
    entry.progress = ProgressSource::own_amounts();
    entry.progress.counters()->done = done;
    entry.progress.counters()->total = total;
    entry.speed = speed;
    return entry;
}

// Starts from amounts to take over the speed, then swaps the progress source. The swap brings new
// counters, so the numbers have to be written again.
JobEntry items(std::uint64_t done, std::uint64_t total, std::optional<double> speed) {
    JobEntry entry = amounts(done, total, speed);
    entry.progress = ProgressSource::own_items();
    entry.progress.counters()->done = done;
    entry.progress.counters()->total = total;
    return entry;
}

// Progress with both bytes and items, under a run control, which is what lets the entry be paused
// as well as stopped.
JobEntry shared(std::uint64_t done_bytes, std::uint64_t total_bytes, std::uint64_t done_items,
                std::uint64_t total_items, std::optional<double> speed) {
    JobEntry entry;
    entry.control = JobEntryControl::run_control();
    entry.progress = ProgressSource::shared();
    fs::JobProgress& p = *entry.progress.progress();
    p.done_bytes = done_bytes;
    p.total_bytes = total_bytes;
    p.done_items = done_items;
    p.total_items = total_items;
    entry.speed = speed;
    return entry;
}

TEST(JobRowTextTest, StatusLines) {
    struct Case {
        const char* what;
        JobEntry entry;
        std::string line;
    };
    // Time left is the rest divided by the speed, rounded up: 2048 - 512 = 1536 bytes at 100 per
    // second is 15.36 s, shown as 16 s. The shared case has 2000 bytes left at 2 per second, 1000
    // s or 16.7 min, shown as 17 min. Sizes below 1024 stay in bytes, and 3000 / 1024 gives 2.9
    // KiB. A shared job of one item leaves its item count out.
    const Case cases[] = {
        {"nothing measured yet", amounts(0, 0, 50.0), "Measuring…"},
        {"amounts, speed and time", amounts(512, 2048, 100.0), "512 B of 2.0 KiB · 100 B/s · about 16 s left"},
        {"exactly 1 per second", amounts(0, 10, 1.0), "0 B of 10 B · 1 B/s"},
        {"below 1 per second", amounts(0, 10, 0.5), "0 B of 10 B"},
        {"done beyond total", amounts(30, 10, 5.0), "30 B of 10 B · 5 B/s · about 1 s left"},
        {"one item", items(0, 1, 3.0), "0 of 1 item"},
        {"items never show a speed", items(1200, 5000, 3.0), "1200 of 5000 items"},
        {"one shared item", shared(1000, 3000, 0, 1, std::nullopt), "1000 B of 2.9 KiB"},
        {"shared items", shared(1000, 3000, 1, 3, 2.0), "1000 B of 2.9 KiB · 1 of 3 items · 2 B/s · about 17 min left"},
        {"shared items without separators", shared(10, 20, 1000, 1500, std::nullopt),
         "10 B of 20 B · 1000 of 1500 items"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::jobs::running_status_text(catalog(), c.entry), c.line) << c.what;

    // Stopping replaces the whole line, even though amounts and a speed are known.
    JobEntry stopping = amounts(1, 2, 5.0);
    stopping.control.stop();
    EXPECT_EQ(ui::jobs::running_status_text(catalog(), stopping), "Stopping…");
    JobEntry paused = shared(1, 2, 0, 1, 5.0);
    paused.control.toggle_pause();
    EXPECT_EQ(ui::jobs::running_status_text(catalog(), paused), "Paused");
    // Stopping also wins over a pause that is still set.
    paused.control.stop();
    EXPECT_EQ(ui::jobs::running_status_text(catalog(), paused), "Stopping…");
}

TEST(JobRowTextTest, TimeLeft) {
    struct Case {
        std::uint64_t remaining;
        double speed;
        std::optional<std::string> text;
    };
    // Times are rounded up, and the unit is chosen before rounding: 89.5 s is still below 90 and
    // reads 90 s, while 90 s is already 1.5 min and reads 2 min. 3,601 s is just over 60 min and
    // so reads 61.
    const Case cases[] = {
        {179, 2.0, "about 90 s left"},     // 89.5 s
        {180, 2.0, "about 2 min left"},    // 90 s
        {2, 10.0, "about 1 s left"},       // 0.2 s
        {7202, 2.0, "about 61 min left"},  // 3,601 s
        {0, 2.0, "about 1 s left"},        // nothing left still says a second
        {100, 1.0, std::nullopt},          // a speed of exactly 1 gives no time
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::jobs::time_left_text(catalog(), amounts(0, c.remaining, c.speed)), c.text) << c.remaining;
    // Without a measured speed there is no time to give.
    EXPECT_EQ(ui::jobs::time_left_text(catalog(), amounts(0, 100, std::nullopt)), std::nullopt);
}

TEST(JobRowTextTest, WaitingPlaceHasGroupSeparators) {
    JobLists lists;
    // Ids match places here, so the job with id 1234 stands at place 1,234.
    for (std::uint64_t id = 1; id <= 1234; ++id) lists.queue.push_back({{"vol:1"}, id});
    JobEntry entry;
    entry.id = 1234;
    EXPECT_EQ(ui::jobs::waiting_status_text(catalog(), lists, entry), "Waiting for the drive · place 1,234 in line");
    // An id that is not in the queue has no place, so the line names none.
    entry.id = 5000;
    EXPECT_EQ(ui::jobs::waiting_status_text(catalog(), lists, entry), "Waiting…");
}

// Two drives, so that two jobs can run at the same time while others queue on one of them.
class JobsPanelTest : public JobsFixture {
protected:
    void SetUp() override {
        JobsFixture::SetUp();
        with([](TestJobWindow& h) {
            h.devices["/d1"] = 1;
            h.devices["/d2"] = 2;
        });
    }
    std::string caption(std::string_view name, std::uint64_t id) {
        const uikit::FoundElement* element = find(name, id);
        // A missing element gives a readable text, so a comparison fails with a message instead of
        // reading through null.
        return element ? element->accessible_name : std::string("(none)");
    }
};

TEST_F(JobsPanelTest, RunningRowsShowTheirButtonsAndBar) {
    const auto plain = add_job("plain", std::vector<fsys::path>{"/d1/a"});
    const auto transfer = add_job("transfer", std::vector<fsys::path>{"/d2/a"}, JobKind::transfer);
    // An extract job can only be stopped; the transfer beside it can also be paused.
    EXPECT_EQ(find("job-pause", plain), nullptr);
    EXPECT_EQ(caption("job-stop", plain), "Stop");
    EXPECT_EQ(caption("job-pause", transfer), "Pause");
    EXPECT_TRUE(find("job-stop", plain)->focus.has_value());  // a keyboard focus stop

    // Measuring: an empty bar. Done beyond total: exactly full.
    EXPECT_EQ(find("job-bar-fill", plain)->bounds.size.width, 0);
    // Written straight into the counters; the next find draws a new frame and picks them up. 25 of
    // 10 would be two and a half bars, but the fill ends at the full width.
    host().jobs->lists.running[0].progress.counters()->total = 10;
    host().jobs->lists.running[0].progress.counters()->done = 25;
    const auto bar = find("job-bar", plain)->bounds;
    EXPECT_GT(bar.size.width, 0);
    EXPECT_EQ(find("job-bar-fill", plain)->bounds.size.width, bar.size.width);

    click("job-stop", plain);
    EXPECT_TRUE(host().jobs->lists.running[0].control.is_stopping());
    // Stop only sets a flag. The worker is still at its gate, so the job stays in the running list
    // until it ends.
    EXPECT_EQ(running_ids(), (std::vector{plain, transfer}));
}

TEST_F(JobsPanelTest, PauseTwicePausesAndResumesATransferWhoseWorkerWakes) {
    auto gate = std::make_shared<Gate>();
    // Added by hand so that teardown opens it if the test ends early.
    gates.push_back(gate);
    auto paused_seen = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t id = 0;
    int completions = 0;
    with([&](TestJobWindow& h) {
        JobEntry entry = new_job_entry(h, JobKind::transfer, "copying");
        id = entry.id;
        // Taken before the entry is moved away; through it the worker sees the pause that the
        // button sets.
        auto control = entry.control.run();
        register_job(h, std::move(entry), std::nullopt, [&, id, gate, control, paused_seen](JobHost& host) {
            spawn_job_thread<bool>(
                host, id,
                [gate, control, paused_seen] {
                    // Holds the worker back until the pause is set, so it is sure to find itself
                    // paused.
                    gate->wait();
                    *paused_seen = control->paused.load();
                    return fs::wait_while_paused(*control);
                },
                [&](JobHost& w, std::uint64_t job, bool went_on) {
                    // True tells that the worker went on after the pause.
                    EXPECT_TRUE(went_on);
                    ++completions;
                    finish_job(w, job);
                });
        });
    });
    click("job-pause", id);
    EXPECT_EQ(caption("job-pause", id), "Resume");
    EXPECT_TRUE(host().jobs->lists.running[0].control.is_paused());
    gate->open();
    ASSERT_TRUE(eventually([&] { return paused_seen->load(); }));
    // Real time in which a worker that ignored the pause would return; the pump after it would
    // then run the completion.
    std::this_thread::sleep_for(20ms);
    t.run_until_parked();
    EXPECT_EQ(completions, 0);  // the worker waits while paused

    // The same button now resumes, which has to wake the waiting worker.
    click("job-pause", id);
    ASSERT_TRUE(eventually([&] {
        t.run_until_parked();
        return completions == 1;
    }));
    EXPECT_TRUE(running_ids().empty());
}

TEST_F(JobsPanelTest, PauseOfAStopFlagJobOnlyRedraws) {
    const auto id = add_job("plain", std::vector<fsys::path>{"/d1/a"});
    const auto before = host().jobs->redraws;
    with([&](TestJobWindow& h) { toggle_job_pause(h, id); });
    // The request is still counted as a redraw, although this job has nothing to pause. It must
    // not be taken for a stop either.
    EXPECT_EQ(host().jobs->redraws, before + 1);
    EXPECT_FALSE(host().jobs->lists.running[0].control.is_stopping());
}

TEST_F(JobsPanelTest, WaitingRowsOfferWhatTheirPlaceAllows) {
    const auto holder = add_job("holder", std::vector<fsys::path>{"/d1/a"});
    const auto only = add_job("only", std::vector<fsys::path>{"/d1/b"});
    // The only waiting job is both first and last, so it can be started or removed but not moved.
    EXPECT_NE(find("job-start", only), nullptr);
    EXPECT_NE(find("job-remove", only), nullptr);
    EXPECT_EQ(find("job-up", only), nullptr);
    EXPECT_EQ(find("job-down", only), nullptr);

    // With two waiting jobs, the first can only go down and the last can only go up.
    const auto last = add_job("last", std::vector<fsys::path>{"/d1/c"});
    EXPECT_EQ(find("job-up", only), nullptr);
    EXPECT_EQ(caption("job-down", only), "Move Down");
    EXPECT_EQ(caption("job-up", last), "Move Up");
    EXPECT_EQ(find("job-down", last), nullptr);

    click("job-down", only);
    EXPECT_EQ(queue_ids(), (std::vector{last, only}));
    click("job-remove", last);
    EXPECT_EQ(queue_ids(), (std::vector{only}));
    EXPECT_EQ(find("job-waiting", last), nullptr);
    // Starting now does not wait for the drive: the job runs beside the holder, which is still on
    // the same one.
    click("job-start", only);
    EXPECT_EQ(running_ids(), (std::vector{holder, only}));
}

TEST_F(JobsPanelTest, TheFirstWaitingJobMovedUpOrTheLastMovedDownStays) {
    add_job("holder", std::vector<fsys::path>{"/d1/a"});
    const auto first = add_job("first", std::vector<fsys::path>{"/d1/b"});
    const auto last = add_job("last", std::vector<fsys::path>{"/d1/c"});
    // Taken after the jobs are registered, so only the two moves are counted.
    const auto redraws = host().jobs->redraws;
    // As a click aimed at a row before it reached the end of the queue.
    with([&](TestJobWindow& h) {
        move_waiting_job(h, first, true);
        move_waiting_job(h, last, false);
    });
    EXPECT_EQ(queue_ids(), (std::vector{first, last}));
    // Each move redraws once even though the order stays as it was.
    EXPECT_EQ(host().jobs->redraws, redraws + 2);
}

TEST_F(JobsPanelTest, AJobStillBeingLookedUpOffersStartNowThatDoesNothingAndRemove) {
    // The lookup stays unanswered, so the job has no place in a drive's queue yet.
    with([](TestJobWindow& h) { h.hold_lookups = true; });
    const auto looking = add_job("looking", std::vector<fsys::path>{"/d1/a"});
    EXPECT_EQ(caption("job-start", looking), "Start Now");
    EXPECT_EQ(caption("job-remove", looking), "Remove");
    EXPECT_EQ(find("job-up", looking), nullptr);
    EXPECT_EQ(find("job-down", looking), nullptr);
    const auto redraws = host().jobs->redraws;
    // Without a known drive the click starts nothing and does not even redraw; the job keeps
    // waiting.
    click("job-start", looking);
    EXPECT_EQ(host().jobs->redraws, redraws);
    EXPECT_TRUE(running_ids().empty());
    EXPECT_EQ(waiting_order_ids(), (std::vector{looking}));
}

TEST_F(JobsPanelTest, ActionsOnAJobThatHasEndedDoNothing) {
    const auto ended = add_job("ended", std::vector<fsys::path>{"/d1/a"});
    const auto waiting = add_job("waiting", std::vector<fsys::path>{"/d1/b"});
    // Frees the drive, so the waiting job is running when the ended job's id is used below.
    finish(ended);
    with([&](TestJobWindow& h) {
        cancel_job(h, ended);
        toggle_job_pause(h, ended);
        move_waiting_job(h, ended, true);
        // Reports that no job was started.
        EXPECT_FALSE(start_waiting_job_now(h, ended));
    });
    EXPECT_EQ(running_ids(), (std::vector{waiting}));
    // The one job still running must not have caught the cancel meant for the ended one.
    EXPECT_FALSE(host().jobs->lists.running[0].control.is_stopping());
}

}  // namespace
}  // namespace quillon::app::files::testing
