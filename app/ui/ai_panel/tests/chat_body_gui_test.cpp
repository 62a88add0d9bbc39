// The chat view as the root of a window of the X server the tests run under, through
// SDL's own platform: over a chat of three messages it draws its body with the messages'
// place and the composer; over an empty chat the welcome.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/tests/test_support.h"
#include "app/tests/x_server_window.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/sdl/sdl_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

// Puts a real window on the screen, while the hub's settings go to a temp folder. SetUp builds
// app, hub and window in that order, and TearDown takes them apart from the hub back.
class ChatViewOnTheXServer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp keeps the test's body from running, but TearDown
        // still runs, so it has to cope with a missing app and hub.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        app::settings::animations_off.store(true);
        auto platform = uikit::SdlPlatform::create();
        ASSERT_TRUE(platform.has_value()) << platform.error();
        app = std::make_unique<uikit::App>(std::move(*platform));
        // The platform is SDL's own, but text goes through the tests' text system instead of the
        // platform's.
        app->set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        startup::program_assets::install_program_assets(*app);
        // The hub comes before the window, because the view made for the window dereferences the
        // hub's handle.
        hub = app->create<hub::AiHub>([&](hub::HubCx&) {
            return hub::make_ai_hub(hub::AiHubStart{.settings_path = dir.path() / "settings.toml",
                                                    .copy = settings::load_copy_catalog(),
                                                    .ai_settings = nullptr,
                                                    .knowledge = nullptr,
                                                    .http_client = {},
                                                    .ai_enabled = true,
                                                    .dark = false});
        });
        auto opened =
            app->open_window<ChatView>({.title = "chat", .size = {520, 420}}, [this](uikit::Window& w, uikit::App& a) {
                return a.create<ChatView>([&](ChatViewCx& cx) { return new_chat_view(*hub, false, false, w, cx); });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        // Borrowed from the app, which owns the window; it must not be used once TearDown has
        // reset the app.
        window = app->window(opened->id());
    }
    void TearDown() override {
        // The handle goes before the app it points into.
        hub.reset();
        app.reset();
        // The flag is shared by the whole program, so it is turned back for the tests that run
        // after this one.
        app::settings::animations_off.store(false);
    }

    void set_chat(const ::quillon::ai::Chat& chat) {
        app->update(*hub, [&](hub::AiHub& h, hub::HubCx& cx) {
            h.chat = chat;
            // The chat is written straight into the hub, so the hub's observers hear of the change
            // only through this call.
            cx.notify();
        });
    }
    // Looks in the window's last frame, so a change shows here only after another frame was drawn.
    bool drawn(const char* id) { return window->frame().find(id) != nullptr; }

    // Draws and runs the loop until `done` holds; false after a minute.
    bool pump(const std::function<bool()>& done) {
        return app::testing::pump_until(*app, [&] {
            // A new frame is asked for in each round, so `done` judges a picture drawn after the
            // latest change.
            window->request_frame();
            app->run_until_parked();
            return done();
        });
    }

    // Declared first and so destroyed last: the settings folder is still there while the app and
    // the hub go.
    app::testing::TempDir dir;
    std::unique_ptr<uikit::App> app;
    std::optional<hub::HubHandle> hub;
    uikit::Window* window = nullptr;
};

TEST_F(ChatViewOnTheXServer, DrawsAThreeMessageChatAndThenAnEmptyOne) {
    ::quillon::ai::Chat chat = ::quillon::ai::new_chat();
    ::quillon::ai::append_chat_message(chat, "What is in this folder?");
    ::quillon::ai::ChatMessage answer;
    answer.who = ::quillon::ai::ChatAuthor::Assistant;
    answer.text = "Three pictures.";
    chat.messages.push_back(answer);
    ::quillon::ai::append_chat_message(chat, "Which is the oldest?");
    set_chat(chat);
    // Both the root and the composer's field must be in the same frame before the rest is checked.
    ASSERT_TRUE(pump([&] { return drawn("AiChat") && drawn("ai-ask-field"); }));
    EXPECT_FALSE(drawn("ai-greeting"));
    const uikit::FoundElement* root = window->frame().find("AiChat");
    ASSERT_NE(root, nullptr);
    // The root has to fill the window opened at 520 by 420.
    EXPECT_FLOAT_EQ(root->bounds.size.width, 520);
    EXPECT_FLOAT_EQ(root->bounds.size.height, 420);

    set_chat(::quillon::ai::new_chat());
    // The frame before had no greeting, as checked above, so its appearance shows that the empty
    // chat has reached the screen.
    ASSERT_TRUE(pump([&] { return drawn("ai-greeting"); }));
    EXPECT_TRUE(drawn("ai-greeting-prompt"));
    EXPECT_TRUE(drawn("ai-ask-field"));
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
