#pragma once

// A main window of the program on an X server of its own, through SDL's own platform,
// driven by xdotool: the world of the end-to-end window tests. The server the tests share
// resets when its last client leaves and refuses a client that connects in that moment;
// this one never resets, and its pointer and focus are the test's alone.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/settings/start_paths.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/window/main_window.h"
#include "app/window/startup_slot.h"
#include "app/window/state.h"
#include "linux/exec.h"
#include "linux/process.h"
#include "linux/tests/support/own_x_server.h"
#include "listing_settled.h"
#include "test_support.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/sdl/sdl_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::testing {

// How long a test lets xdotool run: its --sync steps wait on the server, which a loaded
// machine can keep busy for longer than the program's own limit for its helpers.
inline constexpr std::chrono::seconds kXdotoolLimit{30};

// Whether the window can be given a server here, for a test to skip with a reason when not.
inline bool x_server_installed() {
    return quillon_linux::testing::OwnXServer::installed();
}

inline bool xdotool(std::vector<std::string> args) {
    return quillon_linux::run_capture("xdotool", std::move(args), kXdotoolLimit).has_value();
}

// Runs the loop until `done` holds, waking at least every 20 ms to look; false after a
// minute.
inline bool pump_until(uikit::App& app, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        app.run_until_parked();
        if (done()) return true;
        app.platform().wait(app.platform().now() + std::chrono::milliseconds(20));
    }
    return done();
}

// The window, opened on `folder` over a world in `dir` (its "home" and "config" folders
// are made, the default-manager offer and the tour are behind it), once it has listed
// the folder and the X server shows and focuses it. `failure` says why it did not open.
class XServerWindow {
    // First, so that they go last: the server outlives every client of the test, and
    // DISPLAY names it while they run.
    quillon_linux::testing::OwnXServer server_;
    ScopedEnv env_;
    // Then the app, which goes before them: the handles below point into it.
    std::unique_ptr<uikit::App> app_;
    window::MainWindowHandle handle_;

public:
    XServerWindow(const std::filesystem::path& dir, const std::filesystem::path& folder) {
        if (const ::testing::AssertionResult started = server_.start(); !started) {
            failure = started.message();
            return;
        }
        env_.set("DISPLAY", server_.display());
        for (const char* sub : {"home", "config"}) std::filesystem::create_directories(dir / sub);
        const std::filesystem::path settings = dir / "config/settings.toml";
        write_file(settings, "default_manager_asked = true\n");
        write_file(dir / "config/state.toml", "tour = \"done\"\n");
        ::setenv("HOME", (dir / "home").c_str(), 1);
        ::setenv("QUILLON_SETTINGS_PATH", settings.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        settings::settings_store().fill(settings, settings::read_settings_document(settings).settings);
        window::clear_startup_slot();

        auto platform = uikit::SdlPlatform::create();
        if (!platform) {
            failure = platform.error();
            return;
        }
        app_ = std::make_unique<uikit::App>(std::move(*platform));
        app_->set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        startup::program_assets::install_program_assets(*app_);
        settings::StartPaths start = window::window_paths(folder);
        start.run_window_start_step = false;
        start.refresh_network_mounts = false;
        const std::optional<window::MainWindowHandle> opened = window::open_main_window_with(*app_, std::move(start));
        const auto found = opened ? uikit::AnyWindowHandle(opened->id()).root<window::QuillonWindow>(*app_)
                                  : std::optional<uikit::Handle<window::QuillonWindow>>();
        if (!found) {
            failure = "no main window";
            return;
        }
        handle_ = *opened;
        root = *found;
        if (!pump([&] { return listing_settled(w().tab); })) {
            failure = "the folder was never listed";
            return;
        }
        const std::string listed =
            quillon_linux::run_capture(
                "xdotool", {"search", "--sync", "--onlyvisible", "--pid", std::to_string(::getpid())}, kXdotoolLimit)
                .value_or("");
        x_id = listed.substr(0, listed.find('\n'));
        if (x_id.empty() || !xdotool({"windowfocus", "--sync", x_id})) failure = "the X server shows no window";
    }

    uikit::App& app() { return *app_; }
    uikit::Window& window() { return *app_->window(handle_.id()); }
    const window::QuillonWindow& w() { return app_->read(root); }
    bool pump(const std::function<bool()>& done) { return pump_until(*app_, done); }
    // This frame drawn now, for looking up elements.
    const uikit::Frame& frame() {
        window().request_frame();
        app_->run_until_parked();
        return window().frame();
    }

    std::string failure;
    uikit::Handle<window::QuillonWindow> root;
    std::string x_id;  // as xdotool names the window
};

}  // namespace quillon::app::testing
