// The terminal view as the root of a real 1100x720 window, drawn frame after frame while its
// /bin/sh waits at the prompt, then while it prints coloured lines (basic, 256-colour and
// true-colour foregrounds, backgrounds, bold) as fast as it can, then once more with the same
// full page on the screen after the printing was interrupted. Reports for each the frame
// time (median, 95th percentile), the UI thread's and the whole process's CPU time per
// frame, and how much of the frame went to drawing the scene (the renderer's encoding for the
// GPU, its wait for the rasteriser and the present), beside window_gl_floor's clear and swap
// of the same window size and its page of as many glyph quads as the flood's frames drew,
// run before and after in the same session. Goal: the flood's 95th percentile at most 1.25
// times the clear and swap.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" terminal_flood [frames]
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/terminal/terminal_view.h"
#include "bench/support/gl_floor.h"
#include "bench/support/timing.h"
#include "bench/support/window_frames.h"
#include "renderer/window/window_gpu.h"
#include "terminal/screen.h"
#include "terminal/session.h"
#include "uikit/app.h"
#include "uikit/exec/channel.h"
#include "uikit/frame/window.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon;
using quillon::bench::clock_ms;
using quillon::bench::floor_frame_ms;
using quillon::bench::FloorTimes;
using quillon::bench::mean;
using quillon::bench::percentile;

// Every line changes colour mid-word and ends with plain text, so that a frame holds many
// runs, background rectangles and words.
constexpr const char* kFlood =
    "i=0; while :; do i=$((i+1)); printf '\\033[31m%d red \\033[32mgreen \\033[1;34mbold blue\\033[0m "
    "\\033[43;30m on yellow \\033[0m \\033[38;5;208mindexed 208\\033[0m \\033[38;2;40;200;120mtrue colour\\033[0m "
    "plain words to the end of the line %d\\n' $i $i; done\r";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "terminal_flood: %s\n", what.c_str());
    std::exit(1);
}

struct Measured : quillon::bench::FrameSamples {
    double glyphs_per_frame = 0;
    double process_cpu_ms_per_frame = 0;
    std::size_t screens_changed = 0;
};

std::string top_line(quillon::terminal::TerminalSession& session) {
    const quillon::terminal::ScreenSnapshot shown = quillon::terminal::screen_snapshot(session);
    std::string top;
    if (!shown.rows.empty())
        for (const quillon::terminal::TextRun& run : shown.rows.front()) top += run.text;
    return top;
}

// Draws `warmup` frames, then `frames` measured ones, each asked for as soon as the last
// is done, as a view that is woken by every block of output is.
Measured draw_frames(quillon::uikit::App& app, quillon::uikit::SdlPlatform& sdl, quillon::uikit::Window& window,
                     quillon::terminal::TerminalSession& session, quillon::bench::Drawing& drawing, int warmup,
                     int frames) {
    Measured m;
    std::string last_top;
    double process_start = 0;
    std::size_t glyphs = 0;
    for (int i = 0; i < warmup + frames; ++i) {
        if (i == warmup) process_start = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
        drawing = {};
        const quillon::bench::FrameCost cost = quillon::bench::draw_frame(app, sdl, window);
        if (i < warmup) continue;
        m.add(cost, drawing);
        glyphs += drawing.glyphs;
        std::string top = top_line(session);
        if (top != last_top) ++m.screens_changed;
        last_top = std::move(top);
    }
    m.process_cpu_ms_per_frame = (clock_ms(CLOCK_PROCESS_CPUTIME_ID) - process_start) / frames;
    m.glyphs_per_frame = static_cast<double>(glyphs) / frames;
    return m;
}

// Draws frames until the shell has printed nothing through `quiet` frames in a row.
void wait_for_quiet(quillon::uikit::App& app, quillon::uikit::SdlPlatform& sdl, quillon::uikit::Window& window,
                    quillon::terminal::TerminalSession& session, int quiet) {
    for (int still = 0; still < quiet;) {
        sdl.wait(sdl.now());
        window.request_frame();
        app.run_until_parked();
        still = quillon::terminal::session_has_new_output(session) ? 0 : still + 1;
    }
}

struct Phases {
    Measured idle;
    Measured flood;
    Measured page;
};

using quillon::app::desktop::TerminalView;

// The window's root: the terminal view filling it, drawn as the terminal panel draws it.
struct FloodWindow {
    quillon::uikit::Handle<TerminalView> view;

    quillon::uikit::Element render(quillon::uikit::Window& window, quillon::uikit::Ctx<FloodWindow>& cx) {
        return cx.app().update(view, [&](TerminalView& v, TerminalView::Cx& vcx) {
            return quillon::app::ui::terminal::paint_terminal_grid(v, window, vcx);
        });
    }
};

// The same view drawn while its shell waits at the prompt, while it floods the screen, and
// with the flooded page standing after an interrupt.
Phases measure(int warmup, int frames) {
    auto platform = quillon::uikit::SdlPlatform::create();
    if (!platform) fail(platform.error());
    quillon::uikit::SdlPlatform* sdl = platform->get();
    quillon::uikit::App app(std::move(*platform));
    auto installed = quillon::renderer::install(app);
    if (!installed) fail(installed.error());
    quillon::bench::Drawing drawing;
    quillon::bench::measure_drawing(app, *installed, drawing);

    auto [wake_tx, wake_rx] = quillon::uikit::make_channel<quillon::app::desktop::TerminalWake>(0);
    auto spawned = quillon::terminal::spawn_session(std::filesystem::temp_directory_path(),
                                                    [tx = std::move(wake_tx)]() mutable { (void)tx.send({}); });
    if (!spawned) fail("the shell did not start: " + spawned.error());
    std::shared_ptr<quillon::terminal::TerminalSession> session = *spawned;

    quillon::uikit::WindowOptions options;
    options.title = "terminal flood";
    options.size = {1100, 720};
    options.app_id = "quillon-terminal-flood";
    const quillon::uikit::Handle<TerminalView> view =
        quillon::app::desktop::create_terminal_view(app, session, true, std::move(wake_rx));
    auto opened = app.open_window<FloodWindow>(options, [&](quillon::uikit::Window&, quillon::uikit::App& a) {
        return a.create<FloodWindow>([&](quillon::uikit::Ctx<FloodWindow>&) { return FloodWindow{view}; });
    });
    if (!opened) fail(opened.error());
    quillon::uikit::Window* window = app.window(opened->id());
    window->focus(app.read(view).focus_handle);

    Phases phases;
    phases.idle = draw_frames(app, *sdl, *window, *session, drawing, warmup, frames);
    if (!quillon::terminal::session_write(*session, kFlood)) fail("the shell took no input");
    phases.flood = draw_frames(app, *sdl, *window, *session, drawing, warmup, frames);
    if (!quillon::terminal::session_write(*session, "\x03")) fail("the shell took no interrupt");
    wait_for_quiet(app, *sdl, *window, *session, 50);
    phases.page = draw_frames(app, *sdl, *window, *session, drawing, warmup, frames);
    return phases;
}

void print(const char* what, const Measured& m, int frames) {
    std::printf("  %s: top line changed in %zu of %d frames, %.0f glyphs a frame\n", what, m.screens_changed, frames,
                m.glyphs_per_frame);
    std::printf("    frame time: mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms\n", mean(m.frame_ms),
                percentile(m.frame_ms, 0.5), percentile(m.frame_ms, 0.95),
                *std::max_element(m.frame_ms.begin(), m.frame_ms.end()));
    std::printf("    UI thread CPU per frame: mean %.2f ms, p95 %.2f ms; whole process %.2f ms\n",
                mean(m.thread_cpu_ms), percentile(m.thread_cpu_ms, 0.95), m.process_cpu_ms_per_frame);
    std::vector<double> layer_cpu(m.thread_cpu_ms.size());
    for (std::size_t i = 0; i < layer_cpu.size(); ++i) layer_cpu[i] = m.thread_cpu_ms[i] - m.drawing_cpu_ms[i];
    std::printf(
        "    of a frame: the view and the UI layer (render, layout, paint) %.2f ms of UI thread CPU; the renderer "
        "(GPU encoding, rasteriser, present) %.2f ms of time, p95 %.2f ms, of which %.2f ms UI thread CPU\n",
        mean(layer_cpu), mean(m.drawing_ms), percentile(m.drawing_ms, 0.95), mean(m.drawing_cpu_ms));
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("SHELL", "/bin/sh", 1);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;

    const std::optional<FloorTimes> floor_before = floor_frame_ms(frames, 0);
    const Phases phases = measure(60, frames);
    const int glyphs = static_cast<int>(phases.flood.glyphs_per_frame + 0.5);
    const std::optional<FloorTimes> glyph_floor = floor_frame_ms(frames, glyphs);
    const std::optional<FloorTimes> floor_after = floor_frame_ms(frames, 0);

    std::printf("terminal_flood: %d frames each of the terminal view at 1100x720\n", frames);
    print("shell at its prompt", phases.idle, frames);
    print("shell printing coloured lines", phases.flood, frames);
    print("the same full page, the printing interrupted", phases.page, frames);
    if (!floor_before || !floor_after || !glyph_floor) return quillon::bench::floor_did_not_run();
    const double floor = (floor_before->ms + floor_after->ms) / 2;
    std::printf(
        "  floor (window_gl_floor) clear and swap: %.2f ms before, %.2f ms after (its single frames' p95 %.2f and "
        "%.2f ms)\n",
        floor_before->ms, floor_after->ms, floor_before->p95_ms, floor_after->p95_ms);
    std::printf("  floor with a page of %d glyph quads (window_gl_floor): %.2f ms, p95 %.2f ms\n", glyphs,
                glyph_floor->ms, glyph_floor->p95_ms);
    const double ratio = percentile(phases.flood.frame_ms, 0.95) / floor;
    std::printf("  flood p95 frame time / floor frame time: %.2f (goal: at most 1.25) %s\n", ratio,
                ratio <= 1.25 ? "met" : "MISSED");
    std::printf(
        "  beside the floor: the glyph page %.2f, the still full page's p95 %.2f, the prompt's p95 %.2f; flood p95 / "
        "glyph page %.2f\n",
        glyph_floor->ms / floor, percentile(phases.page.frame_ms, 0.95) / floor,
        percentile(phases.idle.frame_ms, 0.95) / floor, percentile(phases.flood.frame_ms, 0.95) / glyph_floor->ms);
    return 0;
}
