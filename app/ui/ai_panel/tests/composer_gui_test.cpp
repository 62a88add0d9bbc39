// The composer on the X server the tests run under, through SDL's own platform: what
// xdotool types reaches the ask field, Return sends it and Shift+Return breaks the line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/tests/test_support.h"
#include "app/tests/x_server_window.h"
#include "app/ui/ai_panel/composer.h"
#include "app/ui/components/text_input.h"
#include "linux/process.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/sdl/sdl_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

// Long enough for xdotool's --sync steps on a loaded machine, past the program's own
// limit for its helpers.
constexpr std::chrono::seconds kXdotoolLimit{30};

// The output is dropped; only whether `run_capture` returned a value within the limit is kept.
bool run_xdotool(std::vector<std::string> args) {
    return quillon_linux::run_capture("xdotool", std::move(args), kXdotoolLimit).has_value();
}

// Collects what the chat view emits. The subscription is stored beside the events it fills, so
// both last as long as this entity.
struct SentQuestions {
    std::vector<ChatViewEvent> events;
    uikit::Subscription seen;
};

// A chat view's composer alone in a window of the X server, over a hub of its own.
class ComposerOnTheXServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves `SetUp` at once, but `TearDown` still runs, so it has to cope with
        // members that were never set.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        // SDL picks its video driver from the environment when video starts, so the variable must
        // be set before the platform is created.
        auto platform = uikit::SdlPlatform::create();
        ASSERT_TRUE(platform.has_value()) << platform.error();
        app = std::make_unique<uikit::App>(std::move(*platform));
        app->set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        startup::program_assets::install_program_assets(*app);
        hub = app->create<hub::AiHub>([&](hub::HubCx&) {
            return hub::make_ai_hub(hub::AiHubStart{.settings_path = dir.path() / "settings.toml",
                                                    .copy = settings::load_copy_catalog(),
                                                    .ai_settings = nullptr,
                                                    .knowledge = nullptr,
                                                    .http_client = {},
                                                    .ai_enabled = true,
                                                    .dark = false});
        });
        using View = uikit::testing::BuiltView;
        // The window has to open before the chat view exists, because `new_chat_view` takes the
        // window. Until then `build` supplies an empty box.
        auto opened =
            app->open_window<View>({.title = "composer", .size = {500, 240}}, [this](uikit::Window&, uikit::App& a) {
                return a.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window& w) { return build(w); }}; });
            });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        window = app->window(opened->id());
        view = app->create<ChatView>([&](ChatViewCx& cx) { return new_chat_view(*hub, false, false, *window, cx); });
        sent = app->create<SentQuestions>([&](uikit::Ctx<SentQuestions>& cx) {
            SentQuestions s;
            s.seen = cx.subscribe<ChatViewEvent>(*view, [](SentQuestions& self, ChatViewHandle, const ChatViewEvent& e,
                                                           uikit::Ctx<SentQuestions>&) { self.events.push_back(e); });
            return s;
        });
        // The first content may have been the empty box, so a new frame is asked for now that
        // `view` is set.
        window->request_frame();
        app->run_until_parked();
        const std::string listed =
            quillon_linux::run_capture(
                "xdotool", {"search", "--sync", "--onlyvisible", "--pid", std::to_string(::getpid())}, kXdotoolLimit)
                .value_or("");
        // xdotool prints one window id per line, and the first is used. Without a newline `find`
        // gives npos and the whole output is taken; empty output leaves `x_id` empty for the next
        // check to catch.
        x_id = listed.substr(0, listed.find('\n'));
        ASSERT_FALSE(x_id.empty()) << "the X server shows no window";
        // Two kinds of focus are needed: the X server must send its key events to this window, and
        // the window must pass them to the composer. Typing before both hold would lose letters.
        ASSERT_TRUE(run_xdotool({"windowfocus", "--sync", x_id}));
        focus_chat_composer(*view, *window, *app);
        ASSERT_TRUE(pump([&] { return composer_focus().is_focused(*window); }));
    }
    // The handles go before the app that created them, so the app is released last.
    void TearDown() override {
        view.reset();
        sent.reset();
        hub.reset();
        app.reset();
    }

    uikit::Element build(uikit::Window& w) {
        if (!view) return uikit::Element(uikit::Box());
        return app->update(*view, [&](ChatView& v, ChatViewCx& cx) {
            ChatBodySnapshot snap;
            // The snapshot is taken anew on each build, so the composer is drawn from the hub's
            // current state.
            cx.update(v.hub, [&](hub::AiHub& h, hub::HubCx&) { chat_body_snapshot(h, snap); });
            uikit::Box body;
            body.size_full().flex_col().justify_end().child(
                render_composer(v, settings::extended_palette(false), snap.attached, snap.answering,
                                cx.read(v.composer).focus_handle.is_focused(w), snap.model, w, cx));
            return uikit::Element(std::move(body));
        });
    }
    // Looks the composer up through the view on each call, so a condition polled by `pump` sees
    // the present state.
    uikit::FocusHandle composer_focus() { return app->read(app->read(*view).composer).focus_handle; }
    std::string composer_text() { return app->read(app->read(*view).composer).text; }
    const std::vector<ChatViewEvent>& events() { return app->read(*sent).events; }

    // Draws and runs the loop until `done` holds; false after a minute.
    bool pump(const std::function<bool()>& done) {
        return app::testing::pump_until(*app, [&] {
            window->request_frame();
            app->run_until_parked();
            return done();
        });
    }

    // Declared first and so destroyed last: the folder with the settings path outlives the app and
    // hub.
    app::testing::TempDir dir;
    std::unique_ptr<uikit::App> app;
    std::optional<hub::HubHandle> hub;
    std::optional<ChatViewHandle> view;
    std::optional<uikit::Handle<SentQuestions>> sent;
    uikit::Window* window = nullptr;
    std::string x_id;
};

TEST_F(ComposerOnTheXServer, TypedTextAndReturnSendTheQuestionAndEmptyTheField) {
    ASSERT_TRUE(run_xdotool({"type", "--delay", "30", "hello"}));
    // Keys arrive through the X server some time after xdotool returns, so the whole word must be
    // in the field before Return is sent.
    ASSERT_TRUE(pump([&] { return composer_text() == "hello"; })) << "the field holds \"" << composer_text() << "\"";
    // `--clearmodifiers` lifts modifier keys held at that moment; a held Shift would turn this
    // into a line break.
    ASSERT_TRUE(run_xdotool({"key", "--clearmodifiers", "Return"}));
    ASSERT_TRUE(pump([&] { return !events().empty(); }));
    ASSERT_EQ(events().size(), 1u);
    // The question arrives without its line end, and the second member of `Ask` is empty.
    EXPECT_EQ(events()[0], ChatViewEvent(chat_view_event::Ask{"hello", {}}));
    EXPECT_EQ(composer_text(), "");
}

TEST_F(ComposerOnTheXServer, ShiftReturnBreaksTheLineInsteadOfSending) {
    ASSERT_TRUE(run_xdotool({"type", "--delay", "30", "one"}));
    ASSERT_TRUE(pump([&] { return composer_text() == "one"; }));
    // No wait is needed before typing on: each xdotool run ends before the next starts, so the
    // keys keep their order.
    ASSERT_TRUE(run_xdotool({"key", "shift+Return"}));
    ASSERT_TRUE(run_xdotool({"type", "--delay", "30", "two"}));
    EXPECT_TRUE(pump([&] { return composer_text() == "one\ntwo"; })) << "the field holds \"" << composer_text() << "\"";
    // Checked only after "two" has arrived, by which time the earlier Shift+Return has been
    // handled and would have left its event here had it sent.
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
