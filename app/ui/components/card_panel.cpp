#include "app/ui/components/card_panel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/settings/animation.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "core/sys/panic.h"
#include "uikit/anim/animation.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::components {
namespace {

using uikit::px;
using uikit::rgb8;
using uikit::Rgba;

// One slot of the tint table: the light look's base and deep colours, then the dark's.
struct TintRow {
    std::uint32_t light_base, light_deep, dark_base, dark_deep;
};

// clang-format off
constexpr std::array<TintRow, kCardTintCount> kTints = {{
    {0xE3EDE6, 0xD3E2D8, 0x2C3A31, 0x243029},
    {0xE3E9F2, 0xD2DCEA, 0x2C333F, 0x252B35},
    {0xDDEEF0, 0xCBE3E6, 0x28393B, 0x213032},
    {0xECE2EE, 0xDED0E2, 0x382E3B, 0x2F2632},
    {0xF2E2E4, 0xE8D0D4, 0x3C2E31, 0x332628},
    {0xF3EAD8, 0xE9DBC0, 0x3D3527, 0x332C20},
    {0xEFEAE2, 0xE4DED4, 0x35312B, 0x2C2924},
    {0xF6E4E0, 0xEDD2CC, 0x3F2D2A, 0x352623},
    {0xE1E9F5, 0xCFDCEF, 0x2B3446, 0x242B3A},
    {0xE4EFDC, 0xD3E4C7, 0x2F3C29, 0x273122},
    {0xF7E7DA, 0xF0D6C2, 0x40322A, 0x352A22},
    {0xDAEDF5, 0xC6E1EE, 0x253842, 0x1E2F38},
    {0xF6EDC8, 0xEEE0A6, 0x3F3A22, 0x34301B},
    {0xE9EBEE, 0xDBDEE3, 0x2E3036, 0x26282D},
    {0xF2E5DB, 0xE8D3C3, 0x3C3029, 0x322822},
}};
// clang-format on

// The light look's top is its base 35 % of the way toward white, on whole 8-bit steps.
constexpr float kLightTopMix = 0.35f;

// The front panel's gradient, top to bottom, light and dark.
constexpr std::uint32_t kFrontTopLight = 0xFFFDFA, kFrontBottomLight = 0xF1ECE4;
constexpr std::uint32_t kFrontTopDark = 0x312D29, kFrontBottomDark = 0x282521;

// The card's height per px of width.
constexpr float kHeightFactor = 0.9595588f;
// The back's first band ends at this share of the inner height.
constexpr float kBackSplit = 0.27f;
// The front layer slides down by this share of the inner height per unit of lift.
constexpr float kLiftStep = 0.06f;
// Smallest card that shows the subtitle.
constexpr float kSubtitleMinSize = 64;

Rgba on_byte_steps(Rgba c) {
    const auto step = [](float v) { return std::round(v * 255) / 255; };
    return {step(c.r), step(c.g), step(c.b), c.a};
}

Rgba black(float alpha) {
    return {0, 0, 0, alpha};
}
Rgba white(float alpha) {
    return {1, 1, 1, alpha};
}

// Every length of a card of width `s`, in px.
struct Measures {
    float s, h, p, inner_h, radius, inner_radius, tab_top, body_top;

    explicit Measures(float size)
        : s(size),
          h(std::round(size * kHeightFactor)),
          p(std::max(0.035f * size, 2.0f)),
          inner_h(h - 2 * p),
          radius(std::max(0.12f * size, 4.0f)),
          inner_radius(std::max(radius - p, 2.0f)),
          tab_top(0.4f * inner_h),
          body_top(0.5f * inner_h) {}
};

uikit::LinearGradient top_to_bottom(Rgba from, Rgba to) {
    return uikit::LinearGradient{.angle = 180, .from = from, .from_position = 0, .to = to, .to_position = 1};
}

// The framework clips to rectangles only, so the clip box's rounded corners are drawn
// over in the card's own surface colour: each piece lies between a corner of the box and
// the quarter circle of `radius` inside it. Each is a path of its own, so that drawing it
// covers its corner and not the whole card.
uikit::Canvas rounded_clip_corners(float radius, Rgba surface) {
    uikit::Canvas corners([radius, surface](uikit::Bounds<float> b, uikit::PaintCx& cx) {
        constexpr float quarter = std::numbers::pi_v<float> / 2;
        const float r = std::min({radius, b.size.width / 2, b.size.height / 2});
        if (!(r > 0)) return;
        struct Corner {
            uikit::Point<float> corner, centre;
            float start;
        };
        const std::array<Corner, 4> pieces = {{
            {{b.left(), b.top()}, {b.left() + r, b.top() + r}, -quarter},
            {{b.right(), b.top()}, {b.right() - r, b.top() + r}, 0},
            {{b.right(), b.bottom()}, {b.right() - r, b.bottom() - r}, quarter},
            {{b.left(), b.bottom()}, {b.left() + r, b.bottom() - r}, 2 * quarter},
        }};
        for (const Corner& piece : pieces) {
            uikit::PathBuilder path;
            path.move_to(piece.corner).arc(piece.centre, r, piece.start, -quarter).close();
            cx.paint_path(path.fill(), surface);
        }
    });
    corners.id("card-panel-corners").absolute().inset(px(0));
    return corners;
}

// The front layer at rest: the folder front, its highlight and the subtitle.
uikit::Box front_layer(const Measures& m, std::optional<std::string> subtitle, bool dark) {
    const Rgba front_top = rgb8(dark ? kFrontTopDark : kFrontTopLight);
    const Rgba front_bottom = rgb8(dark ? kFrontBottomDark : kFrontBottomLight);
    uikit::Canvas shape(
        [upper = m.tab_top, lower = m.body_top, front_top, front_bottom](uikit::Bounds<float> b, uikit::PaintCx& cx) {
            cx.paint_path(card_panel_outline(b, upper, lower).fill(), top_to_bottom(front_top, front_bottom));
        });
    shape.id("card-panel-shape").absolute().inset(px(0));

    uikit::Box highlight;
    highlight.id("card-panel-highlight")
        .absolute()
        .top(px(m.body_top))
        .left(px(0.42f * m.s))
        .right(px(0.6f * m.radius))
        .h(px(1))
        .bg(white(dark ? 0.10f : 0.75f));

    uikit::Box layer;
    layer.absolute().left(px(0)).right(px(0)).h(px(m.inner_h)).child(std::move(shape)).child(std::move(highlight));
    if (subtitle && m.s >= kSubtitleMinSize) {
        uikit::Text line(std::move(*subtitle));
        line.id("card-panel-subtitle")
            .absolute()
            .bottom(px(1.5f * m.p))
            .left(px(2 * m.p))
            .font_family("Inter")
            .text_size(px(std::clamp(0.09f * m.s, 9.0f, 12.0f)))
            .line_height(px(std::clamp(0.12f * m.s, 11.0f, 15.0f)))
            .whitespace_nowrap()
            .text_color(settings::theme_palette(dark).text_muted);
        layer.child(std::move(line));
    }
    return layer;
}

}  // namespace

CardTint card_tint(std::uint8_t tint, bool dark) {
    if (tint >= kCardTintCount) panic("card panel tint out of range");
    const TintRow& row = kTints[tint];
    if (dark) return {rgb8(row.dark_base), rgb8(row.dark_base), rgb8(row.dark_deep)};
    const Rgba base = rgb8(row.light_base);
    return {on_byte_steps(settings::mix(base, white(1), kLightTopMix)), base, rgb8(row.light_deep)};
}

uikit::PathBuilder card_panel_outline(uikit::Bounds<float> bounds, float upper, float lower) {
    const float left = bounds.left(), top = bounds.top(), w = bounds.size.width;
    const float r = std::max(0.07f * w, 3.0f);
    const float d = std::max(lower - upper, 1.0f);
    const float step = left + 0.42f * w;
    const float u = top + upper, v = top + lower;
    uikit::PathBuilder path;
    // The corners and the step always move the pen; a straight piece may have no length
    // (a step that meets the tab's corner, a lower corner that reaches the bottom) and then
    // adds no point.
    uikit::Point<float> pen{left + r, u};
    auto line = [&](uikit::Point<float> to) {
        if (to == pen) return;
        path.line_to(to);
        pen = to;
    };
    path.move_to({left, u + r}).quad_to({left, u}, pen);
    line({step - d, u});
    pen = {step + d, v};
    path.cubic_to({step, u}, {step, v}, pen);
    line({left + w - r, v});
    pen = {left + w, v + r};
    path.quad_to({left + w, v}, pen);
    line({left + w, bounds.bottom()});
    line({left, bounds.bottom()});
    path.close();
    return path;
}

uikit::Box card_panel(uikit::Window& window, std::uint8_t tint, std::optional<std::string> subtitle, bool accent_border,
                      PanelLift lift, bool dark, float size) {
    const CardTint colours = card_tint(tint, dark);
    const settings::ThemePalette palette = settings::theme_palette(dark);
    const Measures m(size);

    uikit::Box back_top;
    back_top.id("card-panel-back-top")
        .absolute()
        .top(px(0))
        .left(px(0))
        .right(px(0))
        .h(px(kBackSplit * m.inner_h))
        .bg(top_to_bottom(colours.top, colours.base));
    uikit::Box back_body;
    back_body.id("card-panel-back-body")
        .absolute()
        .top(px(kBackSplit * m.inner_h))
        .left(px(0))
        .right(px(0))
        .h(px(m.inner_h - kBackSplit * m.inner_h))
        .bg(top_to_bottom(colours.base, colours.deep));

    uikit::Box layer = front_layer(m, std::move(subtitle), dark);
    const float step = kLiftStep * m.inner_h;
    uikit::Element front;
    if (lift.kind == kPanelSliding) {
        const uikit::AnimationSpec spec{
            .duration = std::chrono::duration_cast<uikit::Duration>(anim::card_panel.spec.duration),
            .repeat = false,
            .easing = uikit::ease_out_quint,
        };
        front =
            uikit::animated(window, std::move(layer), uikit::ElementId(anim::card_panel.id, lift.key), spec,
                            [lift, step](uikit::Box box, float t) {
                                box.top(px(static_cast<float>(app::settings::slide_top(lift.from, lift.to, step, t))));
                                return box;
                            });
    } else {
        layer.id("card-panel-front").top(px(lift.from * step));
        front = std::move(layer);
    }

    uikit::Box clip;
    clip.id("card-panel-clip")
        .relative()
        .size_full()
        .overflow_hidden()
        .rounded(m.inner_radius)
        .child(std::move(back_top))
        .child(std::move(back_body))
        .child(std::move(front))
        .child(rounded_clip_corners(m.inner_radius, palette.surface));

    const float border = accent_border ? 2.0f : 1.0f;
    const Rgba border_colour = accent_border ? palette.accent : dark ? white(0.07f) : black(0.07f);
    const uikit::BoxShadow shadow{.color = black(dark ? 0.30f : 0.07f),
                                  .offset = {0, std::max(0.03f * size, 1.0f)},
                                  .blur = std::max(0.08f * size, 2.0f),
                                  .spread = 0};
    uikit::Box card;
    card.id("card-panel-card")
        .relative()
        .w(px(m.s))
        .h(px(m.h))
        .shrink_0()
        .p(px(m.p))
        .rounded(m.radius)
        .bg(palette.surface)
        .border(border)
        .border_color(border_colour)
        .shadow({shadow})
        .child(std::move(clip));
    return card;
}

}  // namespace quillon::app::ui::components
