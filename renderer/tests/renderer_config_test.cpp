/*
 * Pins down the choices the renderer derives from plain inputs: surface format, alpha and present
 * mode, clamped size, glyph tuning, buffer layout and capacities, and path sample count. The tests
 * feed hand-picked lists, sizes, limits or environment strings to free functions and compare the
 * results, so no GPU context is created here. The glyph tests write process-wide environment
 * variables and unset them at the end, so that tests running later in the same process see the
 * defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/log.h"
#include "renderer/gpu/renderer.h"

namespace {

using namespace quillon::renderer;
using quillon::log::ScopedLogCapture;

TEST(SurfaceFormat, PrefersBgraThenRgbaThenTheFirstLinearFormat) {
    using F = TextureFormat;
    struct Case {
        std::vector<F> listed;
        std::optional<F> chosen;
    };
    // Bgra8Unorm wins the first row although it is listed last, so list order does not matter for
    // the preferred formats. In the second row neither preferred format is listed, and Rgba16Float
    // is taken over the sRGB entry before it. A list of sRGB formats only yields its first entry,
    // and an empty list yields no format.
    const Case cases[] = {
        {{F::Bgra8UnormSrgb, F::Rgba16Float, F::Bgra8Unorm}, F::Bgra8Unorm},
        {{F::Bgra8UnormSrgb, F::Rgba16Float}, F::Rgba16Float},
        {{F::Bgra8UnormSrgb, F::Rgba8UnormSrgb}, F::Bgra8UnormSrgb},
        {{F::Rgba8Unorm, F::Bgra8UnormSrgb}, F::Rgba8Unorm},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_surface_format(c.listed), c.chosen);
}

TEST(AlphaModeChoice, PreferredThenInheritThenFirst) {
    using A = AlphaMode;
    std::vector<A> opaque_inherit{A::Opaque, A::Inherit};
    // PreMultiplied is not listed, so Inherit is taken even though Opaque comes first in the list.
    EXPECT_EQ(choose_alpha_mode(opaque_inherit, A::PreMultiplied), A::Inherit);
    EXPECT_EQ(choose_alpha_mode(opaque_inherit, A::Opaque), A::Opaque);
    std::vector<A> post{A::PostMultiplied};
    EXPECT_EQ(choose_alpha_mode(post, A::PreMultiplied), A::PostMultiplied);
    // With neither the preference nor Inherit listed, the first entry is used even if it is not
    // what was asked for; only an empty list gives no mode.
    EXPECT_EQ(choose_alpha_mode(post, A::Opaque), A::PostMultiplied);
    EXPECT_EQ(choose_alpha_mode({}, A::Opaque), std::nullopt);
}

TEST(PresentModeChoice, UnlistedPreferenceFallsBackToFifo) {
    std::vector<PresentMode> fifo_immediate{PresentMode::Fifo, PresentMode::Immediate};
    EXPECT_EQ(choose_present_mode(PresentMode::Mailbox, fifo_immediate), PresentMode::Fifo);
    std::vector<PresentMode> with_mailbox{PresentMode::Fifo, PresentMode::Mailbox};
    EXPECT_EQ(choose_present_mode(PresentMode::Mailbox, with_mailbox), PresentMode::Mailbox);
    // No preference means Fifo, even when Mailbox is on offer.
    EXPECT_EQ(choose_present_mode(std::nullopt, with_mailbox), PresentMode::Fifo);
}

TEST(SurfaceSizeClamp, ZeroBecomesOneSilentlyAndOversizeWarns) {
    ScopedLogCapture log;
    SurfaceSize zero = clamp_surface_size(0, 0, 16384);
    EXPECT_EQ(zero.width, 1u);
    EXPECT_EQ(zero.height, 1u);
    // Raising 0 to 1 must stay silent; this also lets the count of one record below belong to the
    // oversize call alone.
    EXPECT_TRUE(log.records().empty());
    // Each side is clamped on its own: 20000 drops to 16384 while 100 is kept.
    SurfaceSize wide = clamp_surface_size(20000, 100, 16384);
    EXPECT_EQ(wide.width, 16384u);
    EXPECT_EQ(wide.height, 100u);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, quillon::log::Level::Warn);
    EXPECT_EQ(log.records()[0].message,
              "Requested surface size (20000, 100) exceeds maximum texture dimension 16384. Clamping to (16384, 100). "
              "Window content may not fill the entire window.");
}

// Scales a table row the way the tuning result is expected to be scaled: elements 0 and 2 share
// one factor, 1 and 3 the other.
std::array<float, 4> row_times_factors(std::array<float, 4> row) {
    return {row[0] * 4.0314341f, row[1] * 4.0156865f, row[2] * 4.0314341f, row[3] * 4.0156865f};
}

TEST(GlyphTuning, GammaSelectsItsRow) {
    const std::array<float, 4> row10{0, 0, 0, 0};
    const std::array<float, 4> row11{0.00415f, -0.020175f, 0.055675f, -0.018775f};
    const std::array<float, 4> row18{0.036725f, -0.222775f, 0.3661f, -0.08085f};
    const std::array<float, 4> row19{0.040675f, -0.25425f, 0.401275f, -0.083675f};
    const std::array<float, 4> row22{0.050775f, -0.3466f, 0.496275f, -0.087525f};
    struct Case {
        const char* value;  // nullptr: unset
        std::array<float, 4> row;
    };
    // The value is rounded to tenths and held between 1.0 and 2.2: 1.86 gives the 1.9 row, 1.04
    // the 1.0 row, and both 3 and inf the 2.2 row. A parsed nan lands on the lowest row, whereas
    // text that is not accepted as a number, including a leading space or a hex prefix, falls back
    // to the 1.8 row used when unset.
    const Case cases[] = {{nullptr, row18}, {"1.86", row19}, {"1.04", row10}, {"1.05", row11}, {"3", row22},
                          {"inf", row22},   {"0.5", row10},  {"nan", row10},  {"abc", row18},  {" 1.9", row18},
                          {"+1.9", row19},  {"0x2", row18},  {"", row18}};
    for (const Case& c : cases) {
        if (c.value)
            setenv("UIKIT_GLYPH_GAMMA", c.value, 1);
        else
            unsetenv("UIKIT_GLYPH_GAMMA");
        std::array<float, 4> expected = row_times_factors(c.row);
        std::array<float, 4> got = read_glyph_tuning().gamma_ratios;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << (c.value ? c.value : "unset") << " " << i;
    }
    unsetenv("UIKIT_GLYPH_GAMMA");
}

TEST(GlyphTuning, ContrastsFloorAtZeroAndHaveNoCeiling) {
    struct Case {
        const char* grayscale;
        const char* subpixel;
        float grayscale_expected;
        float subpixel_expected;
    };
    // The two variables have separate defaults, 1.0 and 0.5, used when unset or unparsable.
    // Negative values and nan become 0, while 4 passes through unchanged.
    const Case cases[] = {
        {nullptr, nullptr, 1.0f, 0.5f}, {"-2", "4", 0.0f, 4.0f}, {"nan", "xyz", 0.0f, 0.5f}, {"2.5", "0", 2.5f, 0.0f}};
    for (const Case& c : cases) {
        if (c.grayscale)
            setenv("UIKIT_GRAYSCALE_CONTRAST", c.grayscale, 1);
        else
            unsetenv("UIKIT_GRAYSCALE_CONTRAST");
        if (c.subpixel)
            setenv("UIKIT_SUBPIXEL_CONTRAST", c.subpixel, 1);
        else
            unsetenv("UIKIT_SUBPIXEL_CONTRAST");
        GlyphTuning tuning = read_glyph_tuning();
        EXPECT_EQ(tuning.grayscale_enhanced_contrast, c.grayscale_expected);
        EXPECT_EQ(tuning.subpixel_enhanced_contrast, c.subpixel_expected);
    }
    unsetenv("UIKIT_GRAYSCALE_CONTRAST");
    unsetenv("UIKIT_SUBPIXEL_CONTRAST");
}

TEST(GlobalsBuffer, RegionsSitOnTheUniformAlignment) {
    // Globals take 16 bytes and gamma 32, so at alignment 16 the regions pack to 16 + 16 + 32 =
    // 64.
    GlobalsLayout tight = globals_layout(16);
    EXPECT_EQ(tight.path_globals_offset, 16u);
    EXPECT_EQ(tight.gamma_offset, 32u);
    EXPECT_EQ(tight.size, 64u);
    GlobalsLayout wide = globals_layout(256);
    EXPECT_EQ(wide.path_globals_offset, 256u);
    EXPECT_EQ(wide.gamma_offset, 512u);
    // The end is not padded to the alignment: 512 + 32 = 544.
    EXPECT_EQ(wide.size, 544u);
}

TEST(InstanceStorage, StartsAtWhatAnIdleFrameTakesWithinTheLimits) {
    Limits roomy;
    EXPECT_EQ(initial_instance_capacity(roomy), 131072u);
    EXPECT_EQ(max_instance_bytes(roomy), 134217728u);
    Limits small;
    small.max_storage_buffer_binding_size = 1 << 16;
    // A binding limit of 65536 is below the usual 131072 start, so it caps the initial capacity as
    // well as the maximum.
    EXPECT_EQ(initial_instance_capacity(small), 1u << 16);
    EXPECT_EQ(max_instance_bytes(small), 1u << 16);
    Limits huge;
    huge.max_storage_buffer_binding_size = 1ull << 31;
    huge.max_buffer_size = 1ull << 31;
    // Even with both limits at 2 GiB, growth stops at 256 MiB.
    EXPECT_EQ(max_instance_bytes(huge), 268435456u);
}

TEST(PathSamples, FourElseTwoElseOne) {
    std::vector<std::uint32_t> many{1, 2, 4, 8}, two{1, 2}, one{1};
    // 8 is offered too, but 4 is the highest count ever picked.
    EXPECT_EQ(choose_path_sample_count(many), 4u);
    EXPECT_EQ(choose_path_sample_count(two), 2u);
    EXPECT_EQ(choose_path_sample_count(one), 1u);
}

}  // namespace
