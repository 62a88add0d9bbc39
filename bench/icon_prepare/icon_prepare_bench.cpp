// The window's icon preparation: the 253 pictures of one theme made with one worker and
// with eight, and the floor's time from start to its first presented frame on the same
// stack, measured in the same run. Goals: eight workers at least 2.5 times as fast as one,
// and one theme with eight workers ready within half the floor's time to its first frame.
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x800x24" icon_prepare_bench
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/icons/icon_preparation.h"

namespace {

using quillon::app::settings::icons::prepare_icons;

// Processor time of every thread of the process so far, in milliseconds.
double process_cpu_ms() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_PrepareIcons(benchmark::State& state) {
    const auto workers = static_cast<std::size_t>(state.range(0));
    const double cpu_before = process_cpu_ms();
    for (auto _ : state) {
        auto images = prepare_icons(true, {.workers = workers});
        if (!images) {
            state.SkipWithError(images.error().text.c_str());
            return;
        }
        benchmark::DoNotOptimize(images);
    }
    // The workers' time as well as the caller's: what one preparation costs the machine.
    state.counters["all_threads_cpu_ms"] =
        benchmark::Counter((process_cpu_ms() - cpu_before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PrepareIcons)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

double median_ms(int workers, int runs) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        (void)prepare_icons(true, {.workers = static_cast<std::size_t>(workers)});
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// The floor's "start to first presented frame" time, from its own report.
std::optional<double> floor_first_frame_ms() {
    FILE* out = ::popen(GL_FLOOR_PROGRAM " 1", "r");
    if (out == nullptr) return std::nullopt;
    std::optional<double> ms;
    char line[512];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        double value = 0;
        if (std::sscanf(line, "GL floor, start to first presented frame: %lf ms", &value) == 1) ms = value;
    }
    ::pclose(out);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const double one = median_ms(1, 9);
    const double eight = median_ms(8, 9);
    std::printf(
        "icon preparation, one theme: 1 worker %.1f ms, 8 workers %.1f ms, speed-up %.2f (goal: at least 2.5)\n", one,
        eight, one / eight);
    if (auto floor = floor_first_frame_ms())
        std::printf("floor's start to first frame %.1f ms; 8 workers take %.2f of it (goal: at most 0.5)\n", *floor,
                    eight / *floor);
    else
        std::printf("the floor did not run: no X server? (run under xvfb-run)\n");
    benchmark::Shutdown();
}
