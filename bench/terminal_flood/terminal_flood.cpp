// The terminal view as the root of a real 1100x720 window, drawn frame after frame while its
// /bin/sh waits at the prompt, then while it prints coloured lines (basic, 256-colour and
// true-colour foregrounds, backgrounds, bold) as fast as it can. Reports for each the frame
// time (median, 95th percentile), the UI thread's and the whole process's CPU time per
// frame, and window_gl_floor's clear and swap of the same window size, run before and after
// in the same session. Goal: the flood's 95th percentile at most 1.25 times the floor's.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24" terminal_flood [frames]
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/terminal_view.h"
#include "renderer/window/window_gpu.h"
#include "terminal/screen.h"
#include "terminal/session.h"
#include "uikit/app.h"
#include "uikit/exec/channel.h"
#include "uikit/frame/window.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

// Every line changes colour mid-word and ends with plain text, so that a frame holds many
// runs, background rectangles and words.
constexpr const char* kFlood =
    "i=0; while :; do i=$((i+1)); printf '\\033[31m%d red \\033[32mgreen \\033[1;34mbold blue\\033[0m "
    "\\033[43;30m on yellow \\033[0m \\033[38;5;208mindexed 208\\033[0m \\033[38;2;40;200;120mtrue colour\\033[0m "
    "plain words to the end of the line %d\\n' $i $i; done\r";

double cpu_ms(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

double mean(const std::vector<double>& samples) {
    return std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
}

// The floor's time for one clear and swap, from its own report.
std::optional<double> floor_frame_ms(int frames) {
    const std::string command = std::string(GL_FLOOR_PROGRAM) + " " + std::to_string(frames);
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return std::nullopt;
    std::optional<double> ms;
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        double value = 0;
        if (std::sscanf(line, "GL floor, clear and swap of 1100x720: %lf ms a frame", &value) == 1) ms = value;
    }
    ::pclose(out);
    return ms;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "terminal_flood: %s\n", what.c_str());
    std::exit(1);
}

struct Measured {
    std::vector<double> frame_ms;
    std::vector<double> thread_cpu_ms;
    double process_cpu_ms_per_frame = 0;
    std::size_t screens_changed = 0;
};

// Draws `warmup` frames, then `frames` measured ones, each asked for as soon as the last
// is done, as a view that is woken by every block of output is.
Measured draw_frames(uikit::App& app, uikit::SdlPlatform& sdl, uikit::Window& window,
                     terminal::TerminalSession& session, int warmup, int frames) {
    Measured m;
    std::string last_top;
    double process_start = 0;
    for (int i = 0; i < warmup + frames; ++i) {
        if (i == warmup) process_start = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = Clock::now();
        const double thread_start = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        sdl.wait(sdl.now());
        window.request_frame();
        app.run_until_parked();
        const double thread_end = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        const auto end = Clock::now();
        if (i < warmup) continue;
        m.frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        m.thread_cpu_ms.push_back(thread_end - thread_start);
        const terminal::ScreenSnapshot shown = terminal::screen_snapshot(session);
        std::string top;
        if (!shown.rows.empty())
            for (const terminal::TextRun& run : shown.rows.front()) top += run.text;
        if (top != last_top) ++m.screens_changed;
        last_top = std::move(top);
    }
    m.process_cpu_ms_per_frame = (cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - process_start) / frames;
    return m;
}

// The same view drawn while its shell waits at the prompt, then while it floods the screen.
std::pair<Measured, Measured> measure(int warmup, int frames) {
    auto platform = uikit::SdlPlatform::create();
    if (!platform) fail(platform.error());
    uikit::SdlPlatform* sdl = platform->get();
    uikit::App app(std::move(*platform));
    if (auto installed = renderer::install(app); !installed) fail(installed.error());

    auto [wake_tx, wake_rx] = uikit::make_channel<app::ui::TerminalWake>(0);
    auto spawned = terminal::spawn_session(std::filesystem::temp_directory_path(),
                                           [tx = std::move(wake_tx)]() mutable { (void)tx.send({}); });
    if (!spawned) fail("the shell did not start: " + spawned.error());
    std::shared_ptr<terminal::TerminalSession> session = *spawned;

    uikit::WindowOptions options;
    options.title = "terminal flood";
    options.size = {1100, 720};
    options.app_id = "quillon-terminal-flood";
    auto opened = app.open_window<app::ui::TerminalView>(options, [&](uikit::Window&, uikit::App& a) {
        return app::ui::create_terminal_view(a, session, true, std::move(wake_rx));
    });
    if (!opened) fail(opened.error());
    uikit::Window* window = app.window(opened->id());
    opened->update(app, [](app::ui::TerminalView& view, uikit::Window& w, uikit::Ctx<app::ui::TerminalView>&) {
        w.focus(view.focus_handle);
    });

    const Measured idle = draw_frames(app, *sdl, *window, *session, warmup, frames);
    if (!terminal::session_write(*session, kFlood)) fail("the shell took no input");
    const Measured flood = draw_frames(app, *sdl, *window, *session, warmup, frames);
    return {idle, flood};
}

void print(const char* what, const Measured& m, int frames) {
    std::printf("  %s: top line changed in %zu of %d frames\n", what, m.screens_changed, frames);
    std::printf("    frame time: mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms\n", mean(m.frame_ms),
                percentile(m.frame_ms, 0.5), percentile(m.frame_ms, 0.95),
                *std::max_element(m.frame_ms.begin(), m.frame_ms.end()));
    std::printf("    UI thread CPU per frame: mean %.2f ms, p95 %.2f ms; whole process %.2f ms\n",
                mean(m.thread_cpu_ms), percentile(m.thread_cpu_ms, 0.95), m.process_cpu_ms_per_frame);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("SHELL", "/bin/sh", 1);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;

    const std::optional<double> floor_before = floor_frame_ms(frames);
    const auto [idle, flood] = measure(60, frames);
    const std::optional<double> floor_after = floor_frame_ms(frames);

    std::printf("terminal_flood: %d frames each of the terminal view at 1100x720\n", frames);
    print("shell at its prompt", idle, frames);
    print("shell printing coloured lines", flood, frames);
    if (!floor_before || !floor_after) {
        std::printf("the floor did not run: no X server? (run under xvfb-run)\n");
        return 1;
    }
    const double floor = (*floor_before + *floor_after) / 2;
    std::printf("  floor (window_gl_floor) clear and swap: %.2f ms before, %.2f ms after\n", *floor_before,
                *floor_after);
    const double ratio = percentile(flood.frame_ms, 0.95) / floor;
    std::printf("  flood p95 frame time / floor frame time: %.2f (goal: at most 1.25) %s\n", ratio,
                ratio <= 1.25 ? "met" : "MISSED");
    return 0;
}
