// Run under Xvfb (see bench/README.md for the command line):
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -s "-screen 0 1280x800x24" window_first_frame_bench
// Reports the time from start (SDL, text system, GPU context, window) to the first
// presented frame (goal: at most 1.5 times window_gl_floor's) with its phases, the GL
// programs kept in the cache folder as the program keeps them; then the frame time of a
// page of 60 text lines and 500 boxes at 1100x720 (goal: 60 fps, 16.7 ms a frame) beside
// that of a blank page, the floor that Xvfb and llvmpipe set.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/support/gl_benchmarks.h"
#include "bench/support/timing.h"
#include "core/sys/environment.h"
#include "renderer/window/window_gpu.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon::uikit;
using Ms = std::chrono::duration<double, std::milli>;
using quillon::bench::clock_ms;

struct Page {
    int frame = 0;
    bool blank = false;  // the baseline: only the white page, cleared and presented
    Element render(Window&, Ctx<Page>&) {
        if (blank) return Box().size_full().bg(Rgba{1, 1, 1, 1});
        Box boxes;
        boxes.flex_row().flex_wrap().gap(px(4)).w(px(560));
        for (int i = 0; i < 500; ++i)
            boxes.child(Box()
                            .w(px(18))
                            .h(px(18))
                            .rounded(4)
                            .border(1)
                            .border_color({0.2f, 0.3f, 0.5f, 1})
                            .bg(Rgba{0.5f, 0.6f, static_cast<float>((i + frame) % 10) / 10.0f, 1}));
        Box lines;
        lines.flex_col().w(px(500));
        for (int i = 0; i < 60; ++i)
            lines.child(Text("Line " + std::to_string(i) + " of the page: report-" + std::to_string(i + frame) +
                             ".pdf  12.4 MB  yesterday")
                            .text_size(px(10))
                            .whitespace_nowrap());
        return Box()
            .size_full()
            .flex_row()
            .gap(px(20))
            .p(px(10))
            .bg(Rgba{1, 1, 1, 1})
            .child(std::move(boxes))
            .child(std::move(lines));
    }
};

struct Fixture {
    SdlPlatform* platform = nullptr;
    std::unique_ptr<App> app;
    WindowHandle<Page> window;
    double first_frame_ms = 0;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        // Beside each wall-clock time, the CPU time of the whole process (every thread,
        // llvmpipe's included): less swayed by other load on the machine than the wall clock.
        const auto start = std::chrono::steady_clock::now();
        const double start_cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
        auto platform = SdlPlatform::create();
        if (!platform) {
            std::fprintf(stderr, "%s\n", platform.error().c_str());
            std::exit(1);
        }
        f.platform = platform->get();
        const auto sdl_done = std::chrono::steady_clock::now();
        const double sdl_done_cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
        f.app = std::make_unique<App>(std::move(*platform));
        // As the program does: the GL programs linked by an earlier run come back from
        // the cache folder.
        quillon::renderer::InstallOptions install_options;
        if (auto cache = quillon::user_cache_folder()) install_options.program_cache_folder = *cache / "quillon";
        if (auto installed = quillon::renderer::install(*f.app, std::move(install_options)); !installed) {
            std::fprintf(stderr, "%s\n", installed.error().c_str());
            std::exit(1);
        }
        const auto install_done = std::chrono::steady_clock::now();
        const double install_done_cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
        WindowOptions options;
        options.title = "first frame";
        auto opened = f.app->open_window<Page>(
            options, [](Window&, App& app) { return app.create<Page>([](Ctx<Page>&) { return Page{}; }); });
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().c_str());
            std::exit(1);
        }
        f.window = *opened;
        const auto window_done = std::chrono::steady_clock::now();
        const double window_done_cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
        f.app->run_until_parked();  // draws and presents the first frame
        const auto frame_done = std::chrono::steady_clock::now();
        const double frame_done_cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
        f.first_frame_ms = Ms(frame_done - start).count();
        std::printf("start to first presented frame: %.1f ms\n", f.first_frame_ms);
        std::printf("  SDL %.1f ms, text system %.1f ms, window and GPU context %.1f ms, first frame %.1f ms\n",
                    Ms(sdl_done - start).count(), Ms(install_done - sdl_done).count(),
                    Ms(window_done - install_done).count(), Ms(frame_done - window_done).count());
        std::printf("  CPU time of all threads: %.1f ms (SDL %.1f, text system %.1f, window %.1f, first frame %.1f)\n",
                    frame_done_cpu - start_cpu, sdl_done_cpu - start_cpu, install_done_cpu - sdl_done_cpu,
                    window_done_cpu - install_done_cpu, frame_done_cpu - window_done_cpu);
        return f;
    }();
    return f;
}

// One frame after another of the page (`blank`: of the empty page, the floor that the
// window system and the GPU set). Counters: frames per second, and the CPU time per frame
// of all threads (llvmpipe's rasteriser threads included) beside the main thread's "CPU".
void run_frames(benchmark::State& state, bool blank) {
    Fixture& f = fixture();
    const double cpu_before = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        f.window.update(*f.app, [blank](Page& page, Window&, Ctx<Page>& cx) {
            ++page.frame;
            page.blank = blank;
            cx.notify();
        });
        f.app->run_until_parked();
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = f.first_frame_ms;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["all_threads_cpu_ms"] = (clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu_before) / frames;
}

void BM_PageFrame(benchmark::State& state) {
    run_frames(state, false);
}
BENCHMARK(BM_PageFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlankFrame(benchmark::State& state) {
    run_frames(state, true);
}
BENCHMARK(BM_BlankFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return quillon::bench::run_gl_benchmarks(argc, argv, [] { fixture(); });
}
