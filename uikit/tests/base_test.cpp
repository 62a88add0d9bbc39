/*
 * Checks the small value types for colours, rectangles and lengths by plain calls with fixed
 * inputs, with no app or window involved.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/base/length.h"

namespace {

using namespace quillon::uikit;

TEST(Color, HslaRoundTripsAndKnownValues) {
    struct Case {
        std::uint32_t rgb;
        Hsla hsla;
    };
    // Hue is a fraction of a full turn. For 0x336699 the channels are 0.2, 0.4 and 0.6: lightness
    // is (0.6 + 0.2) / 2 = 0.4, saturation 0.4 / 0.8 = 0.5 and hue (4 - 0.5) / 6 = 7/12. Greys
    // have no hue and answer 0.
    const Case cases[] = {
        {0xff0000, {0, 1, 0.5f, 1}},        {0x00ff00, {1.0f / 3, 1, 0.5f, 1}},
        {0x0000ff, {2.0f / 3, 1, 0.5f, 1}}, {0xffffff, {0, 0, 1, 1}},
        {0x000000, {0, 0, 0, 1}},           {0x808080, {0, 0, 128.0f / 255, 1}},
        {0xff00ff, {5.0f / 6, 1, 0.5f, 1}}, {0x336699, {7.0f / 12, 0.5f, 0.4f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        const Rgba rgba = rgb8(c.rgb);
        const Hsla hsla = to_hsla(rgba);
        EXPECT_NEAR(hsla.h, c.hsla.h, 1e-5);
        EXPECT_NEAR(hsla.s, c.hsla.s, 1e-5);
        EXPECT_NEAR(hsla.l, c.hsla.l, 1e-5);
        const Rgba back = to_rgba(hsla);
        EXPECT_NEAR(back.r, rgba.r, 1e-5);
        EXPECT_NEAR(back.g, rgba.g, 1e-5);
        EXPECT_NEAR(back.b, rgba.b, 1e-5);
    }
    // Alpha is the lowest byte, here 0x80.
    EXPECT_NEAR(rgba8(0x11223380).a, 128.0f / 255, 1e-6);
}

TEST(Geometry, ContainsIsHalfOpenAndIntersectionOfDisjointBoundsIsEmpty) {
    const Bounds<float> b{{10, 10}, {20, 10}};
    EXPECT_TRUE(b.contains({10, 10}));
    EXPECT_FALSE(b.contains({30, 15}));
    EXPECT_FALSE(b.contains({15, 20}));
    // The overlap runs from (20, 15) to (30, 20), hence 10×5.
    EXPECT_EQ(b.intersect({{20, 15}, {100, 100}}), (Bounds<float>{{20, 15}, {10, 5}}));
    EXPECT_TRUE(b.intersect({{40, 40}, {5, 5}}).size.is_empty());
}

TEST(Length, ResolvesAgainstRemAndParent) {
    EXPECT_EQ(px(12).resolve(16, std::nullopt), 12);
    EXPECT_EQ(rem(1.5f).resolve(16, std::nullopt), 24);
    EXPECT_EQ(pct(25).resolve(16, 200.0f), 50);
    EXPECT_EQ(frac(0.5f).resolve(16, std::nullopt), std::nullopt);
    // Automatic lengths stay unresolved even when the parent's size is known.
    EXPECT_EQ(auto_().resolve(16, 100.0f), std::nullopt);
}

}  // namespace
