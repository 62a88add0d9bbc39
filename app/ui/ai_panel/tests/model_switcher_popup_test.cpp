// The model switcher above the composer's model pill, over a hub in a temp settings
// folder with its model lists set directly, on the test platform with text measured by
// hand: the rows' washes, highlight and check, hover after a wheel, the placement, the
// fade and the manage button.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "ai/config.h"
#include "app/ai/chat_state.h"
#include "app/ai/tests/composer_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/composer.h"
#include "app/ui/ai_panel/model_switcher_popup.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace store = ::quillon::ai;
using namespace std::chrono_literals;
using ai::testing::ComposerWorld;
using ai::testing::same_colour;
using uikit::Rgba;

// Passed to the popup in the first test and used elsewhere as the expected colours, so those tests
// hold only while the world draws with this same palette.
const settings::ExtendedPalette kSwitcherLight = settings::extended_palette(false);

// Two providers: "local" answers the chat with "llama3" and lists two more models.
store::ProviderConfig provider(std::string id, lumenforge::providers::ProviderKind kind, std::string model) {
    store::ProviderConfig config;
    config.id = std::move(id);
    config.kind = kind;
    config.model = std::move(model);
    return config;
}

store::AiSettings two_providers() {
    store::AiSettings settings;
    settings.providers.push_back(provider("local", lumenforge::providers::ProviderKind::Ollama, "llama3"));
    settings.providers.push_back(provider("cloud", lumenforge::providers::ProviderKind::OpenAi, "gpt"));
    // Makes llama3 the model that answers a new chat, which is why its row carries the wash and
    // the check without a test choosing it.
    settings.default_provider = "local";
    return settings;
}

void list_models(ComposerWorld& w, std::vector<std::string> models) {
    // Fills the list of "local" alone, so "cloud" is left with its configured model as its single
    // row. Nothing is drawn here; the list shows with the next frame.
    w.world.in_hub([&](hub::AiHub& hub, hub::HubCx&) { hub.model_lists["local"].models = std::move(models); });
}

// Opens the switcher as the pill does, without asking the providers for their lists:
// the query field takes the focus and the first row is highlighted.
void open_switcher(ComposerWorld& w) {
    w.in_view([&](ChatView& v, ChatViewCx& cx) {
        // Emplacing discards the state of an earlier popup, so each opening starts afresh. The
        // query field has to be made before it can be given the focus.
        v.model_switcher.emplace();
        v.model_switcher->query = ui::components::new_text_input(cx.app());
        ui::components::focus_search_input(*w.window, v.model_switcher->query);
    });
    w.redraw();
    // Longer than the 160 ms fade, so colours read afterwards are at full strength and can be
    // compared exactly.
    w.after(200ms);
}

void highlight(ComposerWorld& w, std::size_t row) {
    // Sets the index without checking it against the rows. Tests use this to pass 9 when they want
    // no row highlighted.
    w.in_view([&](ChatView& v, ChatViewCx&) { v.model_switcher->selected = row; });
    w.redraw();
}

// The row's own fill; transparent when it paints none.
uikit::Hsla row_fill(const ComposerWorld& w, std::size_t n) {
    // The first quad is taken as the row's background. A row without wash, highlight or hover
    // paints no quad, and the transparent colour lets callers test for alpha 0.
    const auto& quads = w.found(uikit::ElementId("ai-model-row-" + std::to_string(n))).quads;
    return quads.empty() ? uikit::Hsla{0, 0, 0, 0} : quads.front().background.solid;
}

uikit::ElementId row_id(std::size_t n) {
    return uikit::ElementId("ai-model-row-" + std::to_string(n));
}

bool has_check(const ComposerWorld& w, std::size_t n) {
    // The check is recognised by its look, a sprite 13 px wide in the accent colour, since it has
    // no id of its own. A change to the icon's size or colour must be made here too.
    for (const auto& sprite : w.sprites_in(row_id(n)))
        if (sprite.bounds.size.width == 13 && same_colour(sprite.color, kSwitcherLight.accent_solid)) return true;
    return false;
}

Rgba accent_wash() {
    // A tenth of the accent's own alpha, not a fixed 0.1, so an accent that is already translucent
    // gives a fainter wash.
    return settings::with_alpha(kSwitcherLight.accent_solid, kSwitcherLight.accent_solid.a * 0.1f);
}

// The frame's own quad: its fill, border and corners, faded with it.
const uikit::scene::Quad& frame_quad(const ComposerWorld& w) {
    return w.quad("ai-model-switcher-rise");
}

TEST(ModelSwitcherPopup, WithNoProvidersItShowsTheFilterAnEmptyListTheDividerAndManage) {
    ComposerWorld w;
    w.in_view([](ChatView& v, ChatViewCx& cx) {
        v.model_switcher.emplace();
        v.model_switcher->query = ui::components::new_text_input(cx.app());
    });
    // Draws the popup alone at the top left instead of the composer, so the sizes below depend on
    // nothing around it. The lambda dereferences the switcher state, so the popup must be open
    // before the next redraw.
    w.draw = [](ChatView& v, uikit::Window& window, ChatViewCx& cx) {
        uikit::Box top;
        top.size_full().flex_col().items_start().child(
            render_model_switcher(v, *v.model_switcher, std::nullopt, kSwitcherLight, window, cx));
        return uikit::Element(std::move(top));
    };
    w.redraw();
    w.after(200ms);
    EXPECT_EQ(w.bounds("ai-model-switcher-rise").size.width, 320);
    // With no providers there are no rows or headers, and the list shrinks to nothing instead of
    // keeping a minimum height.
    EXPECT_EQ(w.bounds("ai-model-list").size.height, 0);
    EXPECT_FALSE(w.has("ai-model-row-0"));
    // 1 border, 8 padding, 30 filter row, 4, the list, 4, 1 divider, 4, 32 manage, 8, 1.
    EXPECT_EQ(w.bounds("ai-model-switcher-rise").size.height, 1 + 8 + 30 + 4 + 0 + 4 + 1 + 4 + 32 + 8 + 1);
    EXPECT_EQ(w.found("ai-manage-providers").role, uikit::Role::Button);
    EXPECT_EQ(w.found("ai-manage-providers").accessible_name, "Manage Providers…");
    EXPECT_TRUE(same_colour(frame_quad(w).border_color,
                            settings::with_alpha(kSwitcherLight.border, kSwitcherLight.border.a * 0.6f)));
    EXPECT_EQ(frame_quad(w).corner_radii.top_left, 14);
}
TEST(ModelSwitcherPopup, TheCurrentRowHasTheWashAndTheCheckAndTheHighlightTakesTheWashsPlace) {
    ComposerWorld w(two_providers(), false, {800, 600});
    // The current model is put second on purpose: opening highlights row 0, so wash and highlight
    // fall on different rows and can be told apart.
    list_models(w, {"mistral", "llama3", "phi"});
    open_switcher(w);
    // Ollama's rows 0 to 2 under its header, then the online provider's configured model.
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(w.found(row_id(n)).role, uikit::Role::MenuItem);
        EXPECT_EQ(w.bounds(row_id(n)).size.height, 32);
    }
    EXPECT_EQ(w.found(row_id(1)).accessible_name, "llama3");
    EXPECT_EQ(w.found(row_id(3)).accessible_name, "gpt");
    EXPECT_FALSE(w.has(row_id(4)));
    EXPECT_TRUE(same_colour(row_fill(w, 0), kSwitcherLight.surface_raised)) << "highlighted";
    EXPECT_TRUE(same_colour(row_fill(w, 1), accent_wash())) << "the chat's model";
    EXPECT_TRUE(has_check(w, 1));
    EXPECT_FALSE(has_check(w, 0));
    EXPECT_EQ(row_fill(w, 2).a, 0);

    // Puts the highlight on the current row, where both fills compete. Only the fill changes; the
    // check stays.
    highlight(w, 1);
    EXPECT_EQ(row_fill(w, 0).a, 0);
    EXPECT_TRUE(same_colour(row_fill(w, 1), kSwitcherLight.surface_raised)) << "the highlight wins";
    EXPECT_TRUE(has_check(w, 1));

    highlight(w, 9);  // past the rows: nothing highlighted
    EXPECT_TRUE(same_colour(row_fill(w, 1), accent_wash()));
    EXPECT_EQ(row_fill(w, 0).a, 0);

    // Choosing a row closes the popup and writes both model and provider to the chat, since the
    // same model name could be offered by two providers.
    w.click(row_id(2));
    EXPECT_FALSE(w.read().model_switcher);
    EXPECT_EQ(w.world.read().chat.model, "phi");
    EXPECT_EQ(w.world.read().chat.provider, "local");
}

TEST(ModelSwitcherPopup, ALongNameIsCutAndTheCheckStaysInTheRow) {
    // At 10 px per character the name needs 600 px, about twice the width of a row, so it has to
    // be cut.
    const std::string long_name(60, 'q');
    ComposerWorld w(two_providers(), false, {800, 600});
    list_models(w, {long_name});
    // Makes the long name the chat's model, so that its row has to fit the check as well.
    w.world.in_hub([&](hub::AiHub& hub, hub::HubCx&) {
        hub.chat.provider = "local";
        hub.chat.model = long_name;
    });
    open_switcher(w);
    highlight(w, 9);
    // The configured model first, as the provider did not list it, then the long one.
    EXPECT_EQ(w.found(row_id(0)).accessible_name, "llama3");
    const uikit::Bounds<float> row = w.bounds(row_id(1));
    // The popup's 320 px less a 1 px border and 8 px of padding on each side, which leaves 302.
    EXPECT_EQ(row.size.width, 320 - 2 - 16);
    ASSERT_TRUE(has_check(w, 1));
    EXPECT_FALSE(has_check(w, 0));
    // The row keeps 8 px free at its right end. The half pixel allows for rounding.
    for (const auto& sprite : w.sprites_in(row_id(1))) EXPECT_LE(sprite.bounds.right(), row.right() - 8 + 0.5f);
    // The cut is only in what is painted; the accessible name stays whole.
    EXPECT_EQ(w.found(row_id(1)).accessible_name, long_name);
}

TEST(ModelSwitcherPopup, AfterAWheelRowsUnderAStillPointerShowNoHoverUntilItMoves2Px) {
    ComposerWorld w(two_providers(), false, {800, 600});
    list_models(w, {"mistral", "llama3", "phi"});
    open_switcher(w);
    const uikit::Point<float> over = w.centre_of(row_id(2));
    w.move(over);
    w.redraw();
    // Hover uses the same fill as the highlight, so row 2 is used, away from the row highlighted
    // on opening.
    EXPECT_TRUE(same_colour(row_fill(w, 2), kSwitcherLight.surface_raised));

    // The wheel event carries the pointer's unchanged position, so the rows are scrolled while the
    // pointer itself stays still.
    w.send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -20}}, over, {}});
    w.redraw();
    EXPECT_EQ(row_fill(w, 2).a, 0);
    // A diagonal step of 1 px each way is about 1.4 px, still below the limit.
    w.move({over.x + 1, over.y + 1});
    w.redraw();
    EXPECT_EQ(row_fill(w, 2).a, 0) << "1 px is not enough";
    // 2 px from where the wheel was turned, but only about 1.4 px from the previous position. The
    // distance therefore has to be measured from the wheel's place, or a slow movement would never
    // bring the hover back.
    w.move({over.x + 2, over.y});
    w.redraw();
    EXPECT_TRUE(same_colour(row_fill(w, 2), kSwitcherLight.surface_raised));
}

TEST(ModelSwitcherPopup, AWheelScrollsTheLongListAndItsOffsetStaysOverLaterFrames) {
    ComposerWorld w(two_providers(), false, {800, 600});
    std::vector<std::string> many;
    // With the configured llama3 and the cloud's gpt added there are 22 rows of 32 px, 704 px in
    // all, more than the 600 px window, so the list has to scroll.
    for (int i = 0; i < 20; ++i) many.push_back("model-" + std::to_string(i));
    list_models(w, many);
    open_switcher(w);
    const float top = w.bounds(row_id(0)).origin.y;
    w.send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -40}}, w.centre_of(row_id(2)), {}});
    w.redraw();
    const float scrolled = w.bounds(row_id(0)).origin.y;
    EXPECT_LT(scrolled, top);
    // Two frames without any input: an offset kept only for the frame of the wheel event would
    // jump back here.
    w.redraw();
    w.redraw();
    EXPECT_EQ(w.bounds(row_id(0)).origin.y, scrolled);
}

TEST(ModelSwitcherPopup, ItHangsAboveThePillAndStays8PxInsideTheTopEdge) {
    ComposerWorld tall(two_providers(), false, {800, 600});
    // No models are listed, so there are just the two configured rows and the popup has room above
    // the pill.
    open_switcher(tall);
    const uikit::Bounds<float> pill = tall.bounds("ai-model-pill");
    const uikit::Bounds<float> popup = tall.bounds("ai-model-switcher-rise");
    EXPECT_EQ(popup.origin.x, pill.origin.x);
    EXPECT_EQ(popup.bottom(), pill.origin.y - 8);

    ComposerWorld low(two_providers(), false, {800, 200});
    list_models(low, {"mistral", "llama3", "phi"});
    open_switcher(low);
    // Makes sure the case is the one meant: the popup is taller than the space above the pill, so
    // hanging it 8 px above would push it out of the window.
    ASSERT_GT(low.bounds("ai-model-switcher-rise").size.height, low.bounds("ai-model-pill").origin.y);
    EXPECT_EQ(low.bounds("ai-model-switcher-rise").origin.y, 8);
}

TEST(ModelSwitcherPopup, ItFadesInOver160MsUnlessAnimationsAreOff) {
    ComposerWorld w(two_providers(), false, {800, 600});
    // Opened by hand and not through open_switcher, whose 200 ms wait would be longer than the
    // whole fade.
    w.in_view([&](ChatView& v, ChatViewCx& cx) {
        v.model_switcher.emplace();
        v.model_switcher->query = ui::components::new_text_input(cx.app());
    });
    w.redraw();
    EXPECT_LT(frame_quad(w).background.solid.a, 0.05f);
    w.after(80ms);
    // 80 of 160 ms is half way, and the curve eases out with the fourth power: 1 - 0.5^4 = 0.9375.
    EXPECT_NEAR(frame_quad(w).background.solid.a, 1 - std::pow(0.5f, 4.0f), 0.05f);
    // 180 ms in all, past the end of the fade, so the alpha must be exactly 1.
    w.after(100ms);
    EXPECT_EQ(frame_quad(w).background.solid.a, 1);

    ComposerWorld still(two_providers(), false, {800, 600});
    // Set before the popup opens, because the check is on its very first frame.
    app::settings::animations_off.store(true);
    still.in_view([&](ChatView& v, ChatViewCx& cx) {
        v.model_switcher.emplace();
        v.model_switcher->query = ui::components::new_text_input(cx.app());
    });
    still.redraw();
    EXPECT_EQ(frame_quad(still).background.solid.a, 1) << "opaque from the first frame";
}

TEST(ModelSwitcherPopup, ManageProvidersClosesItWithoutRefocusingAndAsksForTheSettings) {
    ComposerWorld w(two_providers(), false, {800, 600});
    open_switcher(w);
    w.click("ai-manage-providers");
    EXPECT_FALSE(w.read().model_switcher);
    ASSERT_EQ(w.events().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<chat_view_event::OpenSettings>(w.events()[0]));
    // Other ways of closing hand the focus back to the composer; here the settings are about to
    // open, so it must not take it.
    EXPECT_FALSE(w.app().read(w.read().composer).focus_handle.is_focused(*w.window));
}

TEST(ModelSwitcherPopup, PressesInsideKeepItKeysStayInItAndAPressElsewhereGivesTheComposerItsFocus) {
    ComposerWorld w(two_providers(), false, {800, 600});
    open_switcher(w);
    const uikit::Bounds<float> popup = w.bounds("ai-model-switcher-rise");
    // The filter row runs from 9 px (border and padding) to 39 px below the popup's top, so 20 px
    // down lands in it.
    w.press({popup.origin.x + 20, popup.origin.y + 20});  // in the filter row
    ASSERT_TRUE(w.read().model_switcher);
    const uikit::Handle<ui::components::TextInput> query = w.read().model_switcher->query;
    EXPECT_TRUE(w.app().read(query).focus_handle.is_focused(*w.window));

    // Sent with its text, as a typed character arrives, so it would show up in the composer if the
    // key went there.
    w.send(uikit::KeyDownEvent{"x", {}, std::string("x"), false});
    w.key("backspace");
    EXPECT_EQ(w.composer_text(), "") << "no key reaches the composer";

    w.press({700, 20});
    EXPECT_FALSE(w.read().model_switcher);
    EXPECT_TRUE(w.app().read(w.read().composer).focus_handle.is_focused(*w.window));

    open_switcher(w);
    const uikit::Bounds<float> pill = w.bounds("ai-model-pill");
    w.press({pill.origin.x + 0.5f, pill.origin.y + 0.5f});  // on the pill's border: its own click closes it
    // One press has to end with the popup closed. Were it treated as a press elsewhere and then
    // also as the pill's click, the popup would close and open again.
    EXPECT_FALSE(w.read().model_switcher);

    open_switcher(w);
    w.key("escape");
    EXPECT_FALSE(w.read().model_switcher);
    EXPECT_TRUE(w.app().read(w.read().composer).focus_handle.is_focused(*w.window));
}

TEST(ModelSwitcherPopup, PlacementTable) {
    struct Case {
        uikit::Point<float> anchor;
        uikit::Point<float> origin;
    };
    const uikit::Size<float> popup{320, 200};
    const uikit::Size<float> window{800, 600};
    for (const Case& c : {
             Case{{100, 400}, {100, 192}},  // above the pill, 8 px higher
             Case{{0, 400}, {8, 192}},      // the left edge
             Case{{100, 100}, {100, 8}},    // the top edge
             Case{{700, 400}, {472, 192}},  // the right edge
         }) {
        // The anchor is the pill's top left corner. The wanted origin is 8 px plus the popup's
        // height above it, 400 - 200 - 8 = 192, and is then kept 8 px inside the window: 700 is
        // pulled back to 800 - 320 - 8 = 472, and 100 - 208 = -108 is raised to 8.
        const uikit::Point<float> got = switcher_popup_origin(c.anchor, popup, window);
        EXPECT_EQ(got, c.origin) << c.anchor.x << "," << c.anchor.y;
    }
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
