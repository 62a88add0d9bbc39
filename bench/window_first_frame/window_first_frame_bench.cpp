// Run under Xvfb:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -s "-screen 0 1280x800x24" \
//       build/bench/bench/window_first_frame/window_first_frame_bench
// Reports the time from start (SDL, text system, GPU context, window) to the first
// presented frame (goal: within 150 ms), then the frame time of a page of 60 text lines
// and 500 boxes at 1100x720 (goal: 60 fps, 16.7 ms a frame).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "renderer/window/window_gpu.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon::uikit;
using Ms = std::chrono::duration<double, std::milli>;

struct Page {
    int frame = 0;
    Element render(Window&, Ctx<Page>&) {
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
        const auto start = std::chrono::steady_clock::now();
        auto platform = SdlPlatform::create();
        if (!platform) {
            std::fprintf(stderr, "%s\n", platform.error().c_str());
            std::exit(1);
        }
        f.platform = platform->get();
        f.app = std::make_unique<App>(std::move(*platform));
        if (auto installed = quillon::renderer::install(*f.app); !installed) {
            std::fprintf(stderr, "%s\n", installed.error().c_str());
            std::exit(1);
        }
        WindowOptions options;
        options.title = "first frame";
        auto opened = f.app->open_window<Page>(
            options, [](Window&, App& app) { return app.create<Page>([](Ctx<Page>&) { return Page{}; }); });
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().c_str());
            std::exit(1);
        }
        f.window = *opened;
        f.app->run_until_parked();  // draws and presents the first frame
        f.first_frame_ms = Ms(std::chrono::steady_clock::now() - start).count();
        std::printf("start to first presented frame: %.1f ms (goal: 150 ms)\n", f.first_frame_ms);
        return f;
    }();
    return f;
}

void BM_PageFrame(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.window.update(*f.app, [](Page& page, Window& w, Ctx<Page>& cx) {
            ++page.frame;
            cx.notify();
            (void)w;
        });
        f.app->run_until_parked();
    }
    state.counters["first_frame_ms"] = f.first_frame_ms;
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    fixture();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
