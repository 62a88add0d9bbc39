// The jobs list over a main window on the test platform: its place, its rows of running,
// waiting and finished jobs, the problems of a finished job and their copy, opening and
// closing by the chip, a press outside and the ticker, and scrolling when it is full.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/ui/jobs/jobs_list.h"
#include "app/window/modal.h"
#include "overlay_window.h"
#include "recording_text.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;
namespace jobs = ui::jobs;

// Covers the list from its plain functions, which place the panel and write the problem lines, up
// to the panel drawn over a window. The window tests fill the job lists directly instead of
// running real file work, then press, click and scroll, and compare both the drawn elements and
// the window's state. Element ids join a name with the job's id, so a row can be found wherever it
// is drawn. Outcomes are stored oldest first and drawn newest first.
files::JobOutcome outcome(std::uint64_t id, std::string label, std::vector<files::Problem> problems = {}) {
    return {std::move(label), std::move(problems), {}, id};
}

// Counts from 1, so the texts are "item1: reason1", "item2: reason2" and so on; a count of 0 gives
// no problems.
std::vector<files::Problem> problems(std::size_t count) {
    std::vector<files::Problem> out;
    for (std::size_t i = 1; i <= count; ++i) out.push_back({"item" + std::to_string(i), "reason" + std::to_string(i)});
    return out;
}

TEST(JobsListPlace, SixteenAndNinetySixFromTheCornerUntilTheWindowIsTooSmall) {
    struct Case {
        Size<float> area;
        jobs::JobsListPlace place;
    };
    // A place is the distance from the right, the distance from the bottom, the width and the
    // height. At a height of 500 the bottom distance is 500 - 420 - 8 = 72; at 400 it stays at 8
    // and the height shrinks to 400 - 16 = 384. A width of 390 leaves 390 - 16 = 374, and 396 is
    // the narrowest that keeps the full 380. An empty window gives a size of 0 and not a negative
    // one.
    const Case cases[] = {
        {{1100, 720}, {16, 96, 380, 420}},
        // Too short for 96 px under a full panel: it moves down, 8 px from the top at most.
        {{1100, 500}, {16, 72, 380, 420}},
        // Too short for the panel itself: 8 px from both edges, and shorter.
        {{1100, 400}, {16, 8, 380, 384}},
        // Too narrow: 8 px from both sides.
        {{390, 720}, {8, 96, 374, 420}},
        {{396, 720}, {8, 96, 380, 420}},
        {{0, 0}, {8, 8, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jobs::place_jobs_list(c.area), c.place) << c.area.width << "x" << c.area.height;
}

TEST(JobDetails, ProblemsAsLinesWithoutALineFeedAfterTheLast) {
    EXPECT_EQ(jobs::job_details_text(outcome(1, "Copy", problems(2))), "item1: reason1\nitem2: reason2");
    EXPECT_EQ(jobs::job_details_text(outcome(1, "Copy", problems(1))), "item1: reason1");
    EXPECT_EQ(jobs::job_details_text(outcome(1, "Copy")), "");
}

// The fixture and the app share one text recorder, which lets a test ask whether a line was drawn.
class JobsList : public OverlayWindow {
protected:
    // The recorder is set before the test body starts the window, so the first frame already goes
    // through it.
    void SetUp() override {
        OverlayWindow::SetUp();
        t.app().set_text_system(text);
    }

    // Replaces all finished jobs and opens the list in one update, so no frame shows the one
    // without the other.
    void with_open_list(std::vector<files::JobOutcome> outcomes) {
        act([&](QuillonWindow& win, Window&, WindowCx&) {
            win.jobs->lists.outcomes = std::move(outcomes);
            win.jobs->jobs_list_open = true;
        });
    }
    bool drawn(const std::string& line) { return text->family_of.contains(line); }

    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
};

TEST_F(JobsList, AFinishedJobShowsItsProblemsOnlyWhenItHasSome) {
    ASSERT_TRUE(start());
    // Job 42 is stored last and is therefore the newest, which is why it must be drawn above job
    // 41.
    with_open_list({outcome(41, "Copied 2 items"), outcome(42, "Moved 5 items", problems(3))});
    ASSERT_NE(find("jobs-list"), nullptr);
    EXPECT_TRUE(drawn("Jobs"));

    // Without problems: the label alone.
    EXPECT_NE(find(ElementId("job-finished", 41)), nullptr);
    EXPECT_EQ(find(ElementId("job-problem-dot", 41)), nullptr);
    EXPECT_EQ(find(ElementId("job-problems", 41)), nullptr);
    EXPECT_EQ(find(ElementId("job-copy", 41)), nullptr);

    // With three: the dot and two buttons, each a focus stop; the newest block first.
    EXPECT_NE(find(ElementId("job-problem-dot", 42)), nullptr);
    const FoundElement& show = found(ElementId("job-problems", 42));
    EXPECT_EQ(show.accessible_name, "Show 3 problems");
    EXPECT_EQ(show.role, Role::Button);
    EXPECT_TRUE(show.focus.has_value());
    EXPECT_TRUE(found(ElementId("job-copy", 42)).focus.has_value());
    EXPECT_EQ(found(ElementId("job-copy", 42)).accessible_name, "Copy details");
    EXPECT_LT(found(ElementId("job-finished", 42)).bounds.origin.y,
              found(ElementId("job-finished", 41)).bounds.origin.y);
    EXPECT_FALSE(drawn("item1"));

    click(middle(show.bounds));
    // Which jobs are unfolded is kept by job id, so the state belongs to the job and not to its
    // place in the list.
    EXPECT_TRUE(w().files->jobs_list.expanded_problems.contains(42));
    EXPECT_EQ(found(ElementId("job-problems", 42)).accessible_name, "Hide problems");
    for (const char* line : {"item1", "reason1", "item2", "reason2", "item3", "reason3"})
        EXPECT_TRUE(drawn(line)) << line;
    // The list stays open: the press was inside it.
    EXPECT_TRUE(w().jobs->jobs_list_open);

    click(middle(found(ElementId("job-problems", 42)).bounds));
    EXPECT_FALSE(w().files->jobs_list.expanded_problems.contains(42));
    EXPECT_EQ(found(ElementId("job-problems", 42)).accessible_name, "Show 3 problems");
}

TEST_F(JobsList, CopyDetailsPutsTheProblemsOnTheClipboardAsPlainLines) {
    ASSERT_TRUE(start());
    with_open_list({outcome(42, "Moved 2 items", problems(2))});
    // Copying the details leaves the status message alone, so the text from before the click is
    // kept for comparison.
    const std::string before = w().echo();
    click(middle(found(ElementId("job-copy", 42)).bounds));
    EXPECT_EQ(clipboard(t.app()).read_text(), "item1: reason1\nitem2: reason2");
    EXPECT_EQ(w().echo(), before);
    EXPECT_TRUE(w().jobs->jobs_list_open);
}

TEST_F(JobsList, WaitingRowsKnowTheirEndsOfTheQueue) {
    ASSERT_TRUE(start());
    std::vector<std::uint64_t> ids;
    // Builds a waiting line of the given length. Each job needs an entry in the queue and one
    // among the waiting jobs under the same id, so both are cleared and filled together.
    auto queue = [&](std::size_t count) {
        act([&](QuillonWindow& win, Window&, WindowCx&) {
            win.jobs->lists.waiting.clear();
            win.jobs->lists.queue.clear();
            ids.clear();
            for (std::size_t i = 0; i < count; ++i) {
                files::JobEntry entry =
                    files::new_job_entry(win, files::JobKind::transfer, "Copy " + std::to_string(i));
                ids.push_back(entry.id);
                // The id is read here, before the entry is moved away on the next line.
                win.jobs->lists.queue.push_back({{"vol:1"}, entry.id});
                win.jobs->lists.waiting.push_back(std::move(entry));
            }
            win.jobs->jobs_list_open = true;
        });
    };
    // A single job is both first and last, so it can be started but moved neither up nor down.
    queue(1);
    EXPECT_NE(find(ElementId("job-start", ids[0])), nullptr);
    EXPECT_EQ(find(ElementId("job-up", ids[0])), nullptr);
    EXPECT_EQ(find(ElementId("job-down", ids[0])), nullptr);

    // The first of two can only move down and the second only up.
    queue(2);
    EXPECT_EQ(find(ElementId("job-up", ids[0])), nullptr);
    EXPECT_NE(find(ElementId("job-down", ids[0])), nullptr);
    EXPECT_NE(find(ElementId("job-up", ids[1])), nullptr);
    EXPECT_EQ(find(ElementId("job-down", ids[1])), nullptr);

    // Start Now runs the second at once, beside the first, which keeps waiting.
    click(middle(found(ElementId("job-start", ids[1])).bounds));
    // Exactly one job runs, and it is the one clicked: starting it takes it out of turn without
    // starting the first one too.
    ASSERT_EQ(w().jobs->lists.running.size(), 1u);
    EXPECT_EQ(w().jobs->lists.running[0].id, ids[1]);
    EXPECT_NE(find(ElementId("job-running", ids[1])), nullptr);
    EXPECT_NE(find(ElementId("job-waiting", ids[0])), nullptr);
    EXPECT_TRUE(w().jobs->jobs_list_open);
}

TEST_F(JobsList, ThePressThatClosesTheListKeepsTheChipsClickFromOpeningItAgain) {
    ASSERT_TRUE(start());
    with_open_list({outcome(1, "Copied")});
    const Bounds<float> panel = found("jobs-list").bounds;
    // The chip sits under the list, in the status bar's right end.
    const Point<float> chip{panel.origin.x + panel.size.width - 20, 708};
    ASSERT_FALSE(panel.contains(chip));

    // The press closes the list before the chip's click arrives on the release. Without a mark,
    // that click would find the list closed and open it again.
    press(chip);
    EXPECT_FALSE(w().jobs->jobs_list_open);
    EXPECT_TRUE(w().files->jobs_list.just_closed);
    EXPECT_EQ(find("jobs-list"), nullptr);
    // The chip's click on the release only takes the mark away.
    act([](QuillonWindow& win, Window&, WindowCx&) { jobs::toggle_jobs_list(win); });
    EXPECT_FALSE(w().jobs->jobs_list_open);
    EXPECT_FALSE(w().files->jobs_list.just_closed);
    // The mark was used up by the toggle, and the release must not set it again, or the next click
    // on the chip would be lost.
    release(chip);
    EXPECT_FALSE(w().files->jobs_list.just_closed);

    // With no mark left, the same toggle now opens the list.
    act([](QuillonWindow& win, Window&, WindowCx&) { jobs::toggle_jobs_list(win); });
    EXPECT_TRUE(w().jobs->jobs_list_open);
    EXPECT_NE(find("jobs-list"), nullptr);

    // A press outside a closed list changes nothing.
    act([](QuillonWindow& win, Window&, WindowCx&) { win.jobs->jobs_list_open = false; });
    // A mark left by this press would swallow the next click on the chip, although there was no
    // list to close.
    press(chip);
    EXPECT_FALSE(w().files->jobs_list.just_closed);
}

TEST_F(JobsList, TheTickerClosesTheListOnceNothingIsLeftAndANewJobLeavesItClosed) {
    ASSERT_TRUE(start());
    act([&](QuillonWindow& win, Window&, WindowCx&) {
        files::JobOutcome done = outcome(1, "Copied");
        // The finish time is set back on the window's own job clock, so the job is old enough to
        // be dropped at once and the test need not wait.
        done.finished = win.job_clock() - 5s;
        win.jobs->lists.outcomes = {done};
        win.jobs->jobs_list_open = true;
    });
    ASSERT_NE(find("jobs-list"), nullptr);
    // One tick does both: it drops the old outcome and, as nothing else is listed, closes the
    // list.
    act([](QuillonWindow& win, Window&, WindowCx&) { (void)files::job_tick(win, win.job_clock()); });
    EXPECT_TRUE(w().jobs->lists.outcomes.empty());
    EXPECT_FALSE(w().jobs->jobs_list_open);
    EXPECT_EQ(find("jobs-list"), nullptr);

    // A job that starts later must not bring the list back by itself, since the user did not ask
    // for it.
    act([](QuillonWindow& win, Window&, WindowCx&) {
        win.jobs->lists.running.push_back(files::new_job_entry(win, files::JobKind::checksum, "Checksum"));
    });
    EXPECT_EQ(find("jobs-list"), nullptr);
}

TEST_F(JobsList, MoreRowsThanFitStopAt420PxAndScroll) {
    ASSERT_TRUE(start());
    std::vector<files::JobOutcome> many;
    // Ids rise with age reversed: job 1 is the oldest and ends up at the bottom, job 40 at the
    // top.
    for (std::uint64_t id = 1; id <= 40; ++id) many.push_back(outcome(id, "Job " + std::to_string(id)));
    with_open_list(std::move(many));
    const Bounds<float> panel = found("jobs-list").bounds;
    EXPECT_EQ(panel.size.height, 420);
    EXPECT_EQ(panel.size.width, 380);
    EXPECT_EQ(panel.origin.x + panel.size.width, 1100 - 16);
    EXPECT_EQ(panel.origin.y + panel.size.height, 720 - 96);
    EXPECT_GT(w().files->jobs_list.scroll.max_offset(), 0);

    // The newest row is at the top; the wheel brings the oldest into view.
    const float oldest_before = found(ElementId("job-finished", 1)).bounds.origin.y;
    // The row is found although it lies below the panel: rows out of view are still laid out.
    EXPECT_GT(oldest_before, panel.origin.y + panel.size.height);
    // Far more than the list can scroll, so the offset has to stop at its largest value.
    input(ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {0, -10000}}, middle(panel), {}});
    EXPECT_EQ(w().files->jobs_list.scroll.offset(), w().files->jobs_list.scroll.max_offset());
    const Bounds<float> oldest = found(ElementId("job-finished", 1)).bounds;
    EXPECT_LE(oldest.origin.y + oldest.size.height, panel.origin.y + panel.size.height);
    // Only the rows move; the panel keeps its place and size.
    EXPECT_EQ(found("jobs-list").bounds, panel);

    // A few rows fit without scrolling.
    with_open_list({outcome(1, "Copied")});
    EXPECT_LT(found("jobs-list").bounds.size.height, 420);
    // The shorter list must also reset the scroll range left by the forty rows.
    EXPECT_EQ(w().files->jobs_list.scroll.max_offset(), 0);
}

}  // namespace
}  // namespace quillon::app::testing
