// The assistant's window on the X server the tests run under, through SDL's own
// platform: opening it twice shows one window, titled "Quillon AI".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/window/ai_window.h"
#include "app/settings/copy.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/tests/test_support.h"
#include "linux/exec.h"
#include "uikit/platform/sdl/sdl_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::ai_window {
namespace {

namespace hub = ai::hub;

// Counts the line feeds in xdotool's output, which prints one window id per line, so two matches
// listed as "41\n42\n" give 2. A run that yields no output text counts as 0, the same as no match,
// so a single 0 doesn't prove that the window is missing.
std::size_t windows_named(const std::string& pattern) {
    const std::string listed =
        quillon_linux::run_capture("xdotool", {"search", "--name", pattern}, std::chrono::seconds(30)).value_or("");
    std::size_t lines = 0;
    for (const char c : listed) lines += c == '\n';
    return lines;
}

TEST(AiWindowOnTheXServer, OpeningTwiceShowsOneWindowTitledQuillonAi) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // Declared before the app and the hub handle, so the folder of the settings path outlives
    // both.
    app::testing::TempDir dir;
    auto platform = uikit::SdlPlatform::create();
    ASSERT_TRUE(platform.has_value()) << platform.error();
    auto app = std::make_unique<uikit::App>(std::move(*platform));
    app->set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
    startup::program_assets::install_program_assets(*app);
    std::optional<hub::HubHandle> hub = app->create<hub::AiHub>([&](hub::HubCx&) {
        return hub::make_ai_hub(hub::AiHubStart{.settings_path = dir.path() / "settings.toml",
                                                .copy = settings::load_copy_catalog(),
                                                .ai_settings = nullptr,
                                                .knowledge = nullptr,
                                                .http_client = {},
                                                .ai_enabled = true,
                                                .dark = false});
    });
    app->set_global(app::ai::AiHubGlobal{*hub});

    // Both calls run before the event loop turns, so the second has to find a window that the X
    // server may not have shown yet.
    ai::window::open_ai_window(*app);
    ai::window::open_ai_window(*app);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The X server shows windows asynchronously, so this polls for up to 30 seconds, running the
    // app's pending work in each round. The anchors in the pattern keep out titles that merely
    // contain the name.
    while (windows_named("^Quillon AI$") == 0 && std::chrono::steady_clock::now() < until) {
        app->run_until_parked();
        app->platform().wait(app->platform().now() + std::chrono::milliseconds(20));
    }
    EXPECT_EQ(windows_named("^Quillon AI$"), 1u);

    // The global holds its own copy of the hub handle, so it is emptied first, then the local
    // handle, and the app that the hub was created in goes last.
    app->set_global(app::ai::AiHubGlobal{});
    hub.reset();
    app.reset();
}

}  // namespace
}  // namespace quillon::app::ui::ai_window
