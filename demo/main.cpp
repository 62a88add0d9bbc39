// The UI layer's folder demo: `quillon_demo [FOLDER]` lists FOLDER (the current
// folder by default) in a virtual list; closing the window ends it.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "demo/folder_demo.h"
#include "renderer/window/window_gpu.h"
#include "uikit/app.h"
#include "uikit/platform/sdl/sdl_platform.h"

// Sets up the platform, installs the renderer into the app and opens the demo window inside the
// run loop, in that order because each step needs the one before. A failure in any of them is
// printed to stderr and gives exit status 1; inside the loop this goes through `status` and
// `quit`, since the callback cannot return from `main`. Closing the window quits the app.
int main(int argc, char** argv) {
    using namespace quillon::uikit;
    const std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
    auto platform = SdlPlatform::create();
    if (!platform) {
        std::fprintf(stderr, "quillon_demo: %s\n", platform.error().c_str());
        return 1;
    }
    App app(std::move(*platform));
    if (auto installed = quillon::renderer::install(app); !installed) {
        std::fprintf(stderr, "quillon_demo: %s\n", installed.error().c_str());
        return 1;
    }
    int status = 0;
    app.run([&](App& a) {
        auto opened = demo::open_folder_demo(a, folder);
        if (!opened) {
            std::fprintf(stderr, "quillon_demo: %s\n", opened.error().c_str());
            status = 1;
            a.quit();
            return;
        }
        a.window(opened->id())->on_should_close([&a](Window&) {
            a.quit();
            return true;
        });
    });
    return status;
}
