// The rows of the command palette as the palette builds them on every frame: for a typed
// sentence of three words (ranked over every pin, place and command, ending in the ask
// entry) and for a path prefix in a folder of 5,000 subfolders whose listing is held. The
// window is a real main window on the headless platform, its home a generated folder. Run
// it as window_first_frame's floor is run and compare in the same session:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -s "-screen 0 1280x800x24" window_gl_floor
//   palette_entries_bench
// Goal: each at most 3 % of the floor's time for one clear and swap.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/places/pins.h"
#include "app/settings/settings_store.h"
#include "app/settings/start_paths.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/palette.h"
#include "app/window/main_window.h"
#include "app/window/startup_slot.h"
#include "app/window/state.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

namespace stdfs = std::filesystem;
using namespace quillon;
using quillon::app::window::QuillonWindow;

struct Fixture {
    stdfs::path root;
    std::unique_ptr<quillon::uikit::TestApp> t;
    quillon::app::window::MainWindowHandle window;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        std::string pattern = (stdfs::temp_directory_path() / "quillon-palette-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        f.root = pattern;
        const stdfs::path home = f.root / "home";
        for (int i = 0; i < 5000; ++i) stdfs::create_directories(home / "Projects" / ("project-" + std::to_string(i)));
        stdfs::create_directories(f.root / "config");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("QUILLON_SETTINGS_PATH", (f.root / "config" / "settings.toml").c_str(), 1);
        ::unsetenv("QUILLON_START_DIR");
        quillon::app::window::clear_startup_slot();
        quillon::app::settings::settings_store().fill(f.root / "config" / "settings.toml",
                                                      quillon::app::settings::Settings{});
        f.t = std::make_unique<quillon::uikit::TestApp>();
        f.t->app().set_text_system(std::make_shared<quillon::uikit::testing::FixedTextSystem>());
        quillon::app::startup::program_assets::install_program_assets(f.t->app());
        quillon::app::settings::StartPaths start = quillon::app::window::window_paths(home);
        start.run_window_start_step = false;
        start.refresh_network_mounts = false;
        f.window = *quillon::app::window::open_main_window_with(f.t->app(), std::move(start));
        f.t->run_until_parked();
        f.window.update(f.t->app(),
                        [&](QuillonWindow& w, quillon::uikit::Window&, quillon::uikit::Ctx<QuillonWindow>& cx) {
                            w.settings.ai_enabled = true;
                            std::vector<app::places::Pin> pins;
                            for (int i = 0; i < 6; ++i)
                                pins.push_back({home / ("Pinned " + std::to_string(i)), std::nullopt});
                            app::places::pin_store().set(std::move(pins));
                            w.settings.recent_servers = {"smb://nas.local", "sftp://build-box"};
                            (void)quillon::app::window::commands::palette_entries(w, "~/Projects/project-4", cx);
                        });
        f.t->run_until([&] {
            bool done = false;
            f.window.update(
                f.t->app(), [&](QuillonWindow& w, quillon::uikit::Window&, quillon::uikit::Ctx<QuillonWindow>&) {
                    done = !w.chrome->palette_memory.requested_folder && w.chrome->palette_memory.folder_names;
                });
            return done;
        });
        return f;
    }();
    return f;
}

void run(benchmark::State& state, const std::string& typed) {
    Fixture& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        f.window.update(f.t->app(),
                        [&](QuillonWindow& w, quillon::uikit::Window&, quillon::uikit::Ctx<QuillonWindow>& cx) {
                            const auto entries = quillon::app::window::commands::palette_entries(w, typed, cx);
                            rows = entries.size();
                            benchmark::DoNotOptimize(entries.data());
                        });
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_ThreeWordQuery(benchmark::State& state) {
    run(state, "show hidden files");
}
BENCHMARK(BM_ThreeWordQuery)->Unit(benchmark::kMicrosecond);

void BM_PathPrefixInFiveThousandFolders(benchmark::State& state) {
    run(state, "~/Projects/project-4");
}
BENCHMARK(BM_PathPrefixInFiveThousandFolders)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    stdfs::remove_all(fixture().root, ignored);
    return 0;
}
