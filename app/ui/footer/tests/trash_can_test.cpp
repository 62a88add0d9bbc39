// The status bar's trash can in each phase, drawn on the test platform with the program's
// own icons: which icon, in which weight and colour, under which animation.
#include "app/ui/footer/trash_can.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/startup/program_assets/program_assets.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::footer {
namespace {

using namespace std::chrono_literals;
using uikit::Element;
using uikit::Rgba;

// The program's assets, noting every path asked for.
class RecordingAssets final : public uikit::AssetSource {
public:
    // A set, so repeated loads of one icon collapse and their order is irrelevant; comparing it
    // whole fails on an extra icon as well as on a missing one.
    std::set<std::string> asked;
    std::optional<std::span<const std::uint8_t>> load(std::string_view path) override {
        // Noted before the lookup, so a path is recorded even when the program has no asset for
        // it.
        asked.emplace(path);
        return program.load(path);
    }
    std::vector<std::string> list(std::string_view dir) override { return program.list(dir); }

private:
    startup::program_assets::ProgramAssets program;
};

// Root view of the test window; it keeps its own copy of the look and builds the can from it again
// on each render.
struct CanView {
    footer::TrashCanLook look;
    Element render(uikit::Window& window, uikit::Ctx<CanView>&) {
        return Element(uikit::Box().child(footer::trash_can(window, look)));
    }
};

// One window drawing the can for `look`.
struct CanScene {
    // Declared first and so destroyed last, after the scene's own reference to the assets. The
    // window pointer below is borrowed from this app and must not outlive it.
    uikit::TestApp t;
    std::shared_ptr<RecordingAssets> assets = std::make_shared<RecordingAssets>();
    uikit::Window* window = nullptr;

    explicit CanScene(footer::TrashCanLook look) {
        // Text system and asset source go in before the window opens, because drawing the can is
        // what asks for the icons. Parking at the end lets that drawing finish, so a test can read
        // the frame as soon as the scene is built.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        set_asset_source(t.app(), assets);
        auto opened =
            t.app().open_window<CanView>({.title = "can", .size = {100, 100}}, [look](uikit::Window&, uikit::App& app) {
                return app.create<CanView>([look](uikit::Ctx<CanView>&) { return CanView{look}; });
            });
        window = t.app().window(opened->id());
        t.run_until_parked();
    }
    bool has(const char* id) const { return window->frame().find(uikit::ElementId(id)) != nullptr; }
    std::vector<uikit::scene::MonochromeSprite> sprites() const {
        // Copied into a vector, so the result does not hang on the frame's own storage.
        const auto drawn = window->frame().scene().monochrome_sprites();
        return {drawn.begin(), drawn.end()};
    }
};

TEST(TrashCan, StillCanByContentsAndLook) {
    struct Case {
        bool has_items;
        bool dark;
        const char* asset;
        Rgba colour;
    };
    const Case cases[] = {
        {true, false, "icons/Trash-Fill.svg", uikit::rgb8(0x9E7636)},    // 158, 118, 54
        {true, true, "icons/Trash-Fill.svg", uikit::rgb8(0xC9A15E)},     // 201, 161, 94
        {false, false, "icons/Trash-Light.svg", uikit::rgb8(0x88806F)},  // 136, 128, 111
        {false, true, "icons/Trash-Light.svg", uikit::rgb8(0xA29A8C)},   // 162, 154, 140
    };
    for (const Case& c : cases) {
        CanScene s({files::CanPhase::idle, c.has_items, c.dark});
        // Equality with a one-element set also proves that the other weight was not loaded.
        EXPECT_EQ(s.assets->asked, std::set<std::string>{c.asset}) << c.asset;
        ASSERT_EQ(s.sprites().size(), 1u);
        // Sprites carry HSLA, so the expected RGB goes through the same conversion before the
        // exact comparison.
        EXPECT_EQ(s.sprites()[0].color, uikit::to_hsla(c.colour)) << c.asset << c.dark;
        EXPECT_FALSE(s.has("trash-breath"));
    }
}

TEST(TrashCan, EmptyingBreathesInGreen) {
    for (bool dark : {false, true}) {
        // The look says the trash holds nothing, yet the filled icon is expected: outside idle the
        // phase decides and the contents are ignored.
        CanScene s({files::CanPhase::emptying, false, dark});
        EXPECT_TRUE(s.has("trash-breath"));
        EXPECT_EQ(s.assets->asked, std::set<std::string>{"icons/Trash-Fill.svg"});
        ASSERT_EQ(s.sprites().size(), 1u);
        EXPECT_EQ(s.sprites()[0].color, uikit::to_hsla(uikit::rgb8(dark ? 0x9FBFAE : 0x3D6B55)));
    }
}

// The two icons swap in opposite directions: during check_in the can leaves while the check mark
// arrives, and check_out reverses both. The can counts as full here, yet green is expected rather
// than the brown of a full idle can.
TEST(TrashCan, TheCheckMarkComesInThenLeaves) {
    struct Case {
        files::CanPhase phase;
        const char* can;
        const char* check;
    };
    for (const Case& c : {Case{files::CanPhase::check_in, "trash-can-out", "trash-check-in"},
                          Case{files::CanPhase::check_out, "trash-can-in", "trash-check-out"}}) {
        CanScene s({c.phase, true, false});
        EXPECT_TRUE(s.has(c.can)) << c.can;
        EXPECT_TRUE(s.has(c.check)) << c.check;
        EXPECT_EQ(s.assets->asked, (std::set<std::string>{"icons/Trash-Fill.svg", "icons/Check-Fill.svg"}));
        // Only the hue is compared, so the test does not depend on how far the animation has
        // changed a sprite's other colour components.
        for (const uikit::scene::MonochromeSprite& sprite : s.sprites())
            EXPECT_EQ(sprite.color.h, uikit::to_hsla(uikit::rgb8(0x3D6B55)).h);
        const auto found = s.window->frame().find(uikit::ElementId(c.can));
        EXPECT_EQ(found->bounds.size, (uikit::Size<float>{16, 16}));
    }
}

}  // namespace
}  // namespace quillon::app::ui::footer
