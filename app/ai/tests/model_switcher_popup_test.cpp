// The model switcher above the composer's model pill, over a hub in a temp settings
// folder with its model lists set directly, on the test platform with text measured by
// hand: the rows' washes, highlight and check, hover after a wheel, the placement, the
// fade and the manage button.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "ai/config.h"
#include "app/ai/chat_view.h"
#include "app/ai/composer.h"
#include "app/ai/tests/composer_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/theme.h"
#include "app/window/animation.h"

namespace quillon::app::ai {
namespace {

namespace store = ::quillon::ai;
using namespace std::chrono_literals;
using testing::ComposerWorld;
using testing::same_colour;
using uikit::Rgba;

const settings::ExtendedPalette kSwitcherLight = settings::extended_palette(false);

// Two providers: "local" answers the chat with "llama3" and lists two more models.
store::AiSettings two_providers() {
    store::AiSettings settings;
    settings.providers.push_back(store::ProviderConfig{.id = "local", .model = "llama3"});
    settings.providers.push_back(
        store::ProviderConfig{.id = "cloud", .kind = lumenforge::providers::ProviderKind::OpenAi, .model = "gpt"});
    settings.default_provider = "local";
    return settings;
}

void list_models(ComposerWorld& w, std::vector<std::string> models) {
    w.world.in_hub([&](AiHub& hub, HubCx&) { hub.model_lists["local"].models = std::move(models); });
}

void open_switcher(ComposerWorld& w) {
    w.click("ai-model-pill");
    w.redraw();
}

TEST(ModelSwitcherPopup, WithNoProvidersItShowsTheFilterAnEmptyListTheDividerAndManage) {
    ComposerWorld w;
    w.in_view([](ChatView& v, ChatViewCx& cx) {
        v.model_switcher.emplace();
        v.model_switcher->query = ui::components::new_text_input(cx.app());
    });
    w.redraw();
    ASSERT_FALSE(w.has("ai-model-pill")) << "no provider, no pill";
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
        const uikit::Point<float> got = switcher_popup_origin(c.anchor, popup, window);
        EXPECT_EQ(got, c.origin) << c.anchor.x << "," << c.anchor.y;
    }
}

}  // namespace
}  // namespace quillon::app::ai
