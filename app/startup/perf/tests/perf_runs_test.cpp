// The scripted runs: what the QUILLON_PERF variables ask for, the arithmetic of each step,
// and the runs themselves in a main window on the test platform's clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "app/ai/apps_sheet/sheet.h"
#include "app/desktop/desktop_record.h"
#include "app/search/search_field_record.h"
#include "app/settings/settings_page_record.h"
#include "app/startup/perf/perf.h"
#include "app/startup/perf/perf_plan.h"
#include "app/startup/perf/perf_runs.h"
#include "app/ui/components/text_input.h"
#include "app/window/dialogs/sheet_host.h"
#include "app/window/hosts/perf_host.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "overlay_window.h"
#include "terminal_support.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using startup::perf::PerfPlan;
using startup::perf::PerfSettings;
using startup::perf::WakeProbe;

// The map is captured by value, so the lookup outlives the caller's argument. A name that is not
// in the map gives nullopt, while one set to "" gives an empty string, and the cases below need
// that difference: an empty QUILLON_PERF_WAKE asks for the probe, an absent one does not.
startup::perf::EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        if (auto found = values.find(name); found != values.end()) return found->second;
        return std::nullopt;
    };
}

PerfSettings run_of(double seconds) {
    PerfSettings run;
    run.amount = seconds;
    return run;
}

TEST(PerfPlan, TheVariablesChooseTheRunsAndTheirSettings) {
    // Builds the plan of a frame run alone: `change` edits the settings after the amount is set,
    // and the wake and minimize parts stay off. Settings it leaves alone keep their defaults, so a
    // variable that is wrongly taken into account shows up as a difference.
    const auto with = [](double seconds, auto change) {
        PerfSettings run = run_of(seconds);
        change(run);
        return PerfPlan{run, std::nullopt, false};
    };
    const PerfPlan nothing{};
    const PerfPlan wake{std::nullopt, WakeProbe{}, false};
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        PerfPlan plan;
    };
    // Each case compares the whole plan, not just the part its name mentions. That is how the rows
    // about ignored or malformed values work: they expect the same plan as if the variable had not
    // been given.
    const Case cases[] = {
        {"half a second", {{"QUILLON_PERF", "0.5"}}, PerfPlan{run_of(0.5), std::nullopt, false}},
        {"not a number", {{"QUILLON_PERF", "abc"}}, nothing},
        {"a typographic minus", {{"QUILLON_PERF", "\u22121"}}, nothing},
        {"negative", {{"QUILLON_PERF", "-1"}}, nothing},
        {"zero still lets the wake probe run", {{"QUILLON_PERF", "0"}, {"QUILLON_PERF_WAKE", "1"}}, wake},
        {"a frame run leaves the wake probe out",
         {{"QUILLON_PERF", "5"}, {"QUILLON_PERF_WAKE", "1"}},
         PerfPlan{run_of(5), std::nullopt, false}},
        {"wake 0 is nothing", {{"QUILLON_PERF_WAKE", "0"}}, nothing},
        {"wake empty", {{"QUILLON_PERF_WAKE", ""}}, wake},
        {"wake 00", {{"QUILLON_PERF_WAKE", "00"}}, wake},
        {"wake hover", {{"QUILLON_PERF_WAKE", "hover"}}, PerfPlan{std::nullopt, WakeProbe{true, 2000}, false}},
        {"a fractional settle time is cut",
         {{"QUILLON_PERF", "1"}, {"QUILLON_PERF_SETTLE_MS", "1.5"}},
         with(1, [](PerfSettings& r) { r.settle_ms = 1; })},
        {"the wake probe takes whole numbers only",
         {{"QUILLON_PERF_WAKE", "1"}, {"QUILLON_PERF_SETTLE_MS", "1.5"}},
         wake},
        {"the wake probe's settle time",
         {{"QUILLON_PERF_WAKE", "1"}, {"QUILLON_PERF_SETTLE_MS", "+250"}},
         PerfPlan{std::nullopt, WakeProbe{false, 250}, false}},
        {"a negative settle time is none",
         {{"QUILLON_PERF", "1"}, {"QUILLON_PERF_SETTLE_MS", "-5"}},
         with(1, [](PerfSettings& r) { r.settle_ms = 0; })},
        {"2500.5 ms",
         {{"QUILLON_PERF", "1"}, {"QUILLON_PERF_SETTLE_MS", "2500.5"}},
         with(1, [](PerfSettings& r) { r.settle_ms = 2500; })},
        {"the pixel speed needs the settings scenario",
         {{"QUILLON_PERF", "1"}, {"QUILLON_PERF_PX_PER_SEC", "900"}},
         with(1, [](PerfSettings&) {})},
        {"the settings scenario at 900 px a second",
         {{"QUILLON_PERF", "1"}, {"QUILLON_PERF_SETTINGS", ""}, {"QUILLON_PERF_PX_PER_SEC", "900"}},
         with(1,
              [](PerfSettings& r) {
                  r.settings_scroll = true;
                  // The speed counts here because a scenario that scrolls by pixels is on. The
                  // case before gives the same 900 with no such scenario and expects the default
                  // to stand.
                  r.px_per_sec = 900;
              })},
        {"typing, select all, the map and a row speed",
         {{"QUILLON_PERF", "2"},
          {"QUILLON_PERF_TYPE", ""},
          {"QUILLON_PERF_SELECT_ALL", "0"},
          {"QUILLON_PERF_MAP", ""},
          {"QUILLON_PERF_ROWS_PER_SEC", "x"}},
         with(2,
              [](PerfSettings& r) {
                  // An empty string is a value of its own here, not the absence of one: typing is
                  // on, with no characters to type.
                  r.kind = "";
                  // The variable is set to "0" and still turns the selection on, as its presence
                  // is what counts. QUILLON_PERF_MINIMIZE differs: there "0" means no probe. The
                  // row speed "x" is no number, so the default speed is expected.
                  r.select_all = true;
                  r.map = true;
              })},
        {"the apps sheet at 600 px a second",
         {{"QUILLON_PERF", "1"}, {"QUILLON_PERF_APPS", "1"}, {"QUILLON_PERF_PX_PER_SEC", "600"}},
         with(1,
              [](PerfSettings& r) {
                  r.apps = true;
                  r.px_per_sec = 600;
              })},
        {"minimize beside a frame run",
         {{"QUILLON_PERF", "1"}, {"QUILLON_PERF_MINIMIZE", "1"}},
         PerfPlan{run_of(1), std::nullopt, true}},
        {"minimize beside the wake probe",
         {{"QUILLON_PERF_WAKE", "1"}, {"QUILLON_PERF_MINIMIZE", ""}},
         PerfPlan{std::nullopt, WakeProbe{}, true}},
        {"minimize 0", {{"QUILLON_PERF_MINIMIZE", "0"}}, nothing},
    };
    for (const Case& c : cases) EXPECT_EQ(startup::perf::read_perf_plan(env_of(c.env)), c.plan) << c.name;
}

TEST(PerfSteps, TypingShowsOneMoreCharacterEachPeriodThenAnEmptyFieldForThree) {
    // The samples lie in the middle of periods of 0.12 s, away from the edges where rounding could
    // tip them. For "ab", a cycle is six periods: 0.18 s is in period 1 and shows one character,
    // 0.42 s is in period 3 and shows none, and 0.90 s is in period 7, which is period 1 of the
    // second cycle.
    const std::pair<double, const char*> shown[] = {{0.06, ""}, {0.18, "a"}, {0.30, "ab"}, {0.42, ""},
                                                    {0.54, ""}, {0.66, ""},  {0.78, ""},   {0.90, "a"}};
    for (const auto& [seconds, text] : shown) EXPECT_EQ(startup::perf::typed_prefix("ab", seconds), text) << seconds;
    // Two periods have passed at 0.25 s, so two characters show. The first one takes two bytes in
    // UTF-8, and a cut after two bytes would lose the "t".
    EXPECT_EQ(startup::perf::typed_prefix("\u00e9t\u00e9", 0.25), "\u00e9t") << "characters, not bytes";
    EXPECT_EQ(startup::perf::typed_prefix("", 5.0), "");
}

TEST(PerfSteps, TheListGoesDownAndBackTheSettingsPageTooAndThePointerSweeps) {
    // The row is the distance travelled, folded at the end of the list: 0.004 * 1500 = 6 is on the
    // way down. With ten rows a round trip is 20 steps, so 12 becomes 20 - 1 - 12 = 7, and the
    // last row is held for two steps.
    EXPECT_EQ(startup::perf::list_scroll_row(0.004, 1500, 10), 6u);
    EXPECT_EQ(startup::perf::list_scroll_row(0.008, 1500, 10), 7u) << "r = 12 is on the way back up";
    EXPECT_EQ(startup::perf::list_scroll_row(0.5, 1500, 0), 0u) << "an empty list counts as one row";

    // The same folding in pixels: 0.5 * 1200 = 600 lies within the 1000 px of room, while 1200 has
    // passed the end and gives 2000 - 1200 = 800.
    EXPECT_FLOAT_EQ(startup::perf::settings_scroll_offset(0.5, 1200, 1000), 600);
    EXPECT_FLOAT_EQ(startup::perf::settings_scroll_offset(1.0, 1200, 1000), 800);
    EXPECT_FLOAT_EQ(startup::perf::settings_scroll_offset(1.0, 1200, 0), 0) << "at least 1 px of room";

    // The pointer stays 250 px left of the middle, 1100 / 2 - 250 = 300, and moves at 600 px a
    // second from y = 120 over 700 px and back. After 1.5 s it has travelled 900, which folds to
    // 1400 - 900 = 500, so y would be 620 and is held at 600 - 40 = 560.
    const uikit::Size<float> size{1100, 600};
    EXPECT_EQ(startup::perf::map_pointer(0, size), (uikit::Point<float>{300, 120}));
    EXPECT_EQ(startup::perf::map_pointer(0.5, size), (uikit::Point<float>{300, 420}));
    EXPECT_EQ(startup::perf::map_pointer(1.5, size), (uikit::Point<float>{300, 560})) << "kept 40 px above the bottom";
    EXPECT_EQ(startup::perf::map_pointer(2.0, size), (uikit::Point<float>{300, 320})) << "t = 1400 - 1200";
}

TEST(PerfReady, TheFirstReadyMomentIsKeptAndAClockGoingBackGivesZero) {
    startup::perf::PerfStats stats;
    // The start is well above zero so that a moment before it can be given below, where 9 s
    // against 10 s would otherwise come out as -1000 ms.
    stats.start = std::chrono::steady_clock::time_point(10s);
    startup::perf::note_perf_ready(stats, stats.start + 250ms);
    // The second call must change nothing: the time to ready is that of the first call, 250 ms,
    // however often the listing is found ready later.
    startup::perf::note_perf_ready(stats, stats.start + 900ms);
    EXPECT_EQ(stats.ready_ms, 250.0);
    startup::perf::PerfStats early;
    early.start = std::chrono::steady_clock::time_point(10s);
    startup::perf::note_perf_ready(early, std::chrono::steady_clock::time_point(9s));
    EXPECT_EQ(early.ready_ms, 0.0);
}

// A main window on a folder of ten files whose steps the test makes at chosen times.
class PerfWindow : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // Later tests expect 11 selected entries and 12 rows, more than the ten files written
        // here, so changing this number means changing those counts as well.
        for (int i = 0; i < 10; ++i) write_file(work() / "Documents" / ("n" + std::to_string(i) + ".txt"), "n");
        // Variables inherited from the shell that runs the tests would otherwise start runs or
        // redirect the report. A test that wants one sets it after this and before it calls
        // start().
        for (const char* name : {"QUILLON_PERF", "QUILLON_PERF_WAKE", "QUILLON_PERF_MINIMIZE", "QUILLON_PERF_KEYS",
                                 "QUILLON_PERF_TERMINAL", "QUILLON_PERF_OUT", "QUILLON_PERF_SETTLE_MS"})
            env.unset(name);
    }

    // The step at `at` seconds after the first one, with a record made by hand.
    startup::perf::StepOutcome step_at(double at, startup::perf::FrameRun& run, bool draw = true) {
        // A window opened without the variables keeps no record, but a step writes to one. It is
        // made at the first step only, so the frames gathered by earlier steps stay.
        if (!w().platform->perf) w().platform->perf.emplace();
        // The time is counted from `first`, not from the previous step, so `first` has to be set
        // before the first call. Steps are given in rising order.
        t.platform().set_now(first + std::chrono::duration_cast<uikit::Duration>(std::chrono::duration<double>(at)));
        startup::perf::StepOutcome outcome;
        // The host is built inside the update and lives no longer than it, because it holds
        // references to the window and context of that one update. Only the outcome is carried
        // out.
        main_window.update(t.app(), [&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            window::hosts::WindowPerfHost host(win, &ui, cx);
            outcome = startup::perf::perf_frame_step(host, ui, run);
        });
        // Drawing lets the layout use up a requested scroll. A test that wants to see the request
        // itself passes false and draws afterwards.
        if (draw) t.run_until_parked();
        return outcome;
    }
    // Makes a run that is already measuring after its first step: no settle time, and 60 s unless
    // the settings give an amount, so that the steps of a scenario test stay far from its end. The
    // listing must have been read by then, or the run does not start.
    startup::perf::FrameRun started_run(PerfSettings settings) {
        settings.settle_ms = 0;
        if (settings.amount == 0) settings.amount = 60;
        startup::perf::FrameRun run{settings, std::nullopt, std::nullopt, {}};
        first = t.now();
        step_at(0, run);
        EXPECT_TRUE(run.started_at.has_value());
        return run;
    }
    std::string field_text(const uikit::Handle<ui::components::TextInput>& field) { return t.app().read(field).text; }

    uikit::TimePoint first{};
};

TEST_F(PerfWindow, TheRunWaitsForTheSettleTimeThenMeasuresEachFrameAndEndsWithTheReport) {
    ASSERT_TRUE(start());
    const std::filesystem::path out = dir.path() / "perf.txt";
    env.set("QUILLON_PERF_OUT", out.string());
    PerfSettings settings = run_of(0.5);
    settings.settle_ms = 100;
    settings.select_all = true;
    startup::perf::FrameRun run{settings, std::nullopt, std::nullopt, {}};
    first = t.now();
    step_at(0, run);
    // The first step finds the listing ready and notes the moment, but with 100 ms to settle it
    // does not start the run. The record's time to ready is set here too, before any measuring.
    ASSERT_TRUE(run.ready_at.has_value());
    EXPECT_TRUE(w().platform->perf->ready_ms.has_value());
    step_at(0.05, run);
    EXPECT_FALSE(run.started_at) << "still settling";
    EXPECT_FALSE(w().platform->perf->measuring);
    // The settle time is over at exactly 100 ms, so the limit itself counts as reached. This step
    // starts the run and is not a frame of it.
    step_at(0.1, run);
    EXPECT_TRUE(w().platform->perf->measuring);
    EXPECT_EQ(w().tab.model.selection().size(), 11u) << "every entry is selected when the run starts";
    step_at(0.12, run);
    step_at(0.17, run);
    // A frame's time is the gap between one step and the next: 0.10 to 0.12 s gives 20 ms, and
    // 0.12 to 0.17 s gives 50 ms.
    EXPECT_EQ(w().platform->perf->frames, (std::vector<double>{20, 50}));

    ::testing::internal::CaptureStderr();
    // The run started at 0.1 s and lasts 0.5 s, so 0.6 s is its end. The step that ends it still
    // counts its own frame, which is why the report says n=3 and not n=2.
    const startup::perf::StepOutcome end = step_at(0.6, run);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(end.over);
    EXPECT_TRUE(printed.starts_with("PERF rows=12 view=Details sort=Name group=Category hidden=Hide\nPERF startup"))
        << printed;
    EXPECT_NE(printed.find("\nPERF frames n=3 "), std::string::npos) << printed;
    // The rows line goes to stderr alone. The file named by QUILLON_PERF_OUT holds everything from
    // the character after the first newline.
    EXPECT_EQ(read_file(out), printed.substr(printed.find('\n') + 1)) << "the report without its rows line";
}

TEST_F(PerfWindow, TheScenariosTypeScrollTheListTheSettingsAndTheMap) {
    // The blocks below share this window, and each starts a run of its own with its clock at zero,
    // so what one scenario leaves open or typed is still there for the next.
    ASSERT_TRUE(start());
    {
        PerfSettings typing;
        typing.kind = "ab";
        startup::perf::FrameRun run = started_run(typing);
        step_at(0.18, run);
        EXPECT_EQ(field_text(w().search_field->input), "a");
        step_at(0.30, run);
        EXPECT_EQ(field_text(w().search_field->input), "ab");
        step_at(0.42, run);
        EXPECT_EQ(field_text(w().search_field->input), "");
    }
    {
        PerfSettings nothing_typed;
        nothing_typed.kind = "";
        startup::perf::FrameRun run = started_run(nothing_typed);
        // Left undrawn, because a scroll that was wrongly requested would be used up by the layout
        // and the check of `pending` would pass for the wrong reason.
        step_at(0.3, run, false);
        EXPECT_EQ(field_text(w().search_field->input), "");
        EXPECT_FALSE(w().tab.list_scroll.state().pending) << "typing leaves the list where it is";
        t.run_until_parked();
    }
    {
        PerfSettings list;
        list.rows_per_sec = 20;
        startup::perf::FrameRun run = started_run(list);
        step_at(0.3, run, false);
        const auto& pending = w().tab.list_scroll.state().pending;
        ASSERT_TRUE(pending);
        // 0.3 s at 20 rows a second is row 6, still on the way down a list of 12 rows.
        EXPECT_EQ(pending->index, 6u);
        EXPECT_EQ(pending->strategy, uikit::ScrollStrategy::Top);
        t.run_until_parked();
    }
    {
        PerfSettings map;
        map.map = true;
        startup::perf::FrameRun run = started_run(map);
        const startup::perf::StepOutcome outcome = step_at(0.5, run);
        const auto* open = w().modal->get<window::ShortcutMap>();
        ASSERT_NE(open, nullptr);
        // 0.5 s is past four typing periods of 0.12 s, hence four characters; 0.62 s below is past
        // five.
        EXPECT_EQ(field_text(open->filter), "dupl");
        EXPECT_EQ(outcome.pointer, startup::perf::map_pointer(0.5, window().viewport_size()));
        step_at(0.62, run);
        // The same filter handle as before shows that the step found the open map and did not open
        // another, which would have had a new field.
        EXPECT_EQ(w().modal->get<window::ShortcutMap>()->filter, open->filter) << "the map stays open";
        EXPECT_EQ(field_text(open->filter), "dupli");
    }
    {
        // An empty value is enough to show the shortcuts editor. The variable is read when the
        // step runs, so it must be set before started_run makes the first one.
        env.set("QUILLON_PERF_KEYS", "");
        PerfSettings settings;
        settings.settings_scroll = true;
        settings.px_per_sec = 10000;
        startup::perf::FrameRun run = started_run(settings);
        EXPECT_TRUE(w().settings_open);
        EXPECT_TRUE(w().settings_page->shortcuts_editor_open) << "QUILLON_PERF_KEYS shows the shortcuts";
        env.unset("QUILLON_PERF_KEYS");
        step_at(0.002, run);
        EXPECT_FALSE(w().settings_page->shortcuts_editor_open) << "read at every step";
        // Read only after the step that closed the shortcuts editor has been drawn, since the room
        // to scroll depends on what the page shows. The lower limit of 1 px is the one
        // settings_scroll_offset keeps.
        const float room = std::max(1.0f, w().settings_page->scroll.max_offset());
        // The time is chosen for a distance of one and a half times the room. With 800 px of room
        // that is 0.12 s and 1200 px, which folds to 1600 - 1200 = 400, half the room.
        step_at(room / 10000 * 1.5, run);
        EXPECT_NEAR(w().settings_page->scroll.offset(), room / 2, 0.5) << "on the way back up";
    }
}

TEST_F(PerfWindow, TheAppsScenarioOpensTheSheetOnceAndCountsEachFramesGlyphs) {
    ASSERT_TRUE(start());
    PerfSettings apps;
    apps.apps = true;
    startup::perf::FrameRun run = started_run(apps);
    step_at(0.1, run);
    const auto* sheet = app::window::dialogs::apps_sheet_in(*w().modal);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->ext, "pdf");
    // The id is copied, as the sheet behind the pointer could be replaced by the next step. An
    // equal id afterwards means it was not.
    const std::uint64_t opened = sheet->sheet_id;
    step_at(0.2, run);
    EXPECT_EQ(app::window::dialogs::apps_sheet_in(*w().modal)->sheet_id, opened) << "the sheet stays open";
    // Three steps were made, at 0, 0.1 and 0.2 s, but the first only starts the run and adds no
    // count.
    EXPECT_EQ(run.glyphs.size(), 2u);
    EXPECT_EQ(startup::perf::glyphs_line({}), "PERF glyphs n=0");
    // The mean is 10.5 and prints as 10, so a half does not go up here; 35 / 3 = 11.67 below
    // prints as 12. No frames at all print no mean, which avoids a division by zero.
    EXPECT_EQ(startup::perf::glyphs_line({10, 11}), "PERF glyphs n=2 mean=10");
    EXPECT_EQ(startup::perf::glyphs_line({10, 12, 13}), "PERF glyphs n=3 mean=12");
}

TEST_F(PerfWindow, TheTerminalScenarioSendsItsCommandOnceAfterTheFirstSecond) {
    // A `yes` of our own first on the login shell's path counts the runs.
    const std::filesystem::path bin = dir.path() / "bin";
    const std::filesystem::path runs = dir.path() / "runs";
    // Appending gives one line for each time the program is started, so a command sent twice would
    // leave two lines in the file.
    write_file(bin / "yes", "#!/bin/sh\necho run >> '" + runs.string() + "'\n");
    std::filesystem::permissions(bin / "yes", std::filesystem::perms::owner_all);
    write_file(home() / ".profile", "PATH='" + bin.string() + "':\"$PATH\"; export PATH\n");
    use_plain_shell();
    env.set("QUILLON_PERF_TERMINAL", "1");
    // The flag belongs to the process, not to the window, so a test that ran earlier could have
    // left it set, and then no command would be sent.
    startup::perf::terminal_command_sent().store(false);
    ASSERT_TRUE(start());
    startup::perf::FrameRun run = started_run(PerfSettings{});
    ASSERT_TRUE(w().desktop->terminal_panel.terminals.contains(w().tab.id)) << "the panel opens for the tab";
    step_at(0.9, run);
    EXPECT_FALSE(startup::perf::terminal_command_sent().load());
    // Each of these steps is past the first second and could send the command; only the first of
    // them may.
    for (double at : {1.1, 1.2, 1.3}) step_at(at, run);
    EXPECT_TRUE(startup::perf::terminal_command_sent().load());
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(runs); }));
    // The shell is a real process that does not follow the test clock. The pause gives a second,
    // unwanted run time to write its line before the file is read.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(read_file(runs), "run\n");
}

TEST_F(PerfWindow, AnEmptyFolderNeverBecomesReady) {
    std::filesystem::create_directories(work() / "empty");
    main_window = open(work() / "empty");
    main = *uikit::AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
    // The scan has to be over first. Otherwise the run would be waiting for the listing to be
    // read, and the test would say nothing about an empty one.
    ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
    PerfSettings settings = run_of(0.1);
    settings.settle_ms = 0;
    startup::perf::FrameRun run{settings, std::nullopt, std::nullopt, {}};
    first = t.now();
    // The run would last 0.1 s, so if it had started at any of these steps but the last, a later
    // one would be its end.
    for (double at : {0.0, 1.0, 5.0}) EXPECT_FALSE(step_at(at, run).over);
    EXPECT_FALSE(run.ready_at);
    EXPECT_FALSE(w().platform->perf->measuring);
}

TEST_F(PerfWindow, TheVariablesStartTheFrameRunWhichQuitsWithoutSavingTheSession) {
    env.set("QUILLON_PERF", "0.05");
    env.set("QUILLON_PERF_SETTLE_MS", "0");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start());
    // At most 200 advances of 5 ms, one second of test time for a run of 0.05 s, so a run that
    // never quits fails the check below instead of hanging.
    for (int i = 0; i < 200 && !t.app().is_quitting(); ++i) t.advance(5ms);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(t.app().is_quitting());
    EXPECT_NE(printed.find("PERF rows=12 view=Details"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nPERF load ready_ms="), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(session_file()));
}

TEST_F(PerfWindow, TheRecordCountsSortRequestsAndTheBatchesThatAnswerThem) {
    // A run of 1000 s makes the window keep a record and does not end while the sort is under way.
    env.set("QUILLON_PERF", "1000");
    ASSERT_TRUE(start());
    ASSERT_TRUE(w().platform->perf.has_value());
    w().platform->perf->measuring = true;
    // A copy, not a reference: the checks below compare the live record with the counts as they
    // were before the sort request.
    const startup::perf::PerfStats before = *w().platform->perf;
    const std::uint32_t replacements = w().platform->perf->rows_replacements_during_scroll;
    act([](QuillonWindow& win, uikit::Window&, WindowCx& cx) { window::panes::set_sort_key(win, SortKey::size, cx); });
    // The sorted rows arrive after the request, not within it, so the test waits for the applied
    // count to rise.
    ASSERT_TRUE(t.run_until([&] { return w().platform->perf->sort_applied_total > before.sort_applied_total; },
                            std::chrono::seconds(30)));
    EXPECT_EQ(w().platform->perf->sort_calls_total, before.sort_calls_total + 1);
    EXPECT_EQ(w().platform->perf->sort_applied_total, before.sort_applied_total + 1);
    EXPECT_EQ(w().platform->perf->sync_display_ui_thread.size(), before.sync_display_ui_thread.size() + 1);
    EXPECT_GT(w().platform->perf->rows_replacements_during_scroll, replacements);
}

TEST_F(PerfWindow, TheWakeProbeTimesTwentyWakesAndQuits) {
    env.set("QUILLON_PERF_WAKE", "1");
    env.set("QUILLON_PERF_SETTLE_MS", "0");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start());
    t.advance(11s);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The test clock stands still between a wake and its frame, so the times are zero. The bound
    // is the refresh interval plus 2 ms: 16.67 + 2 = 18.67.
    EXPECT_EQ(printed, "PERF wake n=20 p50=0.00ms p95=0.00ms max=0.00ms refresh_ms=16.67 bound_ms=18.67\n");
    EXPECT_TRUE(t.app().is_quitting());
}

TEST_F(PerfWindow, TheHoverWakeOpensTheMapAndMovesThePointerWithoutMarkingTheWindow) {
    env.set("QUILLON_PERF_WAKE", "hover");
    env.set("QUILLON_PERF_SETTLE_MS", "0");
    // The display is given no refresh rate, and without one neither the interval nor the bound
    // derived from it can be worked out; both are expected as NaN at the end of the line.
    t.platform().set_displays({{{{0, 0}, {1920, 1080}}, 1, std::nullopt}});
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start());
    t.advance(1s);
    EXPECT_NE(w().modal->get<window::ShortcutMap>(), nullptr);
    t.advance(10s);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The x is the one map_pointer uses, half the width less 250 px.
    EXPECT_EQ(window().mouse_position(), (uikit::Point<float>{window().viewport_size().width * 0.5f - 250, 360}))
        << "the last wake is odd-numbered";
    EXPECT_TRUE(printed.starts_with("PERF wake n=")) << printed;
    EXPECT_TRUE(printed.ends_with(" refresh_ms=NaN bound_ms=NaN\n")) << printed;
}

TEST_F(PerfWindow, TheMinimizeProbeMinimizesAfterThreeSecondsAndTheProgramGoesOn) {
    env.set("QUILLON_PERF_MINIMIZE", "1");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start());
    t.advance(3100ms);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The whole output is compared, so this also shows that no report is printed.
    EXPECT_EQ(printed, "PERF minimized\n");
    EXPECT_FALSE(t.app().is_quitting());
    EXPECT_FALSE(w().platform->perf.has_value()) << "the probe alone keeps no record";
}

TEST_F(PerfWindow, AWakeRequestBecomesASampleAtTheNextFrame) {
    ASSERT_TRUE(start());
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.platform->perf.emplace(); });
    w().platform->perf->wake_requested = t.now();
    // The clock moves between the request and the frame, and that gap of 3 ms is the sample.
    t.platform().set_now(t.now() + 3ms);
    window().request_frame();
    t.run_until_parked();
    EXPECT_EQ(w().platform->perf->wake, (std::vector<double>{3.0}));
    // The request is cleared once it is answered, or the next frame would count it a second time.
    EXPECT_FALSE(w().platform->perf->wake_requested);
}

}  // namespace
}  // namespace quillon::app::testing
