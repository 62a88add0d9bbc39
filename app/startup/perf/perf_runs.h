#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/startup/perf/perf_plan.h"
#include "app/window/fwd.h"
#include "uikit/app.h"

// The scripted runs of a main window: the frame run that drives one scenario a frame, the
// wake probe and the minimize probe. Everything runs on the UI thread.
namespace quillon::app::startup::perf {

using PerfCx = uikit::Ctx<window::QuillonWindow>;

// What a frame run drives in the areas above the harness, given by the window.
struct PerfDriver {
    // Brings row `row` of the active tab's shown rows to the top of the list at the next
    // layout, even when it is in view already.
    std::function<void(window::QuillonWindow&, std::size_t row)> scroll_list_to_row;
};

// Schedules what `plan` asks for in the window being made: a fresh record and the frame
// driver for a frame run, else the wake probe; and the minimize probe beside either.
void set_up_perf_runs(window::QuillonWindow& w, uikit::Window& window, PerfCx& cx, const PerfPlan& plan,
                      PerfDriver driver);

// Whether the active tab's listing is ready to be measured: read, and not empty.
bool listing_ready(const window::QuillonWindow& w);

// The frame driver's own state across its steps.
struct FrameRun {
    PerfSettings settings;
    std::optional<uikit::TimePoint> ready_at;
    std::optional<uikit::TimePoint> started_at;
    std::vector<std::size_t> glyphs;  // the glyph sprites of each measured frame, in the apps run
    PerfDriver driver;
};

// "PERF glyphs n=… mean=…": the mean glyph sprites of a frame, rounded to a whole number.
std::string glyphs_line(const std::vector<std::size_t>& glyphs);

struct StepOutcome {
    bool over = false;
    std::optional<uikit::Point<float>> pointer;  // where the driver moves the pointer
};

// One step of the frame run at the app's clock: waits for the listing and the settle
// time, then runs the scenario; at the end it prints the report.
StepOutcome perf_frame_step(window::QuillonWindow& w, uikit::Window& window, PerfCx& cx, FrameRun& run);

// "PERF rows=… view=… sort=… group=… hidden=…" for the window's listing and view.
std::string rows_line(const window::QuillonWindow& w);

// Set once the terminal scenario has sent its command, for the whole process.
std::atomic<bool>& terminal_command_sent();

}  // namespace quillon::app::startup::perf
