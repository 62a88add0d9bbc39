/*
 * Builds the light and dark palettes and gives access to their colours by slot number.
 * theme_palette fills the base slots, and extended_palette starts from that result and derives
 * further colours with mix and with_alpha. The two slot methods read through tables of member
 * pointers, whose order must match the slot numbers that palette names resolve to.
 */
#include "app/settings/theme.h"

#include <algorithm>
#include <array>

#include "core/sys/panic.h"

namespace quillon::app::settings {
namespace {

// A missing entry would still compile and leave a null member pointer at the end, so a new slot
// needs both a higher slot_count and a line here.
constexpr std::array<Rgba ThemePalette::*, ThemePalette::slot_count> kThemeSlots = {
    &ThemePalette::background,
    &ThemePalette::surface,
    &ThemePalette::surface_raised,
    &ThemePalette::accent,
    &ThemePalette::text,
    &ThemePalette::text_muted,
    &ThemePalette::border,
    &ThemePalette::border_strong,
    &ThemePalette::accent_solid,
    &ThemePalette::selection,
    &ThemePalette::accent_tint_soft,
    &ThemePalette::hover_wash,
    &ThemePalette::text_faint,
};

constexpr std::array<Rgba ExtendedPalette::*, ExtendedPalette::slot_count - ThemePalette::slot_count> kExtendedSlots = {
    &ExtendedPalette::canvas,  &ExtendedPalette::accent_surface, &ExtendedPalette::accent_wash,
    &ExtendedPalette::warning, &ExtendedPalette::danger,         &ExtendedPalette::panel,
    &ExtendedPalette::gold,    &ExtendedPalette::gold_deep,      &ExtendedPalette::gold_surface,
};

}  // namespace

const Rgba& ThemePalette::slot(std::size_t index) const {
    if (index >= slot_count) panic("theme palette slot out of range");
    return this->*kThemeSlots[index];
}

// Numbers below 13 go to the base, and the rest are shifted: slot 14 reads kExtendedSlots[1]. The
// method is not virtual, so a call through a ThemePalette reference panics from 13 on.
const Rgba& ExtendedPalette::slot(std::size_t index) const {
    if (index < ThemePalette::slot_count) return ThemePalette::slot(index);
    if (index >= slot_count) panic("extended palette slot out of range");
    return this->*kExtendedSlots[index - ThemePalette::slot_count];
}

Rgba mix(const Rgba& a, const Rgba& b, float k) {
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

Rgba with_alpha(Rgba color, float alpha) {
    color.a = alpha;
    return color;
}

Rgba ai_mark_cycle_colour(float t, Rgba a, Rgba b, Rgba c) {
    const std::array<Rgba, 3> stops = {a, b, c};
    const float third = std::clamp(t, 0.0f, 1.0f) * 3;
    // At t = 1 the product is 3, so the cap keeps k at 2 and s becomes 1, which ends the cycle
    // exactly on the first colour.
    const int k = std::min(static_cast<int>(third), 2);
    const float s = std::clamp(third - static_cast<float>(k), 0.0f, 1.0f);
    // Smoothstep flattens the blend at both ends of a third, so the colour does not change speed
    // abruptly at a stop. For t = 0.25, s is 0.75 and blend about 0.84.
    const float blend = s * s * (3 - 2 * s);
    return mix(stops[static_cast<std::size_t>(k)], stops[static_cast<std::size_t>((k + 1) % 3)], blend);
}

ThemePalette theme_palette(bool dark) {
    using uikit::rgb8;
    ThemePalette p;
    if (dark) {
        p.background = rgb8(0x1C1916);
        p.surface = rgb8(0x262320);
        p.surface_raised = rgb8(0x2A2622);
        p.accent = rgb8(0x9FBFAE);
        p.text = rgb8(0xEAE6DD);
        p.text_muted = rgb8(0xA29A8C);
        p.border = rgb8(0x35312B);
        p.border_strong = rgb8(0x4A453E);
        p.selection = rgb8(0x2C3429);
        p.accent_tint_soft = rgb8(0x252E27);
        p.text_faint = rgb8(0x6E675C);
    } else {
        p.background = rgb8(0xF3F0EA);
        p.surface = rgb8(0xFAF8F5);
        p.surface_raised = rgb8(0xEAE6DF);
        p.accent = rgb8(0x3D6B55);
        p.text = rgb8(0x2A2723);
        p.text_muted = rgb8(0x686053);
        p.border = rgb8(0xE3E0DA);
        p.border_strong = rgb8(0xCFC8BC);
        p.selection = rgb8(0xE3EEE6);
        p.accent_tint_soft = rgb8(0xD9E4DA);
        p.text_faint = rgb8(0xA39B8E);
    }
    // These two copy the accent and text colours, so they must follow the branches.
    p.accent_solid = with_alpha(p.accent, 1);
    p.hover_wash = with_alpha(p.text, 0.05f);
    return p;
}

ExtendedPalette extended_palette(bool dark) {
    using uikit::rgb8;
    ExtendedPalette p;
    // Assigning through the base reference fills just the inherited slots; it comes first because
    // the lines below read them.
    static_cast<ThemePalette&>(p) = theme_palette(dark);
    p.canvas = p.background;
    p.accent_surface = mix(p.surface, p.accent_solid, 0.07f);
    p.accent_wash = with_alpha(p.accent_solid, 0.1f);
    p.warning = rgb8(dark ? 0xC9A15E : 0x9E7636);
    p.danger = rgb8(dark ? 0xC97B6B : 0xB05543);
    p.panel = p.surface;
    p.gold = rgb8(dark ? 0xCDAE62 : 0x9C7A2E);
    p.gold_deep = rgb8(dark ? 0xA88A44 : 0x7A5C1C);
    p.gold_surface = mix(p.gold, p.surface, 0.65f);
    return p;
}

}  // namespace quillon::app::settings
