#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/setting_words.h"
#include "app/settings/view_options.h"
#include "app/startup/perf/perf.h"
#include "app/startup/perf/perf_plan.h"
#include "core/sys/system_error.h"
#include "uikit/app.h"
#include "uikit/fwd.h"

// The scripted runs of a main window: the frame run that drives one scenario a frame, the
// wake probe and the minimize probe. Everything runs on the UI thread. The runs decide
// what happens when; the window does it, through the host it gives for each update.
namespace quillon::app::startup::perf {

// The active tab's listing as a run reads it: whether it is still being read, its rows
// and the rows it shows, and the view it is shown in.
struct PerfListing {
    bool scanning = false;
    std::size_t rows = 0;
    std::size_t shown_rows = 0;
    settings::ViewMode view_mode = settings::ViewMode::details;
    settings::ViewOptions view_options;
    settings::HiddenMode hidden = settings::HiddenMode::hide;
};

// The window as a run sees it during one update of it: the run's record, the listing it
// waits for and the scenarios it drives. The window gives one for each update; the runs
// never see the window itself.
class PerfHost {
public:
    virtual ~PerfHost() = default;

    virtual uikit::App& app() = 0;
    // Redraws the window.
    virtual void notify() = 0;

    // The window's record of a run, none outside one, and when the window opened.
    virtual std::optional<PerfStats>& stats() = 0;
    virtual uikit::TimePoint opened_at() = 0;

    virtual PerfListing listing() = 0;
    // Selects every entry of the active tab's listing, in name order.
    virtual void select_every_entry() = 0;

    // The scenarios. The title bar's search field shows `text`.
    virtual void show_search_text(const std::string& text) = 0;
    // Brings row `row` of the active tab's shown rows to the top of the list at the next
    // layout, even when it is in view already.
    virtual void scroll_list_to_row(std::size_t row) = 0;
    // The shortcut map opens unless it is open; its filter shows `text` while it is.
    virtual void open_shortcut_map() = 0;
    virtual void show_map_filter(const std::string& text) = 0;
    // The apps sheet opens on the listing's first PDF unless it is open; its body's
    // scroll while it is.
    virtual void open_apps_sheet() = 0;
    virtual uikit::ScrollHandle* apps_sheet_scroll() = 0;
    // The settings page opens unless it is open, with its shortcuts editor shown or not;
    // its scroll.
    virtual void open_settings_page() = 0;
    virtual void show_shortcuts_editor(bool shown) = 0;
    virtual uikit::ScrollHandle& settings_scroll() = 0;
    // The active tab's terminal: whether the panel has one, opening it, whether its
    // session runs, and writing to that session.
    virtual bool has_tab_terminal() = 0;
    virtual void start_tab_terminal() = 0;
    virtual bool tab_terminal_running() = 0;
    virtual std::expected<void, SystemError> write_to_tab_terminal(std::string_view bytes) = 0;
};

// A weak way back to the window being measured, kept by the runs across frames and
// awaits: runs `fn` on the window's host while the window lives, `window` being the
// platform window when one is at hand (the scenarios need it); answers whether it ran.
using PerfLink = std::function<bool(uikit::Window* window, const std::function<void(PerfHost&)>& fn)>;

// Schedules what `plan` asks for in the window being made: a fresh record and the frame
// driver for a frame run, else the wake probe; and the minimize probe beside either.
void set_up_perf_runs(PerfHost& host, uikit::Window& window, const PerfPlan& plan, PerfLink link);

// Whether the active tab's listing is ready to be measured: read, and not empty.
bool listing_ready(const PerfListing& listing);

// The frame driver's own state across its steps.
struct FrameRun {
    PerfSettings settings;
    std::optional<uikit::TimePoint> ready_at;
    std::optional<uikit::TimePoint> started_at;
    std::vector<std::size_t> glyphs;  // the glyph sprites of each measured frame, in the apps run
};

// "PERF glyphs n=… mean=…": the mean glyph sprites of a frame, rounded to a whole number.
std::string glyphs_line(const std::vector<std::size_t>& glyphs);

struct StepOutcome {
    bool over = false;
    std::optional<uikit::Point<float>> pointer;  // where the driver moves the pointer
};

// One step of the frame run at the app's clock in the window shown in `window`: waits
// for the listing and the settle time, then runs the scenario; at the end it prints the
// report.
StepOutcome perf_frame_step(PerfHost& host, uikit::Window& window, FrameRun& run);

// "PERF rows=… view=… sort=… group=… hidden=…" for the window's listing and view.
std::string rows_line(const PerfListing& listing);

// Set once the terminal scenario has sent its command, for the whole process.
std::atomic<bool>& terminal_command_sent();

}  // namespace quillon::app::startup::perf
