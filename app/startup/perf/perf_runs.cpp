/*
 * Drives the scripted performance runs of a main window and prints their results to standard
 * error. set_up_perf_runs creates the statistics and starts either a chain of frame callbacks or
 * the wake probe, plus the separate minimize probe. In a frame run, perf_frame_step moves the
 * shared FrameRun from waiting for the listing through settling to measuring, and its outcome
 * tells schedule_frame whether to go on. Both kinds of run reach the host through the link, stop
 * when the link answers false before their work is done, and quit the program at their end.
 */
#include "app/startup/perf/perf_runs.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "core/log.h"
#include "fs/own_files.h"
#include "uikit/element/list.h"
#include "uikit/frame/frame.h"

namespace quillon::app::startup::perf {
namespace {

constexpr std::string_view kLog = "quillon::perf";

using namespace std::chrono_literals;

constexpr std::string_view kMapFilter = "duplicate";
// The closing carriage return stands for the Enter key; the shell then prints 200000 lines, a
// burst of output for the terminal to draw.
constexpr std::string_view kTerminalCommand = "yes | head -200000\r";
constexpr int kWakes = 20;

double seconds_between(uikit::TimePoint from, uikit::TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

double milliseconds_between(uikit::TimePoint from, uikit::TimePoint to) {
    // Clamped at 0, so a clock reading earlier than its reference adds no negative interval to the
    // samples.
    return to < from ? 0.0 : std::chrono::duration<double, std::milli>(to - from).count();
}

// Straight to standard error, not through the logger: scripts read these lines.
void print_line(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The names the report gives the view, sort, grouping and hidden-items modes, in the
// order of their values.
constexpr std::array<std::string_view, 4> kViewNames{"Compact", "Details", "Preview", "Grid"};
constexpr std::array<std::string_view, 5> kSortNames{"Name", "Modified", "Created", "Size", "Kind"};
constexpr std::array<std::string_view, 6> kGroupNames{"None", "Kind", "Category", "Modified", "Size", "Initial"};
constexpr std::array<std::string_view, 3> kHiddenNames{"Hide", "Show", "Only"};

template <typename Mode, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, Mode mode) {
    const auto index = static_cast<std::size_t>(mode);
    // A value beyond the table prints as "?" and does not read past the array; a new mode needs
    // its name added at the matching position.
    return index < N ? names[index] : std::string_view("?");
}

void end_of_run_report(PerfHost& host, const FrameRun& run) {
    // The statistics must exist here; perf_frame_step has checked them before it calls.
    std::string report = perf_report(*host.stats());
    if (run.settings.apps) report += "\n" + glyphs_line(run.glyphs);
    // The rows line is printed only: the file written below holds the report without it. Printing
    // comes first, so a failed write costs just the file.
    print_line(rows_line(host.listing()) + "\n" + report);
    if (const char* out = std::getenv("QUILLON_PERF_OUT"); out != nullptr && *out != '\0') {
        if (auto written = fs::write_file_atomically(out, report + "\n"); !written)
            QLOG_DEBUG(kLog, "the performance report was not written to {}: {}", out, written.error().text);
    }
}

// The glyph sprites the window's last frame drew.
std::size_t frame_glyphs(const uikit::Window& window) {
    const auto& scene = window.frame().scene();
    return scene.monochrome_sprites().size() + scene.subpixel_sprites().size();
}

// The scenarios of step 5, the first that applies; answers the pointer's place, if any.
std::optional<uikit::Point<float>> run_scenario(PerfHost& host, uikit::Window& window, const PerfSettings& settings,
                                                double e) {
    // The order of these tests is the precedence: search text, terminal, shortcut map, apps sheet,
    // settings page, and the list when none of them is asked for.
    if (settings.kind) {
        host.show_search_text(typed_prefix(*settings.kind, e));
        return std::nullopt;
    }
    if (std::getenv("QUILLON_PERF_TERMINAL") != nullptr) {
        // Once the command has been sent no new terminal is started, so one that closes afterwards
        // stays closed.
        if (!host.has_tab_terminal() && !terminal_command_sent().load()) host.start_tab_terminal();
        // The exchange stands last so that the flag is set only when the terminal runs and more
        // than a second has passed. It lets a single frame through; a failed write is logged and
        // not tried again.
        if (host.has_tab_terminal() && host.tab_terminal_running() && e > 1.0 &&
            !terminal_command_sent().exchange(true)) {
            if (auto sent = host.write_to_tab_terminal(kTerminalCommand); !sent)
                QLOG_DEBUG(kLog, "the terminal scenario's command was not sent: {}", sent.error().text);
        }
        return std::nullopt;
    }
    if (settings.map) {
        host.open_shortcut_map();
        host.show_map_filter(typed_prefix(kMapFilter, e));
        return map_pointer(e, window.viewport_size());
    }
    if (settings.apps) {
        host.open_apps_sheet();
        // The sheet may have no scroll handle yet; this frame then leaves it unscrolled and a
        // later one tries again.
        if (uikit::ScrollHandle* scroll = host.apps_sheet_scroll())
            scroll->set_offset(settings_scroll_offset(e, settings.px_per_sec, scroll->max_offset()));
        return std::nullopt;
    }
    if (settings.settings_scroll) {
        host.open_settings_page();
        host.show_shortcuts_editor(std::getenv("QUILLON_PERF_KEYS") != nullptr);
        uikit::ScrollHandle& scroll = host.settings_scroll();
        scroll.set_offset(settings_scroll_offset(e, settings.px_per_sec, scroll.max_offset()));
        return std::nullopt;
    }
    host.scroll_list_to_row(list_scroll_row(e, settings.rows_per_sec, host.listing().shown_rows));
    return std::nullopt;
}

// One frame of the run, then the next one asked for, until the run is over.
void schedule_frame(uikit::Window& window, PerfLink link, std::shared_ptr<FrameRun> run) {
    // The callback shares ownership of the run, which carries its state from one frame to the next
    // and is freed when no further frame is scheduled.
    window.on_next_frame([link = std::move(link), run](uikit::Window& win) {
        StepOutcome outcome;
        // A false answer means that the host could not be reached; nothing is scheduled any more
        // and the chain ends without quitting the program.
        if (!link(&win, [&](PerfHost& host) { outcome = perf_frame_step(host, win, *run); })) return;
        // The pointer event is sent after the link call has returned, not from within the step
        // that holds the host.
        if (outcome.pointer) win.dispatch(uikit::MouseMoveEvent{*outcome.pointer, std::nullopt, {}});
        if (outcome.over) {
            win.app().quit();
            return;
        }
        schedule_frame(win, link, run);
        win.request_frame();
    });
}

// The frame interval of the display the window is on, in milliseconds.
std::optional<double> display_interval_ms(const uikit::Window& window) {
    const std::vector<uikit::Display> displays = window.displays();
    const uikit::Bounds<float> bounds = window.bounds().bounds;
    // The centre decides, so a window lying across two displays counts for the one its middle is
    // on.
    const uikit::Point<float> centre{bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
    // Off every display, the window counts as on the primary one, which the platforms list first.
    auto chosen = std::ranges::find_if(displays, [&](const uikit::Display& d) { return d.bounds.contains(centre); });
    if (chosen == displays.end()) chosen = displays.begin();
    // The second comparison with end() covers an empty display list. A display at 60 Hz gives 1000
    // / 60, about 16.67 ms.
    if (chosen == displays.end() || !chosen->refresh_rate || *chosen->refresh_rate <= 0) return std::nullopt;
    return 1000.0 / *chosen->refresh_rate;
}

std::string two_decimals(std::optional<double> value) {
    return value ? fmt::format("{:.2f}", *value) : std::string("NaN");
}

// The parameters are taken by value because the coroutine runs on after its caller has returned;
// references could dangle at the first wait.
uikit::Task<void> wake_probe(PerfLink link, uikit::WindowId id, WakeProbe probe, uikit::AsyncCtx acx) {
    for (;;) {
        bool ready = false;
        if (!link(nullptr, [&](PerfHost& host) { ready = listing_ready(host.listing()); })) co_return;
        if (ready) break;
        // Readiness is polled every 100 ms without a time limit; the wait ends early only when the
        // link fails.
        co_await acx.timer(100ms);
    }
    co_await acx.timer(std::chrono::milliseconds(probe.settle_ms));
    if (probe.hover)
        if (uikit::Window* window = acx.app().window(id))
            (void)link(window, [](PerfHost& host) { host.open_shortcut_map(); });
    for (int wake = 0; wake < kWakes; ++wake) {
        co_await acx.timer(500ms);
        // The window is looked up afresh after each wait, since it can close while the coroutine
        // sleeps and an older pointer would then dangle.
        uikit::Window* window = acx.app().window(id);
        if (window == nullptr) continue;
        const bool noted = link(nullptr, [&](PerfHost& host) {
            std::optional<PerfStats>& stats = host.stats();
            if (!stats) return;
            // The time is noted before the redraw is triggered, so the measured delay includes the
            // whole way from the request. In hover mode the pointer move below is the trigger and
            // notify is left out.
            stats->wake_requested = acx.app().now();
            if (!probe.hover) host.notify();
        });
        if (noted && probe.hover) {
            const float x = window->viewport_size().width * 0.5f - 250;
            // The height alternates between 300 and 360, so each wake moves the pointer to a new
            // place.
            window->dispatch(uikit::MouseMoveEvent{{x, wake % 2 == 0 ? 300.0f : 360.0f}, std::nullopt, {}});
        }
    }
    // A last wait gives the final wake time to become a frame before the samples are summed up.
    co_await acx.timer(500ms);
    std::string summary = "n=0";
    (void)link(nullptr, [&](PerfHost& host) {
        if (host.stats()) summary = perf_summary(host.stats()->wake);
    });
    std::optional<double> refresh;
    if (uikit::Window* window = acx.app().window(id)) refresh = display_interval_ms(*window);
    // The bound is one display interval plus 2 ms: at 60 Hz the line shows 16.67 and 18.67. With
    // the window gone or the rate unknown both read NaN.
    print_line(fmt::format("PERF wake {} refresh_ms={} bound_ms={}", summary, two_decimals(refresh),
                           two_decimals(refresh ? std::optional<double>(*refresh + 2.0) : std::nullopt)));
    acx.app().quit();
}

uikit::Task<void> minimize_probe(uikit::WindowId id, uikit::AsyncCtx acx) {
    // The wait is fixed and does not look at the listing, so this probe can run beside either of
    // the other two.
    co_await acx.timer(3s);
    uikit::Window* window = acx.app().window(id);
    if (window == nullptr) co_return;
    window->minimize();
    print_line("PERF minimized");
}

}  // namespace

std::atomic<bool>& terminal_command_sent() {
    // One flag for the whole process: with several windows measuring, the command still goes out
    // once.
    static std::atomic<bool> sent{false};
    return sent;
}

bool listing_ready(const PerfListing& listing) {
    // A finished listing without rows does not count, so a run over an empty folder keeps waiting.
    return !listing.scanning && listing.rows > 0;
}

std::string glyphs_line(const std::vector<std::size_t>& glyphs) {
    // Returning early also keeps the mean below from dividing by zero.
    if (glyphs.empty()) return "PERF glyphs n=0";
    double total = 0;
    for (const std::size_t g : glyphs) total += static_cast<double>(g);
    return fmt::format("PERF glyphs n={} mean={:.0f}", glyphs.size(), total / static_cast<double>(glyphs.size()));
}

std::string rows_line(const PerfListing& listing) {
    return fmt::format("PERF rows={} view={} sort={} group={} hidden={}", listing.rows,
                       name_of(kViewNames, listing.view_mode), name_of(kSortNames, listing.view_options.sort_key),
                       name_of(kGroupNames, listing.view_options.group_mode), name_of(kHiddenNames, listing.hidden));
}

StepOutcome perf_frame_step(PerfHost& host, uikit::Window& window, FrameRun& run) {
    std::optional<PerfStats>& stats = host.stats();
    // Without statistics there is nothing to measure; the run counts as over, and schedule_frame
    // then quits the program.
    if (!stats) return {true, std::nullopt};
    const uikit::TimePoint now = host.app().now();
    // 1. The first time the listing is ready.
    if (!run.ready_at && listing_ready(host.listing())) {
        run.ready_at = now;
        note_perf_ready(*stats, now);
    }
    // 2. The start, once the listing has settled.
    if (run.ready_at && !run.started_at &&
        milliseconds_between(*run.ready_at, now) >= static_cast<double>(run.settings.settle_ms)) {
        run.started_at = now;
        if (run.settings.select_all) host.select_every_entry();
        stats->measuring = true;
    }
    // 3. Nothing before the start; the frame intervals after it.
    if (!run.started_at) return {};
    const double e = seconds_between(*run.started_at, now);
    // An interval needs two frames, so the first measured one only leaves its time in last_frame.
    // Glyph counts are added together with intervals, which keeps both lists matched frame by
    // frame.
    if (stats->last_frame) {
        stats->frames.push_back(milliseconds_between(*stats->last_frame, now));
        if (run.settings.apps) run.glyphs.push_back(frame_glyphs(window));
    }
    stats->last_frame = now;
    // 4. The end.
    if (e >= run.settings.amount) {
        end_of_run_report(host, run);
        return {true, std::nullopt};
    }
    // 5. The scenario.
    StepOutcome outcome;
    outcome.pointer = run_scenario(host, window, run.settings, e);
    host.notify();
    return outcome;
}

void set_up_perf_runs(PerfHost& host, uikit::Window& window, const PerfPlan& plan, PerfLink link) {
    uikit::App& app = host.app();
    if (plan.frame_run || plan.wake) {
        // The statistics must exist before a run is started, since perf_frame_step takes their
        // absence for the end. Their start is moved back to the window's opening, so ready_ms
        // includes the time before this call.
        host.stats().emplace();
        host.stats()->start = host.opened_at();
    }
    if (plan.frame_run) {
        // Each step's frame as soon as it can be made: the run times making them.
        app.set_frame_pacing(false);
        // FrameRun is shared because each scheduled callback hands it on to the next.
        auto run = std::make_shared<FrameRun>();
        run->settings = *plan.frame_run;
        schedule_frame(window, std::move(link), std::move(run));
        window.request_frame();
        app.platform().wake();
    } else if (plan.wake) {
        app.spawn([link = std::move(link), id = window.id(), probe = *plan.wake](uikit::AsyncCtx acx) {
               // The captured values are passed as copies into the coroutine's own frame, so it
               // does not depend on this lambda staying alive.
               return wake_probe(link, id, probe, acx);
           })
            .detach();
    }
    if (plan.minimize) app.spawn([id = window.id()](uikit::AsyncCtx acx) { return minimize_probe(id, acx); }).detach();
}

}  // namespace quillon::app::startup::perf
