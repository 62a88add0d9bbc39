// The chat header drawn from the chat body's copy of a hub in a temp settings folder, on the
// test platform with the program's icons and text measured by hand: the right group in the
// AI window and in the panel, the tooltips and names, the status dot's colours and pulse,
// the new-chat arrow's turn, the saved-chats toggle and the events of the buttons.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/config.h"
#include "app/ai/chat_state.h"
#include "app/ai/tests/header_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "uikit/anim/animation.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

using namespace std::chrono_literals;
using ai::testing::HeaderWorld;
using ai::testing::same_colour;
using uikit::Rgba;

// Each test builds a HeaderWorld, drives it with clicks, pointer moves and clock steps, and then
// reads back what was drawn: boxes, fills, sprites, laid-out text and asked icons, beside the
// view's own state. States that would need a running provider are planted straight in the hub,
// with a redraw after them so that the next read sees them. The animation switch is a global flag,
// stored before a world is built so that its first frame already obeys it. This light palette is
// the source of the expected colours.
const settings::ExtendedPalette kHeaderLight = settings::extended_palette(false);

::quillon::ai::AiSettings header_provider() {
    ::quillon::ai::AiSettings settings;
    ::quillon::ai::ProviderConfig local;
    local.id = "local";
    local.model = "llama3";
    settings.providers.push_back(std::move(local));
    settings.default_provider = "local";
    return settings;
}

// Plants a streaming answer by hand, so no provider has to run. The stop signal matters as much as
// the chat: the new-chat test later checks that answer_control has gone back to null.
void start_answer(HeaderWorld& h) {
    h.w.world.in_hub([](hub::AiHub& hub, hub::HubCx&) {
        hub.chat = ai::testing::chat_with_question("Why?", true);
        hub.answer_control = lumenforge::providers::StopSignal::create();
    });
    h.w.redraw();
}

// The ids of the header's buttons and divider, left to right.
std::vector<std::string> right_group(HeaderWorld& h) {
    // The x position comes first in the pair, so a plain sort puts the ids in drawn order. Ids
    // that are not on screen are skipped, which lets one helper serve both the window's short
    // group and the panel's full one.
    std::vector<std::pair<float, std::string>> placed;
    for (const char* id :
         {"ai-new-chat", "ai-history", "ai-settings", "ai-pop-out", "ai-expand", "ai-header-divider", "ai-close"})
        if (h.w.has(id)) placed.emplace_back(h.w.bounds(id).origin.x, id);
    std::ranges::sort(placed);
    std::vector<std::string> ids;
    for (auto& [x, id] : placed) ids.push_back(id);
    return ids;
}

TEST(ChatHeader, TheAiWindowHasOnlyNewChatAndSettings) {
    // The first argument holds the provider settings, none here; the second asks for the AI
    // window's layout instead of the panel's.
    HeaderWorld h(std::nullopt, true);
    EXPECT_EQ(right_group(h), (std::vector<std::string>{"ai-new-chat", "ai-settings"}));
    // Two 28 px circles 2 px apart: nothing else sits in the group.
    EXPECT_EQ(h.w.bounds("ai-header-tools").size.width, 58);
    EXPECT_EQ(h.w.bounds("ai-chat-header").size.height, 48);
}

TEST(ChatHeader, ThePanelHasSevenChildrenInOrderNamedByTheirTooltips) {
    HeaderWorld h;
    EXPECT_EQ(right_group(h), (std::vector<std::string>{"ai-new-chat", "ai-history", "ai-settings", "ai-pop-out",
                                                        "ai-expand", "ai-header-divider", "ai-close"}));
    // Six circles, the divider with its 4 px margins and six gaps of 2 px.
    EXPECT_EQ(h.w.bounds("ai-header-tools").size.width, 6 * 28 + 9 + 6 * 2);
    // The 1 px width and a 4 px margin on each side make the 9 in the sum above: 168 + 9 + 12 =
    // 189.
    EXPECT_EQ(h.w.bounds("ai-header-divider").size, (uikit::Size<float>{1, 16}));
    EXPECT_TRUE(same_colour(h.w.quad("ai-header-divider").background.solid, kHeaderLight.border));

    // The divider is left out because the loop expects a button role and a 28 px circle of every
    // entry.
    const std::vector<std::pair<const char*, const char*>> names = {
        {"ai-new-chat", "New Chat"},
        {"ai-history", "Chats"},
        {"ai-settings", "Providers and settings"},
        {"ai-pop-out", "Open in the Quillon AI window"},
        {"ai-expand", "Expand"},
        {"ai-close", "Close"},
    };
    for (const auto& [id, name] : names) {
        EXPECT_EQ(h.w.found(id).accessible_name, name) << id;
        EXPECT_EQ(h.w.found(id).role, uikit::Role::Button) << id;
        EXPECT_EQ(h.w.bounds(id).size, (uikit::Size<float>{28, 28})) << id;
    }
    for (const char* asset :
         {"icons/ArrowClockwise-Regular.svg", "icons/ClockCounterClockwise-Regular.svg", "icons/Gear-Regular.svg",
          "icons/AppWindow-Regular.svg", "icons/ArrowsOutSimple-Regular.svg", "icons/X-Regular.svg"})
        EXPECT_TRUE(h.w.assets->asked.contains(asset)) << asset;
    // This icon belongs to the expanded state. The check works because the world is new and has
    // not yet drawn an expanded panel.
    EXPECT_FALSE(h.w.assets->asked.contains("icons/ArrowsInSimple-Regular.svg"));

    // The tooltip shows the product name in place of its placeholder.
    h.forget_text();
    // The text record was emptied just before, so a match can only come from text laid out after
    // the pointer arrived. By the check the pointer has rested for 500 ms.
    h.w.move(h.w.centre_of("ai-pop-out"));
    h.w.after(300ms);
    h.w.after(200ms);
    EXPECT_TRUE(h.laid_out("Open in the Quillon AI window"));
}

TEST(ChatHeader, AnExpandedPanelOffersToRestoreItsSize) {
    HeaderWorld h;
    // The flag is set in the view itself, so the test does not depend on a holder acting on
    // ToggleExpand.
    h.w.in_view([](ChatView& v, ChatViewCx&) { v.panel_expanded = true; });
    h.w.redraw();
    EXPECT_EQ(h.w.found("ai-expand").accessible_name, "Restore size");
    EXPECT_TRUE(h.w.assets->asked.contains("icons/ArrowsInSimple-Regular.svg"));
}

TEST(ChatHeader, TheButtonsTellTheHolderInTheOrderPressed) {
    HeaderWorld h;
    // The whole event list is compared below, so a doubled, extra or swapped event fails the test
    // too.
    for (const char* id : {"ai-settings", "ai-pop-out", "ai-expand", "ai-close"}) h.w.click(id);
    EXPECT_EQ(h.w.events(), (std::vector<ChatViewEvent>{chat_view_event::OpenSettings{}, chat_view_event::PopOut{},
                                                        chat_view_event::ToggleExpand{}, chat_view_event::Close{}}));
}

TEST(ChatHeader, TheTitleIsTheProductNameAndTheEngravedLabel) {
    HeaderWorld h;
    EXPECT_TRUE(h.laid_out("Quillon"));
    EXPECT_TRUE(h.laid_out("AI"));
    EXPECT_EQ(h.w.bounds("ai-mark-chat-header").size, (uikit::Size<float>{28, 28}));
}

// ---- The status dot.

struct DotCase {
    const char* name;
    bool provider;
    bool answering;
    bool animations_off;
    Rgba colour;
    // Also picks the element to look for: ai-status-pulse when true, ai-status-dot when false.
    bool pulsing;
    std::optional<bool> last_failed = std::nullopt;  // the outcome of the chat's last answer, when it has one
};

// The table fixes which state wins. A running answer gives the warning colour with or without a
// provider, and a missing provider hides an earlier failure, so the danger colour needs both a
// provider and a failed last answer.
TEST(ChatHeaderStatusDot, ItsColourAndPulseFollowTheAnswerAndTheProvider) {
    const std::vector<DotCase> cases = {
        {"quiet", false, false, false, kHeaderLight.border, false},
        {"provider", true, false, false, kHeaderLight.accent_solid, false},
        {"answer without provider", false, true, false, kHeaderLight.warning, true},
        {"answer with provider", true, true, false, kHeaderLight.warning, true},
        {"answer, animations off", true, true, true, kHeaderLight.warning, false},
        // The provider did not answer the last question: the dot says so until one is answered.
        {"last answer failed", true, false, false, kHeaderLight.danger, false, true},
        {"last answer came", true, false, false, kHeaderLight.accent_solid, false, false},
        {"failed, no provider now", false, false, false, kHeaderLight.border, false, true},
    };
    for (const DotCase& c : cases) {
        SCOPED_TRACE(c.name);
        app::settings::animations_off.store(c.animations_off);
        HeaderWorld h(c.provider ? std::optional(header_provider()) : std::nullopt);
        if (c.answering) start_answer(h);
        // Tests whether there is an outcome, not its value. "last answer came" holds false, so it
        // still gets a finished answer and only skips the error text.
        if (c.last_failed) {
            h.w.world.in_hub([failed = *c.last_failed](hub::AiHub& hub, hub::HubCx&) {
                hub.chat = ai::testing::chat_with_question("Why?", true);
                // The helper builds a streaming answer; without this the dot would show one still
                // under way.
                hub.chat.messages.back().streaming = false;
                if (failed) hub.chat.messages.back().failed = "network error: connection refused";
            });
            h.w.redraw();
        }
        const char* id = c.pulsing ? "ai-status-pulse" : "ai-status-dot";
        ASSERT_TRUE(h.w.has(id));
        EXPECT_FALSE(h.w.has(c.pulsing ? "ai-status-dot" : "ai-status-pulse"));
        EXPECT_EQ(h.w.bounds(id).size, (uikit::Size<float>{6, 6}));
        // The drawn alpha may be anywhere in the pulse, so the expected colour borrows it. This
        // check judges the colour alone; the alpha is measured further down.
        const uikit::Hsla fill = h.w.quad(id).background.solid;
        EXPECT_TRUE(same_colour(fill, settings::with_alpha(c.colour, fill.a)));
        ASSERT_EQ(h.w.found(id).shadows.size(), 1u);
        const uikit::scene::Shadow& glow = h.w.found(id).shadows.front();
        // The glow is tied to the fill's current alpha and so dims with it: an opaque colour at
        // 0.55 has a glow of 0.33.
        EXPECT_TRUE(same_colour(glow.color, settings::with_alpha(c.colour, fill.a * 0.6f)));
        EXPECT_EQ(glow.blur_radius, 6);

        // Over a period: from 0.55 to full at its middle, or full all along.
        std::vector<float> alphas;
        // The steps add up, so the samples fall at 0, 1400 and 2100 ms. The last is halfway back
        // down from full: (0.55 + 1) / 2 = 0.775.
        for (const auto step : {0ms, 1400ms, 700ms}) {
            h.w.after(step);
            // Dividing by the palette colour's own alpha leaves only the pulse's share.
            alphas.push_back(h.w.quad(id).background.solid.a / c.colour.a);
        }
        if (c.pulsing) {
            EXPECT_NEAR(alphas[0], 0.55f, 0.02f);
            EXPECT_NEAR(alphas[1], 1.0f, 0.02f);
            EXPECT_NEAR(alphas[2], 0.775f, 0.02f);
        } else {
            for (float a : alphas) EXPECT_NEAR(a, 1.0f, 1e-4);
        }
    }
    // The last case already stores false; this keeps the flag right if a case with animations off
    // is ever added at the end.
    app::settings::animations_off.store(false);
}

// ---- The new-chat arrow.

// The arrow's turn as drawn: the sine of its rotation (0 when upright).
float arrow_turn(HeaderWorld& h) {
    const auto sprites = h.w.sprites_in("ai-new-chat");
    // A failed EXPECT does not leave the function, so the empty case is still handled before
    // front() is called.
    EXPECT_EQ(sprites.size(), 1u);
    return sprites.empty() ? 0 : sprites.front().transformation.rotation_scale[1];
}

bool arrow_clock_runs(HeaderWorld& h, std::uint64_t reset) {
    // The reset count is part of the clock's id, so every new chat gets a clock of its own that
    // starts from zero.
    return uikit::animation_clocks(h.w.app()).was_drawn(*h.w.window, uikit::ElementId("ai-new-spin", reset));
}

TEST(ChatHeaderNewChat, AFreshViewDrawsAStillArrowAndEachNewChatTurnsItOnce) {
    HeaderWorld h;
    // Gives the new chat something to stop and messages to clear.
    start_answer(h);
    const std::string before = h.open_chat_id();
    EXPECT_FLOAT_EQ(arrow_turn(h), 0);
    // At count 0 there is no clock at all, so merely opening the view does not spin the arrow.
    EXPECT_FALSE(arrow_clock_runs(h, 0));
    h.w.after(300ms);
    EXPECT_FLOAT_EQ(arrow_turn(h), 0);

    h.w.click("ai-history");
    ASSERT_TRUE(h.list_open());
    h.w.click("ai-new-chat");
    EXPECT_EQ(h.view().reset_count, 1u);
    EXPECT_FALSE(h.list_open()) << "a new chat closes the saved chats";
    EXPECT_EQ(h.w.world.read().answer_control, nullptr) << "the answer stopped";
    EXPECT_NE(h.open_chat_id(), before);
    EXPECT_TRUE(h.w.world.read().chat.messages.empty());
    EXPECT_TRUE(arrow_clock_runs(h, 1));

    h.w.after(100ms);
    const float early = arrow_turn(h);
    EXPECT_GT(std::abs(early), 0.05f) << "turning";
    // 800 ms after the click the turn is over. The sine is also 0 at half a turn, so the earlier
    // sample is what proves that the arrow moved.
    h.w.after(700ms);
    EXPECT_NEAR(arrow_turn(h), 0, 1e-4) << "one whole turn, then still";
    h.w.after(500ms);
    EXPECT_NEAR(arrow_turn(h), 0, 1e-4);

    h.w.click("ai-new-chat");
    EXPECT_TRUE(arrow_clock_runs(h, 2));
    // The arrow is now drawn under count 2, and the clock of count 1 is no longer in use.
    EXPECT_FALSE(arrow_clock_runs(h, 1));
    h.w.after(100ms);
    // The same 100 ms after the click gives the same angle, so the second turn starts afresh and
    // does not carry on from the first.
    EXPECT_NEAR(arrow_turn(h), early, 1e-3) << "the second chat turns it again";
}

TEST(ChatHeaderNewChat, WithAnimationsOffTheArrowNeverTurns) {
    app::settings::animations_off.store(true);
    HeaderWorld h;
    h.w.click("ai-new-chat");
    // Only the motion is dropped; the chat is still reset and counted.
    EXPECT_EQ(h.view().reset_count, 1u);
    // The samples fall at 0, 100 and 400 ms; at 100 ms an animated arrow is visibly turned.
    for (const auto step : {0ms, 100ms, 300ms}) {
        h.w.after(step);
        EXPECT_FLOAT_EQ(arrow_turn(h), 0) << step.count();
    }
    EXPECT_FALSE(arrow_clock_runs(h, 1));
}

// ---- The saved-chats button.

// The fill the element paints for itself; transparent when it paints none.
uikit::Hsla own_fill(HeaderWorld& h, const char* id) {
    const auto& quads = h.w.found(id).quads;
    // An alpha of 0 therefore covers both no quad and a see-through one.
    return quads.empty() ? uikit::Hsla{0, 0, 0, 0} : quads.front().background.solid;
}

TEST(ChatHeaderSavedChats, TwoClicksOpenAndCloseTheListPressedWhileOpen) {
    HeaderWorld h;
    h.save_chat("First question", 100);
    EXPECT_EQ(own_fill(h, "ai-history").a, 0);

    h.w.click("ai-history");
    ASSERT_TRUE(h.list_open());
    EXPECT_EQ(h.view().history->size(), 1u);
    EXPECT_TRUE(h.w.has("ai-history-list"));
    h.w.move({10, 200});  // away from the button, so its own hover fill is not what shows
    EXPECT_TRUE(same_colour(own_fill(h, "ai-history"), kHeaderLight.surface_raised));

    h.w.click("ai-history");
    EXPECT_FALSE(h.list_open());
    EXPECT_FALSE(h.w.has("ai-history-list"));
    // The click left the pointer on the button, where a hover fill would hide whether the pressed
    // fill is gone.
    h.w.move({10, 200});
    EXPECT_EQ(own_fill(h, "ai-history").a, 0);
    // The view handles this toggle itself and tells the holder nothing, unlike the settings,
    // pop-out, expand and close buttons.
    EXPECT_TRUE(h.w.events().empty());
}

TEST(ChatHeaderSavedChats, OpeningStartsWithoutAQuestionLeftFromBefore) {
    HeaderWorld h;
    const std::string id = h.save_chat("First question", 100);
    h.w.click("ai-history");
    h.w.click("ai-history-clear");
    h.w.click("ai-history-delete-0");
    // Both questions must really be showing, or their absence after reopening would prove nothing.
    ASSERT_TRUE(h.w.has("ai-history-clear-ask"));
    ASSERT_TRUE(h.w.has("ai-history-yes-0"));

    // This click closes the list. The questions are then set again behind its back, so clearing
    // them on closing is not enough: the next opening has to do it.
    h.w.click("ai-history");
    h.w.in_view([&](ChatView& v, ChatViewCx&) {
        // Questions set while the list was closed do not outlive its opening either.
        v.confirm_clear_all = true;
        v.history_confirm = id;
    });
    h.w.click("ai-history");
    EXPECT_FALSE(h.w.has("ai-history-clear-ask"));
    EXPECT_FALSE(h.w.has("ai-history-yes-0"));
    EXPECT_TRUE(h.w.has("ai-history-clear"));
    EXPECT_TRUE(h.w.has("ai-history-delete-0"));
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
