/*
 * Builds the mark and the engraved label from two overlaid layers each, and paints the orb dot by
 * dot. Nothing is kept between calls: the look follows from the arguments alone, with later layers
 * drawn over earlier ones.
 */
#include "app/ai/mark.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/settings/theme.h"
#include "app/ui/components/circles.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"

namespace quillon::app::ai {
namespace {

using uikit::px;
using uikit::Rgba;

constexpr float kPi = std::numbers::pi_v<float>;

// One drawing of the mark, size × size over the mark's top left corner.
uikit::Box mark_layer(const char* asset, Rgba colour, float size) {
    uikit::Box layer;
    // Absolute placement puts both drawings on the same corner, so the parent has to be positioned
    // and sized itself.
    layer.absolute().top(px(0)).left(px(0)).size(px(size)).child(
        uikit::Svg(asset).size(px(size)).shrink_0().text_color(colour));
    return layer;
}

// A ring of the orb's dots: how many, how far out as a share of the canvas's width, how
// large in px and the phase of their twinkle.
struct OrbRing {
    int dots;
    float radius;
    float dot_radius;
    float phase;
};

// The dot counts are even so that half a turn lands each dot on another's starting place and the
// animation loops without a jump.
constexpr std::array<OrbRing, 3> kOrbRings = {{{8, 0.2f, 1, 0}, {14, 0.34f, 1.5f, 1}, {20, 0.48f, 2, 2}}};

}  // namespace

uikit::Box ai_mark_letters(const AiMarkColours& colours, bool animated, float t) {
    const Rgba letters =
        animated ? settings::ai_mark_cycle_colour(t, colours.gold, colours.gold_surface, colours.accent_solid)
                 : colours.text;
    // Multiplies the gold's own alpha: at `t` = 0.5 the factor is 0.85, so an alpha of 0.8 becomes
    // 0.68.
    const float fade = animated ? 0.7f + 0.3f * t : 1.0f;
    uikit::Box mark;
    mark.relative()
        .size(px(colours.size))
        .shrink_0()
        .child(mark_layer("ai/mark/mark-dots.svg", settings::with_alpha(colours.gold, colours.gold.a * fade),
                          colours.size))
        .child(mark_layer("ai/mark/mark-letters.svg", letters, colours.size));
    return mark;
}

uikit::Box ai_engraved_label(std::string text, const EngravedStyle& style, const settings::ExtendedPalette& palette) {
    uikit::Box label;
    label.relative()
        .font_family("Inter")
        .text_size(uikit::rem(style.size_rem))
        .font_weight(style.weight)
        .line_height(uikit::rem(style.size_rem * style.line_height));
    // This copy stays in the flow and gives the label its height; the deep gold one lies over it
    // and takes no space.
    label.child(uikit::Box().mt(px(1)).text_color(palette.gold_surface).child(uikit::Text(text)));
    label.child(uikit::Box()
                    .absolute()
                    .top(px(0))
                    .left(px(0))
                    .text_color(palette.gold_deep)
                    .child(uikit::Text(std::move(text))));
    return label;
}

void paint_ai_orb(uikit::Bounds<float> bounds, Rgba dots, Rgba disc, float t, uikit::PaintCx& cx) {
    const float w = bounds.size.width;
    const uikit::Point<float> centre{bounds.origin.x + w / 2, bounds.origin.y + bounds.size.height / 2};
    // Runs from 0 to 1 in whole periods, so `t` = 1 matches `t` = 0; it peaks first at `t` = 1/16.
    const float pulse = 0.5f + 0.5f * std::sin(8 * kPi * t);
    const float growth = 0.98f + 0.02f * pulse;

    // Painted before the rings to lie beneath them.
    ui::components::paint_dot(cx, settings::with_alpha(disc, (0.08f + 0.06f * pulse) * disc.a), centre,
                              (0.42f + 0.04f * pulse) * w);
    for (const OrbRing& ring : kOrbRings) {
        const float radius = ring.radius * w * growth;
        for (int k = 0; k < ring.dots; ++k) {
            const float angle = 2 * kPi * (static_cast<float>(k) / static_cast<float>(ring.dots) + t / 2);
            // Stays between 0.3 and 0.75; doubling the angle makes opposite dots of a ring equally
            // bright, which the half-turn loop needs.
            const float brightness = 0.3f + 0.45f * (0.5f + 0.5f * std::sin(2 * angle + ring.phase + 2 * kPi * t));
            ui::components::paint_dot(cx, settings::with_alpha(dots, brightness * dots.a),
                                      {centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius},
                                      ring.dot_radius);
        }
    }
}

}  // namespace quillon::app::ai
