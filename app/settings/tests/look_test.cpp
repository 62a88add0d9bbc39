// The theme palette, the animation curves and families, and the desktop's animation
// preference as a function of what the desktop says.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"

namespace {

using namespace quillon::app;

// Channels come in on the 0–255 scale and are divided by 255 before the comparison. The tolerance
// of 1e-4 is far below one byte step (1/255 ≈ 0.0039), so a colour off by one byte fails while
// float rounding passes. They are doubles so that a fractional channel such as 236.77 can be
// checked too.
void expect_rgb255(const settings::Rgba& color, double r, double g, double b, double alpha = 1) {
    EXPECT_NEAR(color.r, r / 255, 1e-4);
    EXPECT_NEAR(color.g, g / 255, 1e-4);
    EXPECT_NEAR(color.b, b / 255, 1e-4);
    // Alpha is given on the 0–1 scale already, so it is compared without the division.
    EXPECT_NEAR(color.a, alpha, 1e-6);
}

// theme_palette can be asked with a dark flag or with a Theme, and this test goes through both
// forms.
TEST(ThemePalette, LooksAreNotMirrorImages) {
    expect_rgb255(settings::theme_palette(false).background, 0xF3, 0xF0, 0xEA);
    expect_rgb255(settings::theme_palette(true).background, 0x1C, 0x19, 0x16);
    expect_rgb255(settings::theme_palette(settings::Theme::light).text_faint, 163, 155, 142);
    expect_rgb255(settings::theme_palette(settings::Theme::dark).accent, 159, 191, 174);
}

TEST(ThemePalette, SharedAndDerivedSlotsInBothLooks) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const settings::ExtendedPalette p = settings::extended_palette(dark);
        // These pairs are equal as colours only. Comparing values is enough here, because two
        // slots may hold one colour without being the same field.
        EXPECT_EQ(p.slot(3), p.slot(8));
        EXPECT_EQ(p.slot(13), p.slot(0));
        EXPECT_EQ(p.slot(18), p.slot(1));
        const settings::Rgba text = p.slot(4);
        // The comparison is exact, so the wash must carry the text's three channels unchanged and
        // differ from it in alpha alone. A wash mixed against a background would fail.
        EXPECT_EQ(p.slot(11), (settings::Rgba{text.r, text.g, text.b, 0.05f}));
        EXPECT_EQ(p.accent_wash, (settings::Rgba{p.accent_solid.r, p.accent_solid.g, p.accent_solid.b, 0.1f}));
        // The slots are the named colours in their documented order.
        EXPECT_EQ(&p.slot(0), &p.background);
        // Addresses are compared, not colours: slots 3 and 8 hold equal colours, so a comparison
        // by value could not tell a slot from a field in the wrong place.
        EXPECT_EQ(&p.slot(12), &p.text_faint);
        EXPECT_EQ(&p.slot(21), &p.gold_surface);
    }
}

// The slot a name reads, looked up at run time.
std::size_t slot_named(std::string_view name) {
    // A plain scan that stops at the first match. A name listed twice would hide its second entry
    // here, which is why the uniqueness of the names is tested separately below.
    for (const settings::PaletteName& entry : settings::kPaletteNames)
        if (entry.name == name) return entry.slot;
    // An unknown name marks the test as failed but does not stop it. Slot 0 is returned so that
    // the caller still has an index it can read.
    ADD_FAILURE() << "no palette name " << name;
    return 0;
}

// Every palette name with the colour the views that use it expect (light, dark).
struct Expected {
    std::string_view name;
    // Both colours are packed as 0xRRGGBB, and the test takes them apart again with shifts.
    std::uint32_t light;
    std::uint32_t dark;
    // Opaque unless a row says otherwise; only the two washes at 0.05 do.
    float alpha = 1;
};
// Rows are looked up by name, so their order is free, but their number must equal that of
// kPaletteNames. Names that share a slot repeat its colours: hover_fill, hover and surface_hover
// all show what surface_raised shows.
constexpr Expected kExpected[] = {
    {"background", 0xF3F0EA, 0x1C1916},
    {"window_bg", 0xF3F0EA, 0x1C1916},
    {"surface", 0xFAF8F5, 0x262320},
    {"surface_raised", 0xEAE6DF, 0x2A2622},
    {"hover_fill", 0xEAE6DF, 0x2A2622},
    {"hover", 0xEAE6DF, 0x2A2622},
    {"surface_hover", 0xEAE6DF, 0x2A2622},
    {"accent", 0x3D6B55, 0x9FBFAE},
    {"text", 0x2A2723, 0xEAE6DD},
    {"text_muted", 0x686053, 0xA29A8C},
    {"border", 0xE3E0DA, 0x35312B},
    {"border_strong", 0xCFC8BC, 0x4A453E},
    {"accent_solid", 0x3D6B55, 0x9FBFAE},
    {"accent_alt", 0x3D6B55, 0x9FBFAE},
    {"accent_opaque", 0x3D6B55, 0x9FBFAE},
    {"accent_text", 0x3D6B55, 0x9FBFAE},
    {"accent_focus", 0x3D6B55, 0x9FBFAE},
    {"selection", 0xE3EEE6, 0x2C3429},
    {"accent_tint", 0xE3EEE6, 0x2C3429},
    {"accent_tint_soft", 0xD9E4DA, 0x252E27},
    {"pressed", 0xD9E4DA, 0x252E27},
    {"accent_wash_strong", 0xD9E4DA, 0x252E27},
    {"hover_wash", 0x2A2723, 0xEAE6DD, 0.05f},
    {"text_wash", 0x2A2723, 0xEAE6DD, 0.05f},
    {"text_faint", 0xA39B8E, 0x6E675C},
};

// First the name table is checked by itself, for unique names and slots in range, and then against
// the colours in kExpected for both looks.
TEST(ThemePalette, EverySlotHasOneMeaningUnderAllItsNames) {
    std::set<std::string_view> names;
    std::set<std::size_t> named_slots;
    for (const settings::PaletteName& entry : settings::kPaletteNames) {
        // insert reports false in second when the name is already in the set, which is how a
        // repeated name shows.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " is named twice";
        EXPECT_LT(entry.slot, settings::ThemePalette::slot_count) << entry.name;
        named_slots.insert(entry.slot);
    }
    // Each slot was found to be below slot_count, so a set holding slot_count different slots
    // leaves no slot without a name.
    EXPECT_EQ(named_slots.size(), settings::ThemePalette::slot_count);
    // Without this, a name added to the palette but not to kExpected would go unchecked, as the
    // loop below walks kExpected only.
    EXPECT_EQ(std::size(kExpected), settings::kPaletteNames.size());

    // A name mapped to the wrong slot shows another colour than its views expect.
    for (const bool dark : {false, true}) {
        const settings::ThemePalette p = settings::theme_palette(dark);
        for (const Expected& expected : kExpected) {
            SCOPED_TRACE(std::string(expected.name) + (dark ? " dark" : " light"));
            const std::uint32_t rgb = dark ? expected.dark : expected.light;
            // Shifts bind tighter than &, so the middle term is (rgb >> 8) & 0xFF. For 0x3D6B55
            // the three channels are 61, 107 and 85. The red one needs no mask because the
            // constants have nothing above bit 23.
            expect_rgb255(p.slot(slot_named(expected.name)), rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF, expected.alpha);
        }
    }
}

TEST(ThemePalette, FieldsAndAccessorsReadTheSlotsTheirNamesMapTo) {
    // One look is enough, since this test compares where the colours are stored and not what they
    // are.
    const settings::ExtendedPalette p = settings::extended_palette(true);
    const std::pair<settings::Rgba settings::ThemePalette::*, std::string_view> fields[] = {
        {&settings::ThemePalette::background, "background"},
        {&settings::ThemePalette::surface, "surface"},
        {&settings::ThemePalette::surface_raised, "surface_raised"},
        {&settings::ThemePalette::accent, "accent"},
        {&settings::ThemePalette::text, "text"},
        {&settings::ThemePalette::text_muted, "text_muted"},
        {&settings::ThemePalette::border, "border"},
        {&settings::ThemePalette::border_strong, "border_strong"},
        {&settings::ThemePalette::accent_solid, "accent_solid"},
        {&settings::ThemePalette::selection, "selection"},
        {&settings::ThemePalette::accent_tint_soft, "accent_tint_soft"},
        {&settings::ThemePalette::hover_wash, "hover_wash"},
        {&settings::ThemePalette::text_faint, "text_faint"},
    };
    // p.*field names the member inside p itself, so its address can be matched with the slot the
    // name table gives. Two fields in swapped places fail here even if their colours are equal.
    for (const auto& [field, name] : fields) EXPECT_EQ(&(p.*field), &p.slot(slot_named(name))) << name;

    using Accessor = const settings::Rgba& (settings::ThemePalette::*)() const;
    // The accessors return references, and that is what lets the loop below take the address of
    // the slot behind each of them.
    const std::pair<Accessor, std::string_view> accessors[] = {
        {&settings::ThemePalette::window_bg, "window_bg"},
        {&settings::ThemePalette::hover_fill, "hover_fill"},
        {&settings::ThemePalette::hover, "hover"},
        {&settings::ThemePalette::surface_hover, "surface_hover"},
        {&settings::ThemePalette::accent_alt, "accent_alt"},
        {&settings::ThemePalette::accent_opaque, "accent_opaque"},
        {&settings::ThemePalette::accent_text, "accent_text"},
        {&settings::ThemePalette::accent_focus, "accent_focus"},
        {&settings::ThemePalette::accent_tint, "accent_tint"},
        {&settings::ThemePalette::pressed, "pressed"},
        {&settings::ThemePalette::accent_wash_strong, "accent_wash_strong"},
        {&settings::ThemePalette::text_wash, "text_wash"},
    };
    // The brackets around p.*accessor are needed because a call binds tighter than .* does.
    for (const auto& [accessor, name] : accessors) EXPECT_EQ(&(p.*accessor)(), &p.slot(slot_named(name))) << name;
    // There are 13 fields and 12 accessors, so the name table must hold 25 names. A new name fails
    // here until it is listed as one or the other.
    EXPECT_EQ(std::size(fields) + std::size(accessors), settings::kPaletteNames.size());
}

TEST(ThemePalette, MixedSlotsAreNotRoundedToBytes) {
    const settings::ExtendedPalette light = settings::extended_palette(false);
    // Each value is the surface moved 7% towards the accent: red is 250 + (61 − 250) × 0.07 =
    // 236.77. Rounded to 237 it would be off by 0.23/255 ≈ 0.0009, nine times the tolerance.
    expect_rgb255(light.accent_surface, 236.77, 238.13, 233.8);
    expect_rgb255(light.gold_surface, 217.1, 203.9, 175.35);
    const settings::ExtendedPalette dark = settings::extended_palette(true);
    expect_rgb255(dark.accent_surface, 38 + (159 - 38) * 0.07, 35 + (191 - 35) * 0.07, 32 + (174 - 32) * 0.07);
    // Here the mix goes 65% of the way to the surface 38, 35, 32, so red is 205 − 167 × 0.65 =
    // 96.45.
    expect_rgb255(dark.gold_surface, 205 + (38 - 205) * 0.65, 174 + (35 - 174) * 0.65, 98 + (32 - 98) * 0.65);
}

TEST(Curves, EasingAndPulse) {
    // The quint curve is 1 − (1 − t)⁵, which at one half gives 1 − 0.03125 = 0.96875.
    EXPECT_DOUBLE_EQ(settings::ease_out_quint(0.5), 0.96875);
    EXPECT_DOUBLE_EQ(settings::ease_out_quint(0), 0);
    EXPECT_DOUBLE_EQ(settings::ease_out_quint(1), 1);
    EXPECT_DOUBLE_EQ(settings::linear(0.3), 0.3);
    // The four points fit a sine about the middle of the range, 0.675 + 0.325 sin(2πt). It starts
    // and ends at 0.675, so a repeated pulse has no jump where one round meets the next.
    EXPECT_NEAR(settings::pulse_between(0.35, 1.0, 0), 0.675, 1e-12);
    EXPECT_NEAR(settings::pulse_between(0.35, 1.0, 0.25), 1.0, 1e-12);
    EXPECT_NEAR(settings::pulse_between(0.35, 1.0, 0.75), 0.35, 1e-12);
    EXPECT_NEAR(settings::pulse_between(0.35, 1.0, 1), 0.675, 1e-12);

    // eased runs the curve named in the spec, and for the pulse it takes the last two numbers as
    // the range. A quarter of the way through it therefore gives the upper end, 1.0.
    settings::AnimationSpec waiting{std::chrono::milliseconds(1400), true, settings::Curve::pulse, 0.35, 1.0};
    EXPECT_NEAR(waiting.eased(0.25), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(
        (settings::AnimationSpec{std::chrono::milliseconds(90), false, settings::Curve::ease_out_quint}).eased(0.5),
        0.96875);
}

TEST(Animators, FamiliesAtTheirEnds) {
    EXPECT_DOUBLE_EQ(settings::fade_out(0.25, false), 0.75);
    // A rise starts at a positive offset and a drop at a negative one, and fade_and_rise ends at
    // 0, where the element rests in its own place.
    EXPECT_DOUBLE_EQ(settings::fade_and_rise(0, 10).offset, 10);
    EXPECT_DOUBLE_EQ(settings::fade_and_rise(1, 10).offset, 0);
    EXPECT_DOUBLE_EQ(settings::quart_drop_8(0).offset, -8);
    EXPECT_DOUBLE_EQ(settings::quart_rise_10(1).opacity, 1);
    EXPECT_DOUBLE_EQ(settings::cubic_fade_in(2), 1);  // clamped
    EXPECT_DOUBLE_EQ(settings::cubic_fade_in_settle(0).offset, 3);
    // Progress below 0 is clamped as well, so −1 counts as 0 and the element is still fully
    // opaque.
    EXPECT_DOUBLE_EQ(settings::cubic_fade_out(-1), 1);
    EXPECT_DOUBLE_EQ(settings::dim(1), 0.45);
    EXPECT_DOUBLE_EQ(quillon::app::settings::settle(0).size, 0.88 * 72);
    EXPECT_DOUBLE_EQ(settings::slide_left(0, 2, 40, 0.5), 42);
    EXPECT_DOUBLE_EQ(settings::slide_margin(3, 19, false, 0), 19);
    EXPECT_DOUBLE_EQ(settings::lift(0, 1, 2, 1), -2);
    // The third argument matters only when the flag is set: without it the offset is 6 whatever
    // the 99 says, and with it the 30 becomes an offset of −30.
    EXPECT_DOUBLE_EQ(settings::panel_rise(0, false, 99).offset, 6);
    EXPECT_DOUBLE_EQ(settings::panel_rise(0, true, 30).offset, -30);
    EXPECT_DOUBLE_EQ(settings::sweep(0), -0.3);
    EXPECT_DOUBLE_EQ(settings::ring_burst(1).outset, 7);
    EXPECT_DOUBLE_EQ(settings::breathe_triangle(0.5), 1);
    EXPECT_NEAR(settings::breathe_sine(0), 0.55, 1e-12);
    // The angle is in radians, so one whole spin is 2π.
    EXPECT_NEAR(settings::spin_once(1).rotation, 2 * M_PI, 1e-12);
    EXPECT_NEAR(settings::pop(0.5).scale, 1.35, 1e-12);
    EXPECT_DOUBLE_EQ(settings::icon_swap(0, true).scale, 0.75);
    EXPECT_DOUBLE_EQ(settings::icon_swap(0.25, false).opacity, 0.75);
    // Only alpha fades, here from 0.5 to 0.25, and the colour channels stay as they were.
    EXPECT_EQ(settings::ring_fade(settings::Rgba{1, 0, 0, 0.5f}, 0.5), (settings::Rgba{1, 0, 0, 0.25f}));
    // The first argument is the layer asked about and the second the one coming in. At 0.3 the
    // incoming layer has 0.3 and the other 0.7, which add up to 1.
    EXPECT_DOUBLE_EQ(settings::crossfade_opacity(1, 1, 0.3), 0.3);
    EXPECT_DOUBLE_EQ(settings::crossfade_opacity(0, 1, 0.3), 0.7);
}

// The peak lies at 0.22 of the run for both strengths and only its height differs, 0.75 with
// emphasis and 0.55 without. Both ends are 0, so the flash leaves no tint behind.
TEST(Animators, FlashRisesToItsPeakAndDecays) {
    for (const bool emphasis : {true, false}) {
        const double k = emphasis ? 0.75 : 0.55;
        EXPECT_NEAR(settings::flash_factor(0, emphasis), 0, 1e-12);
        EXPECT_NEAR(settings::flash_factor(0.22, emphasis), k, 1e-12);
        EXPECT_NEAR(settings::flash_factor(1, emphasis), 0, 1e-12);
        EXPECT_GT(settings::flash_factor(0.11, emphasis), 0);
        EXPECT_LT(settings::flash_factor(0.11, emphasis), k);
    }
    const settings::Rgba base{0, 0, 0, 1};
    const settings::Rgba high{1, 1, 1, 0};
    const settings::Rgba peak = settings::flash_colour(base, high, 0.22, true);
    // At the peak all four channels are mixed by 0.75, alpha included: from 1 towards 0 it becomes
    // 1 − 0.75 = 0.25.
    EXPECT_NEAR(peak.r, 0.75, 1e-6);
    EXPECT_NEAR(peak.a, 0.25, 1e-6);
}

TEST(Animators, GlowPulsesTwiceTheSecondWeaker) {
    // The glow is dark at the start, in the middle and at the end, which makes two separate
    // pulses. The second must stay below the first at the matching point yet still pass 0.5.
    EXPECT_NEAR(settings::glow(0), 0, 1e-12);
    EXPECT_NEAR(settings::glow(0.5), 0, 1e-12);
    EXPECT_NEAR(settings::glow(1), 0, 1e-12);
    EXPECT_GT(settings::glow(0.25), settings::glow(0.75));
    EXPECT_GT(settings::glow(0.75), 0.5);
}

TEST(Animators, ShimmerBands) {
    // The chip's band centre crosses character i where (5w + N) t − 2.5w = i.
    const std::size_t n = 12;
    const double w = 3;  // max(0.25 × 12, 1.5)
    // This solves the centre formula above for character 5: t = (5 + 7.5) / (15 + 12) ≈ 0.463.
    const double t = (5 + 2.5 * w) / (5 * w + n);
    EXPECT_NEAR(settings::shimmer_weight_chip(5, n, t), 1, 1e-12);
    // Character 0 is 5 characters, or 5/3 band widths, from the centre. A bell-shaped band gives
    // e^(−25/9) ≈ 0.06 there, while one falling off as e^(−5/3) ≈ 0.19 would fail.
    EXPECT_LT(settings::shimmer_weight_chip(0, n, t), 0.1);
    // With a width of 3 and 10 characters the centre is 25t − 7.5, which is 2 at this t. The
    // message's band peaks at 0.7 and not at 1.
    EXPECT_NEAR(settings::shimmer_weight_message(2, 10, (2 + 7.5) / 25), 0.7, 1e-12);

    const settings::Rgba base{0, 0, 0, 1};
    const settings::Rgba high{1, 1, 1, 1};
    // A weight this small gives back the base itself, so the comparison can be exact.
    EXPECT_EQ(settings::shimmer_colour(base, high, 0.005), base);
    EXPECT_NEAR(settings::shimmer_colour(base, high, 0.5).g, 0.5, 1e-6);
}

// Gathers the highlights in a vector so that the tests can count and index them.
std::vector<settings::ShimmerHighlight> lit(const settings::ShimmerHighlights& highlights) {
    std::vector<settings::ShimmerHighlight> out;
    for (const settings::ShimmerHighlight& h : highlights) out.push_back(h);
    return out;
}

TEST(Animators, ShimmerHighlightsLightTheCharactersNearTheBand) {
    const settings::Rgba black{0, 0, 0, 1};
    const settings::Rgba white{1, 1, 1, 1};
    // Both variants share a signature, so one loop over function pointers puts them through the
    // same edge cases.
    for (auto* variant :
         {&quillon::app::settings::shimmer_highlights, &quillon::app::settings::fixed_shimmer_highlights}) {
        EXPECT_TRUE(lit(variant("", 0.5, black, white)).empty());
        // At either end of a sweep the band lies wholly outside the text.
        for (double t : {0.0, 1.0}) EXPECT_TRUE(lit(variant("Indexing “Documents”…", t, black, white)).empty()) << t;
    }

    // One character: the wide band is 1.5 characters wide, so 1.5 characters before the
    // centre still takes e⁻¹ of the highlight, grey on the way from black to white.
    const double one_width_away = (3.75 - 1.5) / 8.5;  // centre (5 × 1.5 + 1) t − 3.75 = −1.5
    // Here 8.5t − 3.75 = −1.5, so t = 2.25 / 8.5 ≈ 0.265. The width is the floor of 1.5, since a
    // quarter of one character would be only 0.25.
    const auto single = lit(settings::shimmer_highlights("a", one_width_away, black, white));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].start, 0u);
    EXPECT_EQ(single[0].end, 1u);
    EXPECT_NEAR(single[0].color.l, std::exp(-1.0), 1e-5);
    EXPECT_NEAR(single[0].color.s, 0, 1e-6);
    EXPECT_NEAR(single[0].color.a, 1, 1e-6);

    // A 4-byte character is lit whole; the highlights come in text order.
    const std::string text = "a\U0001F600b";
    // The text has 3 characters in 6 bytes, and the band is placed by characters: the centre 18t −
    // 7.5 is 1 at t ≈ 0.472. Counting bytes would put it elsewhere.
    const double on_second = (1 + 7.5) / (3 + 15.0);
    const auto emoji = lit(settings::fixed_shimmer_highlights(text, on_second, black, settings::Rgba{1, 0, 0, 1}));
    ASSERT_EQ(emoji.size(), 3u);
    // start and end are byte offsets with the end left out, so the four bytes of the emoji are 1
    // to 5 and the next letter starts at 5.
    EXPECT_EQ(std::make_pair(emoji[1].start, emoji[1].end), std::make_pair(std::size_t{1}, std::size_t{5}));
    EXPECT_EQ(emoji[2].start, 5u);
    // Red at 0.7 over black: hue 0, full saturation, lightness 0.35.
    EXPECT_NEAR(emoji[1].color.h, 0, 1e-6);
    EXPECT_NEAR(emoji[1].color.s, 1, 1e-5);
    EXPECT_NEAR(emoji[1].color.l, 0.35, 1e-5);
}

TEST(Animators, TheNarrowShimmerNeverReachesTheFullHighlight) {
    const settings::Rgba black{0, 0, 0, 1};
    const settings::Rgba white{1, 1, 1, 1};
    float brightest = 0;
    // The band's centre travels 15 + 16 = 31 characters in 200 steps, about 0.155 a step, so some
    // step comes within 0.08 of a character. That is close enough to the 0.7 peak for the lower
    // bound of 0.69 to hold.
    for (int step = 0; step <= 200; ++step)
        for (const settings::ShimmerHighlight& h :
             settings::fixed_shimmer_highlights("thinking it over", step / 200.0, black, white))
            brightest = std::max(brightest, h.color.l);
    EXPECT_LE(brightest, 0.7f + 1e-5f);
    EXPECT_GT(brightest, 0.69f);
}

TEST(Animators, AppearProgress) {
    using namespace std::chrono_literals;
    EXPECT_DOUBLE_EQ(settings::appear_progress(0ms), 0);
    // 0.875 is 1 − 0.5³, a cubic ease-out at its halfway point, which fits a run of 150 ms. Time
    // past the end stays at 1.
    EXPECT_DOUBLE_EQ(settings::appear_progress(75ms), 0.875);
    EXPECT_DOUBLE_EQ(settings::appear_progress(1s), 1);
}

// ---- Desktop preference

struct DesktopCase {
    const char* name;
    std::string desktop;
    // What the kdeglobals reader returns; nullopt plays a file that could not be read.
    std::optional<std::string> kdeglobals;
    // What gsettings answers, line end included; nullopt plays a call that failed.
    std::optional<std::string> gsettings;
    bool allowed;
    // Whether gsettings should be the source asked. When it is false, the kdeglobals reader is
    // expected to run instead.
    bool asks_gsettings;
};

// Animations are on unless the desktop's own setting clearly turns them off, so a failed call, a
// missing file and a value that is no number all allow them. On KDE only a factor of 0 inside
// [KDE] turns them off: 0.5 does not, nor does a 0 in another section.
TEST(DesktopPreference, DecidesFromTheDesktopsOwnSetting) {
    const std::string kde_zero = "[General]\nfoo=1\n[KDE]\nAnimationDurationFactor=0.0\n";
    const DesktopCase cases[] = {
        {"gnome false", "ubuntu:GNOME", std::nullopt, "false\n", false, true},
        {"gnome true", "GNOME", std::nullopt, "true\n", true, true},
        {"gsettings failed", "GNOME", std::nullopt, std::nullopt, true, true},
        {"no desktop", "", std::nullopt, "false", false, true},
        {"kde zero inside", "x:KDE", kde_zero, "false", false, false},
        {"kde any case", "kde", kde_zero, std::nullopt, false, false},
        // The desktop's names are read as everywhere else: trimmed, and none when not UTF-8.
        {"kde with blanks", "GNOME: kde ", kde_zero, std::nullopt, false, false},
        {"kde not utf-8", "KDE:\xff", std::nullopt, "false", false, true},
        {"kde half", "KDE", "[KDE]\nAnimationDurationFactor=0.5\n", std::nullopt, true, false},
        {"kde zero outside", "KDE", "[General]\nAnimationDurationFactor=0\n[KDE]\nSingleClick=false\n", std::nullopt,
         true, false},
        {"kde first line decides", "KDE", "[KDE]\n  AnimationDurationFactor=1\nAnimationDurationFactor=0\n",
         std::nullopt, true, false},
        {"kde first line decides 0", "KDE", "[KDE]\nAnimationDurationFactor= 0 \r\nAnimationDurationFactor=1\n",
         std::nullopt, false, false},
        {"kde unparsable", "KDE", "[KDE]\nAnimationDurationFactor=zero\n", std::nullopt, true, false},
        {"kde unreadable", "KDE", std::nullopt, "false", true, false},
        {"kde section again", "KDE", "[KDE]\n[Other]\nAnimationDurationFactor=0\n", std::nullopt, true, false},
    };
    for (const DesktopCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked_gsettings = false;
        bool read_kde = false;
        // The sources are passed as functions, so the flags can show which of them was really
        // asked. A KDE desktop must not fall back to gsettings even when its own file is
        // unreadable.
        const bool allowed = quillon::app::settings::animations_allowed(
            c.desktop,
            [&] {
                read_kde = true;
                return c.kdeglobals;
            },
            [&] {
                asked_gsettings = true;
                return c.gsettings;
            });
        EXPECT_EQ(allowed, c.allowed);
        EXPECT_EQ(asked_gsettings, c.asks_gsettings);
        // Exactly one of the two sources is read in every case.
        EXPECT_EQ(read_kde, !c.asks_gsettings);
    }
}

}  // namespace
