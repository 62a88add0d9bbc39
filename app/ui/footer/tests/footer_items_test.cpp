// The status bar's jobs chip, copy-list pill and breadcrumbs on a main window of the test
// platform, on the fake clock: what the chip tells of real jobs, its clicks and its stop
// button; the pill's count, its clicks, drops and pulse; the crumbs' folding, hover, font
// and clicks; and the chip's label rules on bare job lists.
#include "app/ui/footer/footer_chips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/browse/breadcrumb.h"
#include "app/browse/tabs.h"
#include "app/files/copy_list.h"
#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/files/tests/job_test_host.h"
#include "app/scan/navigation.h"
#include "app/settings/animation.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour_record.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "listing_settled.h"
#include "overlay_window.h"
#include "recording_text.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using files::testing::Gate;
using uikit::ElementId;
using uikit::Point;

constexpr std::string_view kDot = " \u00B7 ";

// With the default amounts, 0 of 0, a job counts as still being measured.
files::JobEntry entry(std::uint64_t id, std::string label, std::uint64_t done = 0, std::uint64_t total = 0) {
    files::JobEntry e;
    e.id = id;
    e.label = std::move(label);
    e.progress.counters()->done = done;
    e.progress.counters()->total = total;
    return e;
}

// ---- The chip's label and amounts, on bare lists.

TEST(JobsChipLook, TellsTheRunningTheWaitingOrTheFinished) {
    const settings::CopyCatalog& catalog = files::testing::catalog();
    EXPECT_FALSE(ui::footer::jobs_chip_look({}, catalog));

    files::JobLists one;
    one.running.push_back(entry(1, "Extracting photos.zip"));
    const auto single = ui::footer::jobs_chip_look(one, catalog);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->label, "Extracting photos.zip");
    // Even at 0 of 0 a running job has a fraction, so the chip shows progress for it; waiting and
    // finished jobs have none.
    EXPECT_TRUE(single->fraction);

    files::JobLists busy;
    for (std::uint64_t id = 1; id <= 3; ++id) busy.running.push_back(entry(id, "Copy"));
    // Ids 10 to 1209 make 1,200 entries, enough to show the thousands separator.
    for (std::uint64_t id = 10; id < 1210; ++id) busy.waiting.push_back(entry(id, "Move"));
    EXPECT_EQ(ui::footer::jobs_chip_look(busy, catalog)->label, "3 jobs" + std::string(kDot) + "1,200 waiting");
    // With a single running job its own label takes the place of the count.
    busy.running.resize(1);
    EXPECT_EQ(ui::footer::jobs_chip_look(busy, catalog)->label, "Copy" + std::string(kDot) + "1,200 waiting");

    // Nothing runs: the first in the drive queue, not in the list, and no amounts.
    files::JobLists waiting;
    waiting.waiting.push_back(entry(7, "Copy to the stick"));
    waiting.waiting.push_back(entry(8, "Move to the card"));
    // The queue names job 8 before job 7, the reverse of the waiting list, so the label tells
    // which of the two orders is followed.
    waiting.queue.push_back({{"vol:2"}, 8});
    waiting.queue.push_back({{"vol:1"}, 7});
    const auto queued = ui::footer::jobs_chip_look(waiting, catalog);
    EXPECT_EQ(queued->label, "Move to the card");
    EXPECT_FALSE(queued->fraction);

    // All finished: the newest row, the dot while any row had problems.
    files::JobLists finished;
    // The older row has the problems and the newer one has none: the label comes from the newer,
    // while the dot answers for every row still listed.
    finished.outcomes.push_back({"Copied 3 items", {{"/a", "denied"}, {"/b", "gone"}}, {}, 1});
    finished.outcomes.push_back({"Moved 1 item", {}, {}, 2});
    const auto done = ui::footer::jobs_chip_look(finished, catalog);
    EXPECT_EQ(done->label, "Moved 1 item");
    EXPECT_TRUE(done->problems);
    EXPECT_FALSE(done->fraction);
    // Once the row with the problems is gone, the dot goes too.
    finished.outcomes.erase(finished.outcomes.begin());
    EXPECT_FALSE(ui::footer::jobs_chip_look(finished, catalog)->problems);
}

TEST(JobsChipLook, SumsTheAmountsOfEveryRunningJob) {
    struct Case {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> amounts;  // done, total
        float fraction;
        std::string percent;
    };
    // The amounts are summed before dividing: 100 of 600 and 325 of 400 make 425 of 1000, or
    // 0.425, where the mean of the two shares would be about 0.49. The percent is rounded for the
    // text alone, so 0.999 reads 100% while the fraction stays below 1, and a zero total gives 0
    // instead of a division.
    const Case cases[] = {
        {{{0, 0}, {0, 0}}, 0, "0%"},                // still measuring
        {{{425, 1000}}, 0.425f, "43%"},             // half away from zero
        {{{100, 600}, {325, 400}}, 0.425f, "43%"},  // summed over the jobs
        {{{1500, 1000}}, 1, "100%"},                // past the total
        {{{5, 0}, {0, 0}}, 0, "0%"},                // done without a total
        {{{1, 3}}, 1.0f / 3, "33%"},                //
        {{{999, 1000}}, 0.999f, "100%"},            //
    };
    for (const Case& c : cases) {
        files::JobLists lists;
        for (auto [done, total] : c.amounts) lists.running.push_back(entry(lists.running.size() + 1, "j", done, total));
        const float fraction = ui::footer::running_jobs_fraction(lists);
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.percent;
        EXPECT_EQ(ui::footer::percent_text(fraction), c.percent);
    }
}

TEST(PillPulse, MovesOnlyWithAnimationsAllowed) {
    // The second argument tells that animations are off; it matters only while the first says that
    // a pulse is on.
    EXPECT_EQ(ui::footer::pill_pulse(false, false), ui::footer::PillPulse::none);
    EXPECT_EQ(ui::footer::pill_pulse(false, true), ui::footer::PillPulse::none);
    EXPECT_EQ(ui::footer::pill_pulse(true, false), ui::footer::PillPulse::animated);
    EXPECT_EQ(ui::footer::pill_pulse(true, true), ui::footer::PillPulse::still);
}

// ---- On a main window.

class FooterItems : public OverlayWindow {
protected:
    // Doesn't open the window. Each test does that itself, so it can first set the animations,
    // make folders or choose a size.
    void SetUp() override {
        OverlayWindow::SetUp();
        t.app().set_text_system(text);
        set_desktop_animations_off(false);
    }
    void TearDown() override {
        // A worker still waiting at its gate could never end, and the wait below would be in vain.
        // Gates a test has opened itself are simply opened again.
        for (auto& gate : gates) gate->open();
        // The workers hold nothing of the window; they end before the world goes.
        files::testing::eventually([&] { return *workers == 0; });
        OverlayWindow::TearDown();
    }

    // Needed after changes that notify nobody, such as writing to a job's counters: without a new
    // frame the elements would still show the old amounts.
    void draw() {
        window().request_frame();
        t.run_until_parked();
    }
    // Moves the fake clock first and draws afterwards, so the frame shows what the timers due
    // within `d` have left.
    void wait(uikit::Duration d) {
        t.advance(d);
        draw();
    }
    bool drawn(const std::string& line) { return text->family_of.contains(line); }
    bool has(const ElementId& id) { return find(id) != nullptr; }
    // The centre is taken once, before the press, so that the release lands on the same point even
    // if the press changes the layout.
    void click_on(const ElementId& id, uikit::Modifiers held = {}) {
        const Point<float> at = middle(found(id).bounds);
        input(uikit::MouseDownEvent{uikit::MouseButton::Left, at, held, 1});
        input(uikit::MouseUpEvent{uikit::MouseButton::Left, at, held, 1});
    }
    // The keyboard's way to click: the key goes to whatever holds the focus, so the focus is moved
    // first.
    void enter_on(const uikit::FocusHandle& focus) {
        window().focus(focus);
        input(uikit::KeyDownEvent{"enter", {}, std::nullopt, false});
    }

    // Registers a job whose worker waits at a gate of its own; with `drive` it first
    // waits for the drive of that path. Answers the job's id.
    std::uint64_t add_job(std::string label, std::optional<std::filesystem::path> drive = std::nullopt) {
        // One gate for each job lets a test end a chosen job while the others go on; the fixture
        // keeps them for TearDown.
        auto gate = std::make_shared<Gate>();
        gates.push_back(gate);
        std::uint64_t id = 0;
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            files::JobEntry job = files::new_job_entry(win, files::JobKind::extract, std::move(label));
            id = job.id;
            std::optional<std::vector<std::filesystem::path>> drives;
            if (drive) drives = std::vector<std::filesystem::path>{*drive};
            // The worker count is copied into the capture as a shared pointer, so the thread needs
            // neither the fixture nor the window to count itself out.
            files::register_job(win, std::move(job), std::move(drives),
                                [id, gate, workers = workers](files::JobHost& host) {
                                    // Counted before the thread is made and taken off at its end,
                                    // so a zero can't be read while a thread is just starting. A
                                    // job still waiting for its drive hasn't come here and isn't
                                    // counted.
                                    ++*workers;
                                    files::spawn_job_thread<files::testing::TestOutcome>(
                                        host, id,
                                        [id, gate, workers] {
                                            // The job stays in the running list for as long as its
                                            // gate is shut, which gives the tests a steady state
                                            // to look at.
                                            gate->wait();
                                            --*workers;
                                            return files::testing::TestOutcome{id, {}};
                                        },
                                        [](files::JobHost& h, std::uint64_t job_id, files::testing::TestOutcome) {
                                            files::finish_job(h, job_id);
                                        });
                                });
        });
        return id;
    }
    // at() throws for an index past the running jobs, which fails the test instead of reading
    // beyond the list.
    const files::JobEntry& running(std::size_t index) { return w().jobs->lists.running.at(index); }

    // Opens the main window on `folder` in a window of `size`, its listing drawn.
    [[nodiscard]] ::testing::AssertionResult start_in(const std::filesystem::path& folder,
                                                      uikit::Size<float> size = {1100, 720}) {
        main_window = open(folder);
        main = *uikit::AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        // A window that already has the wanted size is left alone.
        if (size != window().viewport_size()) t.platform().resize(main_window.id(), size, 1);
        // The listing arrives asynchronously; crumbs and rows are looked up only after it has
        // settled.
        if (!t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "start_in: the wait did not end in 30 s";
        draw();
        draw();  // the crumbs fold for the width their row was given in the frame before
        return ::testing::AssertionSuccess();
    }

    uikit::Bounds<float> bounds(const ElementId& id) { return found(id).bounds; }
    // A point in the pane, well above the status bar, so that no footer item is hovered.
    void move_away() { move({300, 300}); }

    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
    std::vector<std::shared_ptr<Gate>> gates;
    // Shared with each worker's closure, so the counter lives until the last of them has let go of
    // it.
    std::shared_ptr<std::atomic<int>> workers = std::make_shared<std::atomic<int>>(0);
};

// ---- The jobs chip.

TEST_F(FooterItems, TheChipComesWithTheFirstJobAndShowsItsProgress) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(has(ElementId("job-chip")));

    add_job("Extracting photos.zip");
    const files::JobEntry& job = running(0);
    // The counters can be written through the const entry. Nothing is notified of it, which is why
    // a frame is drawn next.
    job.progress.counters()->total = 1000;
    job.progress.counters()->done = 425;
    draw();
    const uikit::FoundElement& chip = found(ElementId("job-chip"));
    EXPECT_EQ(chip.role, uikit::Role::Button);
    EXPECT_EQ(chip.accessible_name, "Extracting photos.zip");
    EXPECT_TRUE(chip.focus.has_value());
    EXPECT_TRUE(drawn("Extracting photos.zip"));
    EXPECT_TRUE(drawn("43%"));
    EXPECT_EQ(bounds(ElementId("job-progress")).size, (uikit::Size<float>{72, 3}));
    // The text is rounded to 43%, but the fill keeps the exact share: 0.425 * 72 = 30.6 px.
    EXPECT_NEAR(bounds(ElementId("job-progress-fill")).size.width, 0.425f * 72, 0.01f);
    const uikit::FoundElement& stop = found(ElementId("job-stop"));
    EXPECT_EQ(stop.role, uikit::Role::Button);
    EXPECT_EQ(stop.accessible_name, "Stop");
    EXPECT_EQ(stop.bounds.size, (uikit::Size<float>{20, 20}));
    EXPECT_FALSE(has(ElementId("job-chip-dot")));
    // The chip is the first item of the tool group and stands in its row.
    EXPECT_LE(chip.bounds.origin.x + chip.bounds.size.width,
              w().tour->anchors.at("tour-footer").origin.x + w().tour->anchors.at("tour-footer").size.width);

    // 1500 of 1000 is held at 1, so the fill ends at 72 px and not at 108.
    job.progress.counters()->done = 1500;
    draw();
    EXPECT_TRUE(drawn("100%"));
    EXPECT_FLOAT_EQ(bounds(ElementId("job-progress-fill")).size.width, 72);
}

TEST_F(FooterItems, AFinishedJobWithProblemsKeepsItsDotUntilItsRowExpires) {
    ASSERT_TRUE(start());
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // The row is logged with no job behind it, and 41 is merely an id that no running job has.
        // The ticker is asked for here as well, since the row is to expire while the clock
        // advances.
        files::log_job_outcome(win, 41, "Copied 2 items", {{"/a", "denied"}, {"/b", "gone"}});
        files::ensure_job_ticker(win);
    });
    const uikit::FoundElement& chip = found(ElementId("job-chip"));
    EXPECT_EQ(chip.accessible_name, "Copied 2 items");
    EXPECT_EQ(bounds(ElementId("job-chip-dot")).size, (uikit::Size<float>{6, 6}));
    EXPECT_FALSE(has(ElementId("job-progress")));
    EXPECT_FALSE(has(ElementId("job-stop")));
    EXPECT_FALSE(drawn("0%"));

    // The row is still there after 3 s and gone after 4.1 s in all, and the chip, with nothing
    // else to tell, goes with it.
    wait(3s);
    EXPECT_TRUE(has(ElementId("job-chip-dot")));
    wait(1100ms);
    EXPECT_FALSE(has(ElementId("job-chip")));
}

TEST_F(FooterItems, ALongLabelIsCutAtTwoHundredTwentyPixels) {
    ASSERT_TRUE(start());
    const std::string label = "Extracting the holiday pictures of two thousand and twenty";
    add_job(label);
    // Where the cut falls depends on the glyph widths, so the test looks for a drawn line with the
    // label's beginning and an ellipsis at its end. The accessible name keeps the whole label.
    bool cut = false;
    for (const auto& [line, family] : text->family_of)
        cut |= line.starts_with("Extracting the") && line.ends_with("\u2026");
    EXPECT_TRUE(cut);
    EXPECT_EQ(found(ElementId("job-chip")).accessible_name, label);
}

TEST_F(FooterItems, TheChipOpensAndClosesTheListAndThePressThatClosedItLeavesItClosed) {
    ASSERT_TRUE(start());
    // A finished row is enough to make the chip appear, without any worker.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { files::log_job_outcome(win, 41, "Copied 2 items", {}); });
    click_on(ElementId("job-chip"));
    EXPECT_TRUE(w().jobs->jobs_list_open);
    ASSERT_TRUE(has(ElementId("jobs-list")));

    // The press lands on the chip, outside the open list: it closes the list, and the
    // click of its release does not open it again.
    const Point<float> chip = middle(bounds(ElementId("job-chip")));
    press(chip);
    EXPECT_FALSE(w().jobs->jobs_list_open);
    release(chip);
    EXPECT_FALSE(w().jobs->jobs_list_open);
    EXPECT_FALSE(has(ElementId("jobs-list")));
    click_on(ElementId("job-chip"));
    EXPECT_TRUE(w().jobs->jobs_list_open);

    // A press elsewhere that closed the list does not hold back the chip's next click.
    press({300, 300});
    release({300, 300});
    EXPECT_FALSE(w().jobs->jobs_list_open);
    click_on(ElementId("job-chip"));
    EXPECT_TRUE(w().jobs->jobs_list_open);

    // From the keyboard.
    enter_on(w().chrome->footer.focus.job_chip);
    EXPECT_FALSE(w().jobs->jobs_list_open);
    enter_on(w().chrome->footer.focus.job_chip);
    EXPECT_TRUE(w().jobs->jobs_list_open);
    // With the pointer away from the chip, its lit fill can come only from the open list.
    move_away();
    EXPECT_EQ(found(ElementId("job-chip")).quads.front().background.solid,
              uikit::to_hsla(settings::theme_palette(w().theme).slot(1)));
}

TEST_F(FooterItems, StopStopsTheRunningJobsAndLeavesTheWaitingOnes) {
    ASSERT_TRUE(start());
    // The first two jobs want the same drive, so the second waits for the first; the third names
    // no drive and runs at once. That makes two running and one waiting.
    add_job("Copy to the work folder", work());
    add_job("Move within the work folder", work());
    add_job("Extract here");
    // The lists are looked at once `pending` is empty, when the jobs given a drive have been
    // placed as running or waiting.
    ASSERT_TRUE(t.run_until([&] { return w().jobs->pending.empty(); }, std::chrono::seconds(30)));
    draw();
    ASSERT_EQ(w().jobs->lists.running.size(), 2u);
    ASSERT_EQ(w().jobs->lists.waiting.size(), 1u);
    EXPECT_EQ(found(ElementId("job-chip")).accessible_name, "2 jobs" + std::string(kDot) + "1 waiting");

    click_on(ElementId("job-stop"));
    // Stopping sets a mark on each job's control. The workers are still held at their gates, so
    // both entries are still there to be looked at.
    EXPECT_TRUE(running(0).control.is_stopping());
    EXPECT_TRUE(running(1).control.is_stopping());
    EXPECT_EQ(w().jobs->lists.waiting.size(), 1u);
    // The stop button lies in the chip, and its click must not open the list as well.
    EXPECT_FALSE(w().jobs->jobs_list_open);

    // The waiting job starts once the job holding its drive has ended.
    gates[0]->open();
    ASSERT_TRUE(t.run_until([&] { return w().jobs->lists.waiting.empty(); }, std::chrono::seconds(30)));
    // The job that just started was appended last. Its control carries no stop mark, because the
    // click reached just the jobs running at that time.
    EXPECT_FALSE(w().jobs->lists.running.back().control.is_stopping());
}

// ---- The copy-list pill.

std::vector<std::filesystem::path> numbered(const std::filesystem::path& folder, std::size_t count) {
    // Makes names and no files, which is enough where the list is only counted.
    std::vector<std::filesystem::path> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(folder / ("item" + std::to_string(i)));
    return out;
}

TEST_F(FooterItems, ThePillCountsTheListInPlainDigitsAndNamesItself) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(has(ElementId("copy-list-pill")));
    EXPECT_FALSE(w().tour->anchors.contains("tour-copy-list"));

    // Writes the items straight into the list, past add_to_copy_list. The count is drawn as 1200,
    // without the separator that the jobs chip puts into "1,200 waiting".
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { win.files->copy_list.items = numbered(work(), 1200); });
    const uikit::FoundElement& pill = found(ElementId("copy-list-pill"));
    EXPECT_EQ(pill.role, uikit::Role::Button);
    EXPECT_EQ(pill.accessible_name, "Copy list, 1200 items");
    EXPECT_TRUE(pill.focus.has_value());
    EXPECT_TRUE(drawn("1200"));
    EXPECT_EQ(pill.bounds.size.height, 28);
    ASSERT_TRUE(w().tour->anchors.contains("tour-copy-list"));
    // The tour's anchor follows the pill's place and height; it comes and goes with the pill.
    EXPECT_EQ(w().tour->anchors.at("tour-copy-list").origin, pill.bounds.origin);
    EXPECT_EQ(w().tour->anchors.at("tour-copy-list").size.height, pill.bounds.size.height);

    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        files::clear_copy_list(app::window::hosts::files_host(win).ref());
    });
    EXPECT_FALSE(has(ElementId("copy-list-pill")));
    EXPECT_FALSE(w().tour->anchors.contains("tour-copy-list"));
}

TEST_F(FooterItems, AClickOpensTheTrayAndChecksTheEntriesTheNextClosesIt) {
    ASSERT_TRUE(start());
    const std::filesystem::path kept = work() / "Documents" / "a.txt";
    const std::filesystem::path doomed = work() / "doomed.txt";
    // The file has to exist when the tray opens, so that its state is first `file` and can turn to
    // `gone` later.
    write_file(doomed, "x");
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { win.files->copy_list.items = {kept, doomed}; });

    click_on(ElementId("copy-list-pill"));
    EXPECT_TRUE(w().files->copy_list.open);
    // Opening starts the look at the entries, and the states come in later, so the test waits for
    // both.
    ASSERT_TRUE(t.run_until([&] { return w().files->copy_list.states.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(*files::entry_state(app::window::hosts::files_host(w()).ref(), doomed), files::CopyListEntryState::file);

    // Closing looks at nothing: the vanished entry is not noticed.
    std::filesystem::remove(doomed);
    click_on(ElementId("copy-list-pill"));
    EXPECT_FALSE(w().files->copy_list.open);
    // Gives work queued by the closing its turn, so that a check started there could show itself
    // before the state is read.
    t.run_until_parked();
    EXPECT_EQ(*files::entry_state(app::window::hosts::files_host(w()).ref(), doomed), files::CopyListEntryState::file);

    // Opening again does, the keyboard's click as well.
    enter_on(w().chrome->footer.focus.copy_list_pill);
    EXPECT_TRUE(w().files->copy_list.open);
    ASSERT_TRUE(t.run_until(
        [&] {
            return *files::entry_state(app::window::hosts::files_host(w()).ref(), doomed) ==
                   files::CopyListEntryState::gone;
        },
        std::chrono::seconds(30)));
    // Away from the pointer, the lit pill tells of the open tray and not of a hover.
    move_away();
    EXPECT_EQ(found(ElementId("copy-list-pill")).quads.front().background.solid,
              uikit::to_hsla(settings::theme_palette(w().theme).slot(1)));
}

TEST_F(FooterItems, DroppedItemsJoinTheListAndOtherDragsLeaveThePillUnlit) {
    ASSERT_TRUE(start());
    const std::filesystem::path folder = work() / "Documents";
    write_file(folder / "b.txt", "b");
    // The list starts with one item because an empty one shows no pill to drop on.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { win.files->copy_list.items = {folder / "b.txt"}; });
    // Looks through the first 16 rows by accessible name and passes over numbers that have no
    // element. A missing name throws, so the drag can't start from a wrong place.
    auto row = [&](const std::string& name) {
        for (std::size_t i = 0; i < 16; ++i)
            if (const uikit::FoundElement* f = find(ElementId("row", i)); f && f->accessible_name == name)
                return middle(f->bounds);
        throw std::runtime_error("no row " + name);
    };
    // A pill without any painted quad counts as unlit; the test needs the background to be exactly
    // slot 9.
    auto lit = [&] {
        const uikit::FoundElement& pill = found(ElementId("copy-list-pill"));
        return !pill.quads.empty() &&
               pill.quads.front().background.solid == uikit::to_hsla(settings::theme_palette(w().theme).slot(9));
    };

    // Both points are taken before the press, while the layout is at rest.
    const Point<float> from = row("a.txt");
    const Point<float> pill = middle(bounds(ElementId("copy-list-pill")));
    input(uikit::MouseDownEvent{uikit::MouseButton::Left, from, {}, 1});
    // A short first move with the button held lets the drag begin at the row; the next move brings
    // it over the pill.
    input(uikit::MouseMoveEvent{{from.x + 10, from.y}, uikit::MouseButton::Left, {}});
    input(uikit::MouseMoveEvent{pill, uikit::MouseButton::Left, {}});
    EXPECT_TRUE(lit());
    input(uikit::MouseUpEvent{uikit::MouseButton::Left, pill, {}, 1});
    // The dropped item goes to the end, behind the one already listed.
    EXPECT_EQ(w().files->copy_list.items, (std::vector<std::filesystem::path>{folder / "b.txt", folder / "a.txt"}));
    EXPECT_FALSE(lit());

    // A column's edge dragged over the pill is no items drag.
    const Point<float> edge = middle(bounds(ElementId("column-edge", 1)));
    input(uikit::MouseDownEvent{uikit::MouseButton::Left, edge, {}, 1});
    input(uikit::MouseMoveEvent{{edge.x + 10, edge.y}, uikit::MouseButton::Left, {}});
    input(uikit::MouseMoveEvent{middle(bounds(ElementId("copy-list-pill"))), uikit::MouseButton::Left, {}});
    EXPECT_FALSE(lit());
    input(uikit::MouseUpEvent{uikit::MouseButton::Left, middle(bounds(ElementId("copy-list-pill"))), {}, 1});
    // Released over the pill, the column's edge has added nothing.
    EXPECT_EQ(w().files->copy_list.items.size(), 2u);
}

// The pulse's look at the eased time e of its 600 ms.
struct PulseLook {
    float scale;
    float outset;
    float ring_opacity;
};
// `e` runs from 0 to 1. The icon swells and comes back, from 1 through 1.35 at e = 0.5 to 1 again,
// while the ring only grows and fades: at e = 0.5 it stands 3.5 px out with opacity 0.425.
PulseLook pulse_at(double e) {
    return {static_cast<float>(1 + 0.35 * std::sin(std::numbers::pi * e)), static_cast<float>(7 * e),
            static_cast<float>(0.85 * (1 - e))};
}

class PillPulseTest : public FooterItems {
protected:
    // Goes through add_to_copy_list, unlike the tests that assign the items, because that call
    // starts the pulse and raises its generation.
    void add(std::vector<std::filesystem::path> paths) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            files::add_to_copy_list(app::window::hosts::files_host(win).ref(), paths);
        });
    }
    // The tray icon's scale and the count's glyph colour, as painted.
    float icon_scale() {
        const uikit::Bounds<float> count = bounds(ElementId("copy-pulse-count", w().files->copy_list.pulse_generation));
        const uikit::Bounds<float> pill = bounds(ElementId("copy-list-pill"));
        // The icon is found by its place: left of the count and within 8 px around the pill, a
        // margin for the part that sticks out while it is swollen. The first entry of its matrix
        // is the scale, as long as nothing turns it.
        for (const auto& s : window().frame().scene().monochrome_sprites())
            if (s.bounds.origin.x >= pill.origin.x - 8 && s.bounds.origin.x < count.origin.x &&
                s.bounds.origin.y >= pill.origin.y - 8 && s.bounds.origin.y < pill.origin.y + pill.size.height)
                return s.transformation.rotation_scale[0];
        throw std::runtime_error("no icon drawn");
    }
    uikit::Hsla count_colour(const ElementId& count) {
        const uikit::Bounds<float> b = bounds(count);
        // A glyph's box may start above or end below the box of the count, so either of its left
        // corners inside is enough.
        for (const auto& s : window().frame().scene().monochrome_sprites())
            if (b.contains(s.bounds.origin) ||
                b.contains({s.bounds.origin.x, s.bounds.origin.y + s.bounds.size.height}))
                return s.color;
        throw std::runtime_error("no count drawn");
    }
    void expect_pulse(double t, const char* what) {
        // `t` is the share of the 600 ms gone by, eased so that it starts fast. At t = 0.2, e = 1
        // - 0.8^5 = 0.672, which gives a scale of about 1.30, an outset of 4.7 px and a ring
        // opacity of 0.28.
        const double e = 1 - std::pow(1 - t, 5);
        const PulseLook look = pulse_at(e);
        // The generation is part of the elements' ids, so an addition during a pulse makes new
        // elements whose animation starts at zero.
        const std::uint64_t n = w().files->copy_list.pulse_generation;
        EXPECT_NEAR(icon_scale(), look.scale, 0.005f) << what;
        const uikit::Bounds<float> ring = bounds(ElementId("copy-pulse-ring", n));
        const uikit::Bounds<float> pill = bounds(ElementId("copy-list-pill"));
        EXPECT_NEAR(pill.origin.x - ring.origin.x, look.outset, 0.01f) << what;
        // The ring stands out above and below the pill, so the heights differ by twice the outset.
        EXPECT_NEAR(ring.size.height - pill.size.height, 2 * look.outset, 0.02f) << what;
        const settings::ThemePalette p = settings::theme_palette(w().theme);
        ASSERT_FALSE(found(ElementId("copy-pulse-ring", n)).quads.empty());
        // The theme colour may have an alpha of its own, which the fading multiplies.
        EXPECT_NEAR(found(ElementId("copy-pulse-ring", n)).quads.front().border_color.a,
                    p.slot(8).a * look.ring_opacity, 0.005f)
            << what;
        // The count fades from slot 8 to slot 5 along the same eased time as the icon and the
        // ring.
        const uikit::Hsla want = uikit::to_hsla(settings::colour_shift(p.slot(8), p.slot(5), e));
        const uikit::Hsla got = count_colour(ElementId("copy-pulse-count", n));
        EXPECT_NEAR(got.h, want.h, 0.01f) << what;
        EXPECT_NEAR(got.l, want.l, 0.01f) << what;
    }
};

TEST_F(PillPulseTest, AnAdditionSwellsTheIconRingsThePillAndFadesTheCount) {
    ASSERT_TRUE(start());
    const std::filesystem::path folder = work() / "Documents";
    add({folder / "a.txt"});
    const std::uint64_t first = w().files->copy_list.pulse_generation;
    ASSERT_TRUE(w().files->copy_list.pulse);
    expect_pulse(0, "at the start");
    wait(120ms);
    expect_pulse(0.2, "at 120 ms");
    wait(80ms);
    // 120 ms and 80 ms add up to 200 of the 600 ms, a third of the way.
    expect_pulse(200.0 / 600, "at 200 ms");

    // A second addition 200 ms in starts all three again, and the pulse outlives it by 700 ms.
    add({folder / "b.txt"});
    EXPECT_EQ(w().files->copy_list.pulse_generation, first + 1);
    EXPECT_FALSE(has(ElementId("copy-pulse-ring", first)));
    expect_pulse(0, "restarted");
    wait(300ms);
    expect_pulse(0.5, "half way through the second");
    // 300 + 399 = 699 ms after the second addition the pulse still holds, and one more millisecond
    // ends it. Had the first addition's 700 ms still counted, the pulse would have ended 500 ms
    // after the second one.
    wait(399ms);
    EXPECT_TRUE(w().files->copy_list.pulse);
    wait(1ms);
    EXPECT_FALSE(w().files->copy_list.pulse);
    EXPECT_FALSE(has(ElementId("copy-pulse-ring", first + 1)));
    EXPECT_FALSE(has(ElementId("copy-pulse-count", first + 1)));

    // Paths already listed add nothing and do not pulse.
    add({folder / "a.txt"});
    EXPECT_EQ(w().files->copy_list.pulse_generation, first + 1);
    EXPECT_FALSE(w().files->copy_list.pulse);
    EXPECT_EQ(w().files->copy_list.items.size(), 2u);
}

TEST_F(PillPulseTest, WithAnimationsOffTheCountHoldsTheAccentAndNothingMoves) {
    // Comes before the start, and after SetUp, which has just allowed animations.
    set_desktop_animations_off(true);
    ASSERT_TRUE(start());
    add({work() / "Documents" / "a.txt"});
    const settings::ThemePalette p = settings::theme_palette(w().theme);
    const std::uint64_t n = w().files->copy_list.pulse_generation;
    EXPECT_FALSE(has(ElementId("copy-pulse-ring", n)));
    EXPECT_FALSE(has(ElementId("copy-pulse-glyph", n)));
    auto count_ink = [&] {
        const uikit::Bounds<float> pill = bounds(ElementId("copy-list-pill"));
        uikit::Hsla last{};
        for (const auto& s : window().frame().scene().monochrome_sprites())
            if (pill.contains(s.bounds.origin)) last = s.color;  // the count is drawn after the icon
        return last;
    };
    EXPECT_EQ(count_ink(), uikit::to_hsla(p.slot(8)));
    // The still pulse lasts 300 ms, not 700: at 299 ms the count holds slot 8, and at 300 ms it is
    // back in slot 5 without a fade.
    wait(299ms);
    EXPECT_EQ(count_ink(), uikit::to_hsla(p.slot(8)));
    wait(1ms);
    EXPECT_FALSE(w().files->copy_list.pulse);
    EXPECT_EQ(count_ink(), uikit::to_hsla(p.slot(5)));
    // The setting is the desktop's and not this window's, so it is put back.
    set_desktop_animations_off(false);
}

// ---- The breadcrumbs.

class Crumbs : public FooterItems {
protected:
    // Builds six folders inside each other under the home folder, which with "Home" itself makes
    // seven crumbs. The base SetUp has to come first, since home() belongs to the world it
    // prepares.
    void SetUp() override {
        FooterItems::SetUp();
        deep = home();
        for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}) {
            deep /= name;
            std::filesystem::create_directories(deep);
        }
    }

    // The crumbs drawn, by their labels, in their order.
    std::vector<std::string> crumb_labels() {
        std::vector<std::string> out;
        // Crumbs are numbered from 1 without gaps, so the first missing number ends the list. The
        // button "crumb-more" has an id of its own and isn't counted.
        for (std::uint64_t n = 1; const uikit::FoundElement* f = find(ElementId("crumb", n)); ++n)
            out.push_back(f->accessible_name);
        return out;
    }
    std::uint64_t crumb_count() { return crumb_labels().size(); }
    // The alphas of the glyphs drawn inside crumb n.
    std::vector<float> glyph_alphas(std::uint64_t n) {
        // A glyph belongs to the crumb when a point 1 px inside its left edge, at half its height,
        // lies in the crumb's box; a glyph box that overhangs the crumb above or below is still
        // found this way.
        const uikit::Bounds<float> b = bounds(ElementId("crumb", n));
        std::vector<float> out;
        for (const auto& s : window().frame().scene().monochrome_sprites())
            if (b.contains({s.bounds.origin.x + 1, s.bounds.origin.y + s.bounds.size.height / 2}))
                out.push_back(s.color.a);
        return out;
    }
    void expect_alpha(std::uint64_t n, float alpha, const char* what) {
        const std::vector<float> alphas = glyph_alphas(n);
        // Without this check a crumb with no glyphs found would pass, as the loop below would have
        // nothing to compare.
        ASSERT_FALSE(alphas.empty()) << what << " " << n;
        for (float a : alphas) EXPECT_NEAR(a, alpha, 0.01f) << what << " " << n;
    }
    void back_to_deep() {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { scan::navigate_to(win, deep); });
    }
    std::size_t tabs() { return w().panes[w().focused_pane].tabs.size(); }

    std::filesystem::path deep;
};

TEST_F(Crumbs, TheCrumbsShowThePathWithTheCurrentFolderLastInBold) {
    // 1600 px leave room for all seven crumbs, so nothing folds.
    ASSERT_TRUE(start_in(deep, {1600, 720}));
    EXPECT_EQ(crumb_labels(),
              (std::vector<std::string>{"Home", "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"}));
    EXPECT_FALSE(has(ElementId("crumb-more")));
    EXPECT_GT(w().chrome->footer.crumbs_width, 0);
    EXPECT_EQ(text->weight_of["Foxtrot"], 600);
    EXPECT_EQ(text->weight_of["Delta"], 400);
    EXPECT_TRUE(drawn("\u203A"));
    const uikit::FoundElement& current = found(ElementId("crumb", 7));
    // The folder already shown leads nowhere, so its crumb is no button and takes no focus.
    EXPECT_NE(current.role, uikit::Role::Button);
    EXPECT_FALSE(current.focus.has_value());
    EXPECT_EQ(found(ElementId("crumb", 2)).role, uikit::Role::Button);
    EXPECT_TRUE(found(ElementId("crumb", 2)).focus.has_value());
    // The crumbs end left of the tool group and stand on the status bar's lower row.
    EXPECT_LT(bounds(ElementId("crumb", 7)).origin.x, w().tour->anchors.at("tour-footer").origin.x);

    // The current folder's crumb does nothing when clicked.
    click_on(ElementId("crumb", 7));
    EXPECT_EQ(w().tab.folder, deep);
    // Had the click navigated to the same folder, that folder would now stand last in the history.
    EXPECT_TRUE(w().tab.back.empty() || w().tab.back.back() != deep);
}

TEST_F(Crumbs, ANarrowRowFoldsItsMiddleIntoAMenuOfTheFoldedFolders) {
    // Starts wide and is narrowed afterwards, so that the frame before the folding can be seen
    // too.
    ASSERT_TRUE(start_in(deep, {1600, 720}));
    // The first frame after the resize still folds by the old width and measures the new one; the
    // second frame folds by it.
    t.platform().resize(main_window.id(), {400, 720}, 1);
    draw();
    EXPECT_FALSE(has(ElementId("crumb-more"))) << "the row is measured after its layout";
    draw();
    ASSERT_TRUE(has(ElementId("crumb-more")));
    const uikit::FoundElement& more = found(ElementId("crumb-more"));
    EXPECT_EQ(more.role, uikit::Role::Button);
    EXPECT_EQ(more.accessible_name, "More folders");
    const std::vector<std::string> all = {"Home", "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};
    const std::vector<std::string> shown = crumb_labels();
    ASSERT_GE(shown.size(), 1u);
    // How many crumbs fit depends on the glyph widths, so the test accepts any number below seven
    // and works out the rest from what is shown.
    ASSERT_LT(shown.size(), all.size());
    EXPECT_EQ(shown.back(), "Foxtrot");
    // The first crumb may stand before "…"; the others are the path's last ones.
    const bool first_shown = shown.front() == "Home";
    // `tail` counts the crumbs after "…". If Home, Echo and Foxtrot were shown, the tail would be
    // 2 and the menu would hold 7 - 2 - 1 = 4 folders, Alpha to Delta.
    const std::size_t tail = shown.size() - (first_shown ? 1 : 0);
    EXPECT_TRUE(std::equal(shown.end() - static_cast<std::ptrdiff_t>(tail), shown.end(),
                           all.end() - static_cast<std::ptrdiff_t>(tail)));
    if (first_shown) {
        EXPECT_LT(bounds(ElementId("crumb", 1)).origin.x, more.bounds.origin.x);
    }
    EXPECT_LT(more.bounds.origin.x, bounds(ElementId("crumb", shown.size())).origin.x);

    // The menu opens where the click was and lists the folded folders in path order.
    const Point<float> at = middle(more.bounds);
    click_on(ElementId("crumb-more"));
    const window::commands::OverlayMenu* menu = w().modal->get<window::commands::OverlayMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->anchor, at);
    // Opened with the mouse, the menu starts with no entry highlighted.
    EXPECT_FALSE(menu->highlighted);
    const std::size_t begin = first_shown ? 1 : 0;
    // Index 0 is the home folder itself; index 2 is home/Alpha/Bravo, the names up to and
    // including all[2].
    auto path_of = [&](std::size_t index) {
        std::filesystem::path path = home();
        for (std::size_t i = 1; i <= index; ++i) path /= all[i];
        return path;
    };
    ASSERT_EQ(menu->items.size(), all.size() - tail - begin);
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        EXPECT_EQ(menu->items[i].label, all[begin + i]);
        // The label is just the folder's name, so the command's full path is compared as well.
        EXPECT_EQ(menu->items[i].command, window::commands::CommandCall(window::commands::command_call(
                                              "go_to_folder", window::commands::payload::Entry{path_of(begin + i)})));
    }

    // Its entries move the tab there.
    click_on(ElementId("menu-row", 0));
    EXPECT_FALSE(w().modal->get<window::commands::OverlayMenu>());
    // The first entry is the outermost folded folder: Alpha when Home is shown, otherwise the home
    // folder.
    EXPECT_EQ(w().tab.folder, path_of(begin));

    // From the keyboard the menu opens below the button's left edge.
    back_to_deep();
    enter_on(w().chrome->footer.focus.crumb_more);
    ASSERT_TRUE(w().modal->get<window::commands::OverlayMenu>());
    const uikit::Bounds<float> button = bounds(ElementId("crumb-more"));
    EXPECT_EQ(w().modal->get<window::commands::OverlayMenu>()->anchor,
              (Point<float>{button.origin.x, button.origin.y + button.size.height}));
}

TEST_F(Crumbs, TwoCrumbsNeverFoldButCutTheirLabels) {
    const std::filesystem::path folder = home() / "A folder with a name far too long for a narrow window";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(start_in(folder, {420, 720}));
    // Home and the folder are the first and the last crumb, so there is no middle to fold, and the
    // long label gives way instead.
    EXPECT_EQ(crumb_count(), 2u);
    EXPECT_FALSE(has(ElementId("crumb-more")));
    bool cut = false;
    for (const auto& [line, family] : text->family_of) cut |= line.starts_with("A folder") && line.ends_with("\u2026");
    EXPECT_TRUE(cut);
}

TEST_F(Crumbs, HoveringACrumbDimsTheCrumbsAfterIt) {
    ASSERT_TRUE(start_in(deep, {1600, 720}));
    move(middle(bounds(ElementId("crumb", 1))));
    EXPECT_EQ(w().chrome->footer.crumb_hover, std::optional<std::uint64_t>(1));
    wait(45ms);
    // The fade takes 90 ms, so 45 ms is t = 0.5. Eased, that is 1 - 0.5^5 = 0.969, and the alpha
    // is 1 - 0.55 * 0.969 = 0.467, already near the final 0.45.
    const float half = static_cast<float>(1 - 0.55 * (1 - std::pow(0.5, 5)));
    for (std::uint64_t n = 2; n <= 7; ++n) expect_alpha(n, half, "half way");
    wait(45ms);
    for (std::uint64_t n = 2; n <= 7; ++n) expect_alpha(n, 0.45f, "dimmed");
    expect_alpha(1, 1, "the hovered crumb");

    // Straight onto the next crumb: that one holds the mark, whichever event came first.
    move(middle(bounds(ElementId("crumb", 2))));
    EXPECT_EQ(w().chrome->footer.crumb_hover, std::optional<std::uint64_t>(2));
    wait(90ms);
    expect_alpha(1, 1, "left of the hovered one");
    expect_alpha(2, 1, "the hovered crumb");
    expect_alpha(3, 0.45f, "right of it");

    // The last crumb dims nothing; leaving the row brings every crumb back at once.
    move(middle(bounds(ElementId("crumb", 7))));
    // The former dimming gets its full 90 ms to go before the alphas are read.
    wait(90ms);
    for (std::uint64_t n = 1; n <= 7; ++n) expect_alpha(n, 1, "the last hovered");
    move(middle(bounds(ElementId("crumb", 1))));
    wait(90ms);
    // No time passes between leaving the row and the check: the way back has no fade.
    move_away();
    EXPECT_FALSE(w().chrome->footer.crumb_hover);
    for (std::uint64_t n = 1; n <= 7; ++n) expect_alpha(n, 1, "no hover");
}

TEST_F(Crumbs, APlainClickShowsTheFolderAndControlOrTheMiddleButtonOpensATab) {
    ASSERT_TRUE(start_in(deep, {1600, 720}));
    const std::filesystem::path alpha = home() / "Alpha";
    struct Case {
        uikit::Modifiers held;
        bool new_tab;
        const char* what;
    };
    // Control alone decides on a new tab, with or without Shift; Alt, Shift and Super by
    // themselves act like a plain click.
    const Case cases[] = {
        {{}, false, "plain"},
        {{.ctrl = true}, true, "Control"},
        {{.ctrl = true, .shift = true}, true, "Control and Shift"},
        {{.alt = true}, false, "Alt"},
        {{.shift = true}, false, "Shift"},
        {{.platform = true}, false, "Super"},
    };
    for (const Case& c : cases) {
        // Each case begins in the deep folder, since the one before has left the tab in Alpha. The
        // tabs are counted anew as well, because the Control cases add one that stays.
        back_to_deep();
        const std::size_t before = tabs();
        // Leaves the row and enters the crumb again, so that the hover is set. Without it the
        // check after the click, that the hover is gone, would prove nothing.
        move_away();
        move(middle(bounds(ElementId("crumb", 2))));
        ASSERT_TRUE(w().chrome->footer.crumb_hover) << c.what;
        click_on(ElementId("crumb", 2), c.held);
        EXPECT_EQ(w().tab.folder, alpha) << c.what;
        EXPECT_FALSE(w().chrome->footer.crumb_hover) << c.what;
        EXPECT_EQ(tabs(), before + (c.new_tab ? 1 : 0)) << c.what;
        if (c.new_tab) {
            EXPECT_EQ(w().status_message, "New tab. Ctrl+W closes it") << c.what;
        } else {
            // A plain click stays in the same tab, so the folder it left becomes the last step of
            // the history.
            EXPECT_EQ(w().tab.back.back(), deep) << c.what;
        }
    }

    // The middle button opens a tab on its press.
    back_to_deep();
    std::size_t before = tabs();
    const Point<float> bravo = middle(bounds(ElementId("crumb", 3)));
    press(bravo, uikit::MouseButton::Middle);
    // Counted between press and release: the press alone opens the tab, and the release must not
    // open a second one.
    EXPECT_EQ(tabs(), before + 1);
    EXPECT_EQ(w().tab.folder, home() / "Alpha" / "Bravo");
    release(bravo, uikit::MouseButton::Middle);
    EXPECT_EQ(tabs(), before + 1);

    // Enter on a focused crumb: a plain click.
    back_to_deep();
    before = tabs();
    // The focus handles count from 0 and the element ids from 1, so at(1) is the crumb with id 2,
    // Alpha.
    enter_on(w().chrome->footer.focus.crumbs.at(1));
    EXPECT_EQ(w().tab.folder, alpha);
    EXPECT_EQ(tabs(), before);
    EXPECT_TRUE(w().focus.is_focused(window())) << "the keys go to the list of the folder opened";
}

TEST_F(Crumbs, ACrumbWithAnArabicLetterIsSetInVazirmatn) {
    // The folder with the Arabic letter has one with Latin letters inside it, which shows that the
    // font is chosen for each crumb by its own label and not for the whole row.
    const std::filesystem::path folder = home() / "notes \u0628" / "plain";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(start_in(folder, {1600, 720}));
    EXPECT_EQ(crumb_labels(), (std::vector<std::string>{"Home", "notes \u0628", "plain"}));
    EXPECT_EQ(text->family_of["notes \u0628"], "Vazirmatn");
    EXPECT_EQ(text->family_of["plain"], "Inter");
}

}  // namespace
}  // namespace quillon::app::testing
