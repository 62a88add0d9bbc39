// The assistant's mark, its engraved label and the orb, drawn on the test platform: the
// layers' colours, the artwork of the two assets, the label's two copies and the orb's
// discs read back from the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/tests/look_scene.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/ui/ai_panel/mark.h"
#include "app/ui/components/icon.h"
#include "uikit/element/element.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

using ai::testing::LookScene;
using ai::testing::same_colour;
using ui::components::ai_mark_letters;
using ui::components::AiMarkColours;
using uikit::Box;
using uikit::Element;
using uikit::px;
using uikit::Rgba;

constexpr float kMarkPi = std::numbers::pi_v<float>;

// A failed load gives an empty text. The searches below then find nothing, and the checks for 96
// circles and for one path fail with a count.
std::string_view asset_text(std::string_view path) {
    static startup::program_assets::ProgramAssets assets;
    const auto bytes = assets.load(path);
    if (!bytes) return {};
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

TEST(AiMarkLetters, DotsUnderLettersStillOrFadingInWhileTheLettersCycle) {
    // The dot colour is half transparent: the fade multiplies its alpha, never replaces it.
    const AiMarkColours colours{{1, 0, 0, 0.5f}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, 24};
    // `fade` is the factor expected on the alpha of the dots, and `letters` the colour expected on
    // the layer above them.
    struct Case {
        bool animated;
        float t;
        float fade;
        Rgba letters;
    };
    // The animated rows follow a fade of 0.7 + 0.3 t: 0.8 at a third, 0.85 at the half, 1 at the
    // end. The letters reach a new colour at each third. At t = 0.5 the dots' alpha is 0.5 × 0.85
    // = 0.425.
    const Case cases[] = {
        {false, 0, 1, colours.text},
        {false, 0.6f, 1, colours.text},  // a still mark ignores the progress
        {false, 1, 1, colours.text},
        {true, 0, 0.7f, colours.gold},
        {true, 1.0f / 3, 0.8f, colours.gold_surface},
        {true, 0.5f, 0.85f,
         settings::ai_mark_cycle_colour(0.5f, colours.gold, colours.gold_surface, colours.accent_solid)},
        {true, 2.0f / 3, 0.9f, colours.accent_solid},
        {true, 1, 1, colours.gold},  // the cycle closes on its first colour
    };
    // The scene's builder holds this variable by reference and reads it whenever a frame is built,
    // so a case must be assigned before the redraw that shows it.
    Case now = cases[0];
    LookScene s([&](uikit::Window&) {
        return Element(Box().p(px(10)).child(ai_mark_letters(colours, now.animated, now.t).id("mark")));
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "animated " << c.animated << " t " << c.t);
        now = c;
        s.redraw();
        // The padding of 10 gives the origin, and the last value in `colours`, 24, gives the side.
        EXPECT_EQ(s.found("mark").bounds, (uikit::Bounds<float>{{10, 10}, {24, 24}}));
        const auto layers = s.sprites_in("mark");
        ASSERT_EQ(layers.size(), 2u);
        EXPECT_TRUE(same_colour(layers[0].color, Rgba{1, 0, 0, 0.5f * c.fade}));  // the dots first, below
        EXPECT_TRUE(same_colour(layers[1].color, c.letters));
        for (const auto& layer : layers) EXPECT_EQ(layer.bounds, (uikit::scene::Bounds{{10, 10}, {24, 24}}));
    }
}

TEST(AiMarkAssets, DotsInPairsOnTheHexagonAndTheLettersOneEvenOddPath) {
    const std::string dots(asset_text("ai/mark/mark-dots.svg"));
    // Matches only circles written with cx, cy and r in this order and nothing else. One written
    // differently would be left out, and the count below would show it.
    const std::regex circle(R"re(<circle cx="([0-9.]+)" cy="([0-9.]+)" r="([0-9.]+)"/>)re");
    struct Circle {
        float x, y, r;
    };
    std::vector<Circle> circles;
    for (auto it = std::sregex_iterator(dots.begin(), dots.end(), circle); it != std::sregex_iterator(); ++it)
        circles.push_back({std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3])});
    // Six edges of 8 steps with two circles each make 96. The assertion also guards the indexing
    // in the loops that follow.
    ASSERT_EQ(circles.size(), 96u);
    EXPECT_EQ(dots.find("fill=\"#"), std::string::npos);  // only the current colour

    // Corners 88 from the centre, the first at the top, clockwise; 8 steps an edge; the
    // inner circle of a pair 11 closer to the centre on the same ray.
    const float outer[] = {6.2f, 5.7f, 4.3f, 2.7f, 1.6f, 2.7f, 4.3f, 5.7f};
    const float inner[] = {2.8f, 2.6f, 2.0f, 1.2f, 0.7f, 1.2f, 2.0f, 2.6f};
    // The angle runs clockwise from the top in steps of 60 degrees. As y grows downwards, the
    // cosine is subtracted: corner 0 is (120, 32) and corner 1 about (196.2, 76). Corner 6 is
    // corner 0 again and closes the last edge.
    auto corner = [](int k) {
        const float a = static_cast<float>(k) * kMarkPi / 3;
        return uikit::Point<float>{120 + 88 * std::sin(a), 120 - 88 * std::cos(a)};
    };
    for (int edge = 0; edge < 6; ++edge) {
        const auto from = corner(edge), to = corner(edge + 1);
        for (int step = 0; step < 8; ++step) {
            const std::size_t pair = static_cast<std::size_t>(edge * 8 + step);
            SCOPED_TRACE(::testing::Message() << "pair " << pair);
            // Step 8 is not visited, because it is step 0 of the next edge; otherwise each corner
            // would be expected twice.
            const float f = static_cast<float>(step) / 8;
            const float x = from.x + (to.x - from.x) * f, y = from.y + (to.y - from.y) * f;
            // `k` shrinks the ray so that it ends 11 units earlier. At the top corner d is 88 and
            // k is 77 / 88 = 0.875, which puts the inner circle at y = 120 − 88 × 0.875 = 43.
            const float d = std::hypot(x - 120, y - 120), k = (d - 11) / d;
            // The file must list the outer circle of a pair directly before its inner one, as the
            // pairs are found by position alone.
            const Circle& out = circles[2 * pair];
            const Circle& in = circles[2 * pair + 1];
            // The tolerance leaves room for coordinates rounded to one decimal, which can be off
            // by 0.05.
            EXPECT_NEAR(out.x, x, 0.051f);
            EXPECT_NEAR(out.y, y, 0.051f);
            EXPECT_FLOAT_EQ(out.r, outer[step]);
            EXPECT_NEAR(in.x, 120 + (x - 120) * k, 0.051f);
            EXPECT_NEAR(in.y, 120 + (y - 120) * k, 0.051f);
            EXPECT_FLOAT_EQ(in.r, inner[step]);
        }
    }
    EXPECT_EQ(circles[0].x, 120);
    EXPECT_EQ(circles[0].y, 32);
    EXPECT_FLOAT_EQ(circles[0].r, 6.2f);
    EXPECT_EQ(circles[1].x, 120);
    EXPECT_EQ(circles[1].y, 43);
    EXPECT_FLOAT_EQ(circles[1].r, 2.8f);

    const std::string letters(asset_text("ai/mark/mark-letters.svg"));
    const std::regex path(R"re(<path [^>]*d="([^"]+)")re");
    std::vector<std::string> paths;
    for (auto it = std::sregex_iterator(letters.begin(), letters.end(), path); it != std::sregex_iterator(); ++it)
        paths.push_back((*it)[1]);
    // The even-odd rule cuts holes only within a single path. With the counter in a path of its
    // own, the A would be filled in.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(letters.find("fill-rule=\"evenodd\""), std::string::npos);
    // The A, its counter, the stem of the i and its dot: four closed polygons.
    EXPECT_EQ(std::ranges::count(paths[0], 'M'), 4);
    EXPECT_EQ(std::ranges::count(paths[0], 'Z'), 4);
    EXPECT_TRUE(paths[0].starts_with("M121.1 137.3 L100.5 137.3")) << paths[0];
}

TEST(EngravedLabel, OneLineAndOnePixelHighWithThePaleCopyUnderTheDeepOne) {
    const settings::ExtendedPalette dark = settings::extended_palette(true);
    struct Case {
        EngravedStyle style;
        float line;  // px
    };
    // The first two style values give the line in px at 16 px to the unit: 0.8125 × 16 × 1.384615
    // = 18, and 1 × 16 × 1.5 = 24.
    const Case cases[] = {{{0.8125f, 1.384615f, 400}, 18}, {{1, 1.5f, 600}, 24}};
    Case now = cases[0];
    LookScene s([&](uikit::Window&) {
        // items_start keeps the row from stretching the label, so the height measured is the
        // label's own.
        return Element(
            Box().flex_row().items_start().p(px(10)).child(ai_engraved_label("AI", now.style, dark).id("label")));
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.line);
        now = c;
        s.redraw();
        // The one px above the line height is the room the lower copy needs.
        EXPECT_NEAR(s.found("label").bounds.size.height, c.line + 1, 0.01);
        const auto glyphs = s.sprites_in("label");
        ASSERT_EQ(glyphs.size(), 4u);  // two letters, twice
        // Painted first, so under: the pale copy, 1 px lower than the deep one.
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(same_colour(glyphs[i].color, dark.gold_surface)) << i;
            EXPECT_TRUE(same_colour(glyphs[i + 2].color, dark.gold_deep)) << i;
            EXPECT_EQ(glyphs[i].bounds.origin.x, glyphs[i + 2].bounds.origin.x);
            EXPECT_EQ(glyphs[i].bounds.origin.y, glyphs[i + 2].bounds.origin.y + 1);
        }
    }
}

// The orb's pulse and growth at progress `t`.
struct OrbExpectation {
    float pulse, growth;
};

// The pulse goes through four full waves while t runs from 0 to 1. It is 0.5 at t = 0, 1 at 1/16,
// 0 at 3/16 and 0.5 again at 1/4, and the growth is 0.99, 1, 0.98 and 0.99.
OrbExpectation orb_at(float t) {
    const float p = 0.5f + 0.5f * std::sin(8 * kMarkPi * t);
    return {p, 0.98f + 0.02f * p};
}

uikit::Point<float> centre_of(const uikit::scene::Path& path) {
    return {path.bounds.origin.x + path.bounds.size.width / 2, path.bounds.origin.y + path.bounds.size.height / 2};
}

TEST(AiOrb, ASoftDiscAndRingsOfEightFourteenAndTwentyDotsTurningWithTheProgress) {
    const Rgba dots{0.9f, 0.9f, 0.8f, 0.8f}, disc{0.6f, 0.75f, 0.68f, 0.5f};
    float t = 0;
    float width = 200;
    LookScene s([&](uikit::Window&) {
        // The padding puts the canvas at (100, 100). Its height stays 120 while the width is read
        // anew for each frame.
        return Element(Box().p(px(100)).child(
            uikit::Canvas([&](uikit::Bounds<float> b, uikit::PaintCx& cx) { paint_ai_orb(b, dots, disc, t, cx); })
                .id("orb")
                .w(px(width))
                .h(px(120))));
    });
    struct Ring {
        std::size_t n;
        float radius, dot;
    };
    const Ring rings[] = {{8, 0.2f, 1}, {14, 0.34f, 1.5f}, {20, 0.48f, 2}};
    // The pulse at its middle, top and bottom, and a quarter of the cycle (a quarter turn
    // of the rings' half revolution).
    for (const float progress : {0.0f, 1.0f / 16, 3.0f / 16, 0.25f}) {
        SCOPED_TRACE(::testing::Message() << "t " << progress);
        t = progress;
        s.redraw();
        const auto& paths = s.found("orb").paths;
        // One disc and 8 + 14 + 20 dots. The disc comes first, so it lies under the dots, and the
        // rings follow from the inside out.
        ASSERT_EQ(paths.size(), 43u);
        const auto [p, g] = orb_at(progress);
        const uikit::Point<float> c{100 + 100, 100 + 60};

        EXPECT_NEAR(centre_of(paths[0]).x, c.x, 0.05);
        EXPECT_NEAR(centre_of(paths[0]).y, c.y, 0.05);
        // Sizes go by the width of 200 and not by the height. The disc is 168 px across at the
        // pulse's lowest point, 176 at its middle and 184 at its top.
        EXPECT_NEAR(paths[0].bounds.size.width, 2 * (0.42f + 0.04f * p) * 200, 0.1);
        EXPECT_NEAR(paths[0].color.solid.a, (0.08f + 0.06f * p) * disc.a, 1e-4);
        EXPECT_TRUE(same_colour(paths[0].color.solid, settings::with_alpha(disc, paths[0].color.solid.a)));

        std::size_t at = 1;
        for (const Ring& ring : rings) {
            for (std::size_t k = 0; k < ring.n; ++k, ++at) {
                SCOPED_TRACE(::testing::Message() << "dot " << at);
                // A full run of the progress turns the rings by half a revolution. At 0.25 the
                // first dot of each ring is therefore at 45 degrees, clockwise because y grows
                // downwards.
                const float angle = 2 * kMarkPi * (static_cast<float>(k) / static_cast<float>(ring.n) + progress / 2);
                const float r = ring.radius * 200 * g;
                EXPECT_NEAR(centre_of(paths[at]).x, c.x + std::cos(angle) * r, 0.05);
                EXPECT_NEAR(centre_of(paths[at]).y, c.y + std::sin(angle) * r, 0.05);
                // The growth moves the dots outwards but does not enlarge them: their diameter
                // stays at twice the ring's dot radius.
                EXPECT_NEAR(paths[at].bounds.size.width, 2 * ring.dot, 0.1);
                const float alpha = paths[at].color.solid.a;
                // Only the range of the twinkle is checked for each dot, from 0.3 to 0.75 of the
                // colour's alpha, here 0.24 to 0.6.
                EXPECT_GE(alpha, 0.3f * dots.a - 1e-4);
                EXPECT_LE(alpha, 0.75f * dots.a + 1e-4);
            }
        }
    }
    // At the start the first inner dot lies right of the centre, at the twinkle's middle.
    t = 0;
    s.redraw();
    const auto& first = s.found("orb").paths[1];
    // The ring's radius is 0.2 × 200 = 40 px, and the growth of 0.99 at t = 0 makes it 39.6, so
    // the dot is at x = 239.6.
    EXPECT_NEAR(centre_of(first).x, 200 + 0.2f * 200 * 0.99f, 0.05);
    EXPECT_NEAR(centre_of(first).y, 160, 0.05);
    // The middle of the range is (0.3 + 0.75) / 2 = 0.525, which gives an alpha of 0.42.
    EXPECT_NEAR(first.color.solid.a, 0.525f * dots.a, 1e-4);

    // No width: the disc has no radius, the 42 dots keep theirs and all sit at the centre.
    width = 0;
    s.redraw();
    const auto& gathered = s.found("orb").paths;
    // A disc without a radius leaves no path behind, so the first path is now a dot and the count
    // falls from 43 to 42.
    ASSERT_EQ(gathered.size(), 42u);
    for (const auto& dot : gathered) {
        EXPECT_NEAR(centre_of(dot).x, 100, 0.05);
        EXPECT_NEAR(centre_of(dot).y, 160, 0.05);
        // The largest dots are 4 px across, and 0.1 is allowed on top of that.
        EXPECT_LE(dot.bounds.size.width, 4.1f);
    }
}

TEST(AiOrb, IsTheEmblemsPainterInTheTextAndAccentColours) {
    const settings::ThemePalette light = settings::theme_palette(false);
    LookScene s(
        [&](uikit::Window& w) { return Element(Box().child(ui::components::ai_emblem(w, light, paint_ai_orb))); });
    const auto paths = s.window->frame().scene().paths();
    ASSERT_EQ(paths.size(), 43u);
    // 0.44 is the disc's share at the middle of the pulse, 0.42 + 0.04 × 0.5, which makes about
    // 56.3 px.
    EXPECT_NEAR(paths[0].bounds.size.width, 2 * 0.44f * 64, 0.5);  // the disc across the 64 px emblem
    // The expected alpha is copied from the drawn path, so only the colour is compared here and
    // for the dots below, whatever the state of pulse and twinkle.
    EXPECT_TRUE(same_colour(paths[0].color.solid, settings::with_alpha(light.accent_solid, paths[0].color.solid.a)));
    for (std::size_t i = 1; i < paths.size(); ++i)
        EXPECT_TRUE(same_colour(paths[i].color.solid, settings::with_alpha(light.text, paths[i].color.solid.a))) << i;
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
