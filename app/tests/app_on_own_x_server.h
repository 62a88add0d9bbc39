#pragma once

#include <memory>
#include <string>

#include "linux/tests/support/own_x_server.h"
#include "test_support.h"
#include "uikit/app.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace quillon::app::testing {

// The framework on SDL's X11 back-end, on an X server of the test's own (see
// OwnXServer): DISPLAY names it and no Wayland display is offered while the app lives.
// `failure` says why there is no app.
class AppOnOwnXServer {
    // First, so that they go last: the server outlives the app, and DISPLAY names it
    // while the app runs.
    quillon_linux::testing::OwnXServer server_;
    ScopedEnv env_;
    std::unique_ptr<uikit::App> app_;

public:
    AppOnOwnXServer() {
        if (const ::testing::AssertionResult started = server_.start(); !started) {
            failure = started.message();
            return;
        }
        env_.set("DISPLAY", server_.display());
        env_.set("SDL_VIDEODRIVER", "x11");
        env_.unset("WAYLAND_DISPLAY");
        auto platform = uikit::SdlPlatform::create();
        if (!platform) {
            failure = platform.error();
            return;
        }
        app_ = std::make_unique<uikit::App>(std::move(*platform));
    }
    ~AppOnOwnXServer() { app_.reset(); }

    uikit::App& app() { return *app_; }
    explicit operator bool() const { return app_ != nullptr; }

    std::string failure;
};

}  // namespace quillon::app::testing
