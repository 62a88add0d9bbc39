// Run under Xvfb:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -s "-screen 0 1280x800x24" build/bench/bench/list_scroll/list_scroll_bench
// The folder demo lists a generated folder of 100 and of 100,000 empty files and scrolls
// it one step per frame, as a smooth scroll rewrites the offset every frame. Reports the
// frame time (goal: 60 fps, 16.7 ms a frame) and the CPU time a frame costs, on the main
// thread (building the rows, layout, paint) and in the whole process (with llvmpipe's
// threads); goal: a cost that does not grow with the number of entries.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/gl_benchmarks.h"
#include "bench/support/timing.h"
#include "demo/folder_demo.h"
#include "renderer/window/window_gpu.h"
#include "uikit/app.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon::uikit;
namespace fs = std::filesystem;
using quillon::bench::clock_ms;

// Pixels the list moves each frame: not a multiple of the row height, so that rows enter
// and leave the view at different phases.
constexpr float step = 37;

struct Listing {
    fs::path folder;
    WindowHandle<demo::FolderDemo> window;
};

struct Fixture {
    SdlPlatform* platform = nullptr;
    std::unique_ptr<App> app;
    std::map<std::size_t, Listing> listings;
    std::vector<fs::path> folders;

    ~Fixture() {
        app.reset();
        std::error_code ignored;
        for (const fs::path& folder : folders) fs::remove_all(folder, ignored);
    }

    const demo::FolderDemo& view(const Listing& listing) {
        return app->read(*AnyWindowHandle(listing.window.id()).root<demo::FolderDemo>(*app));
    }

    Listing& listing(std::size_t entries) {
        if (auto it = listings.find(entries); it != listings.end()) return it->second;
        std::string pattern = (fs::temp_directory_path() / "quillon-list-scroll-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Listing listing{pattern, {}};
        folders.push_back(listing.folder);
        for (std::size_t n = 1; n <= entries; ++n) {
            const int fd = ::open((listing.folder / ("report-" + std::to_string(n) + ".pdf")).c_str(),
                                  O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
        auto opened = demo::open_folder_demo(*app, listing.folder, {1100, 720});
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().c_str());
            std::exit(1);
        }
        listing.window = *opened;
        while (view(listing).reading() || view(listing).names().size() < entries) {
            platform->wait(platform->now() + std::chrono::milliseconds(5));
            app->run_until_parked();
        }
        app->run_until_parked();
        return listings.emplace(entries, std::move(listing)).first->second;
    }
};

Fixture& fixture() {
    static Fixture f;
    if (f.app) return f;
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
    return f;
}

void BM_ScrollFrame(benchmark::State& state) {
    Fixture& f = fixture();
    Listing& listing = f.listing(static_cast<std::size_t>(state.range(0)));
    ScrollHandle scroll = f.view(listing).scroll();
    Window* window = f.app->window(listing.window.id());
    const double thread_start = clock_ms(CLOCK_THREAD_CPUTIME_ID);
    const double process_start = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        const float next = scroll.offset() + step;
        scroll.set_offset(next > scroll.max_offset() ? 0 : next);
        window->request_frame();
        f.app->run_until_parked();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["main_cpu_ms"] = (clock_ms(CLOCK_THREAD_CPUTIME_ID) - thread_start) / frames;
    state.counters["process_cpu_ms"] = (clock_ms(CLOCK_PROCESS_CPUTIME_ID) - process_start) / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScrollFrame)->Arg(100)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return quillon::bench::run_gl_benchmarks(argc, argv, [] { fixture(); });
}
