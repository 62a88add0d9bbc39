/*
 * Draws the assistant's label, orb and chip from the values passed in, keeping no state between
 * calls. The label and the chip are returned as boxes; the orb is painted straight from its
 * progress, with its distances scaled by the width of the bounds and the height used only to find
 * the centre.
 */
#include "app/ui/ai_panel/mark.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/settings/theme.h"
#include "app/ui/components/circles.h"
#include "uikit/base/length.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_panel {
namespace {

using uikit::px;
using uikit::Rgba;

constexpr float kPi = std::numbers::pi_v<float>;

// A ring of the orb's dots: how many, how far out as a share of the canvas's width, how
// large in px and the phase of their twinkle.
struct OrbRing {
    int dots;
    float radius;
    float dot_radius;
    float phase;
};

// The outer ring stays inside the width: in bounds 200 px wide its radius reaches 96 px and its
// dots add 2, within the 100 px available.
constexpr std::array<OrbRing, 3> kOrbRings = {{{8, 0.2f, 1, 0}, {14, 0.34f, 1.5f, 1}, {20, 0.48f, 2, 2}}};

}  // namespace

uikit::Box ai_engraved_label(std::string text, const EngravedStyle& style, const settings::ExtendedPalette& palette) {
    uikit::Box label;
    label.relative()
        .font_family("Inter")
        .text_size(uikit::rem(style.size_rem))
        .font_weight(style.weight)
        .line_height(uikit::rem(style.size_rem * style.line_height));
    // The pale copy is in the flow and gives the label its size; the deep copy lies over it from
    // the top. text is copied here and moved only into the second box.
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
    const float pulse = 0.5f + 0.5f * std::sin(8 * kPi * t);
    const float growth = 0.98f + 0.02f * pulse;

    ui::components::paint_dot(cx, settings::with_alpha(disc, (0.08f + 0.06f * pulse) * disc.a), centre,
                              (0.42f + 0.04f * pulse) * w);
    for (const OrbRing& ring : kOrbRings) {
        const float radius = ring.radius * w * growth;
        for (int k = 0; k < ring.dots; ++k) {
            // Half a turn carries a ring with an even count on to itself, dot 0 of 8 landing on
            // dot 4's place, and the twinkle repeats too, so t = 1 looks like t = 0. An odd count
            // would jump when the cycle restarts.
            const float angle = 2 * kPi * (static_cast<float>(k) / static_cast<float>(ring.dots) + t / 2);
            const float brightness = 0.3f + 0.45f * (0.5f + 0.5f * std::sin(2 * angle + ring.phase + 2 * kPi * t));
            ui::components::paint_dot(cx, settings::with_alpha(dots, brightness * dots.a),
                                      {centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius},
                                      ring.dot_radius);
        }
    }
}

uikit::Box knowledge_card(std::string text, uikit::Rgba text_colour, uikit::Rgba fill) {
    uikit::Box chip;
    chip.grow(0)
        .shrink_0()
        .basis(uikit::auto_())
        .rounded(9999)
        .padding_y(uikit::px(1))
        .padding_x(uikit::rem(0.5f))
        .bg(fill)
        .text_color(text_colour)
        .font_family("Inter")
        .text_size(uikit::rem(0.625f))
        .font_weight(500)
        .line_height(uikit::rem(0.875f))
        .whitespace_nowrap()
        .child(uikit::Text(std::move(text)));
    return chip;
}

}  // namespace quillon::app::ui::ai_panel
