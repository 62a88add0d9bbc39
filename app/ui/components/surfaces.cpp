/*
 * Turns a palette, colours and window state into styled boxes and plain style values. Nothing is
 * kept between calls: functions that take a box by reference style it in place and return it for
 * chaining, and the others hand back a new value. For the rounded overlay, reported_tiling() gives
 * the tiling, window_corner_radii() turns it into radii and round_corners() puts them on a box.
 */
#include "app/ui/components/surfaces.h"

#include <utility>

#include "app/settings/theme.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::components {

using uikit::px;

uikit::Box button_surface(const settings::ThemePalette& palette) {
    uikit::Box surface;
    surface.flex_row().items_center().p(px(3)).gap(px(3)).rounded(0.5f * 16).bg(palette.hover_wash);
    return surface;
}

uikit::Box& hover_outline(uikit::Box& element, uikit::Rgba colour) {
    // Captured by value, since the patch outlives this call's `colour` argument.
    return element.hover([colour](uikit::StylePatch& s) { s.border(1).border_color(colour); });
}

uikit::Box& focus_ring(uikit::Box& element, const uikit::FocusHandle& focus, uikit::Rgba colour) {
    return element.track_focus(focus).focus_visible(
        [colour](uikit::StylePatch& s) { s.border(1).border_color(colour); });
}

std::vector<uikit::BoxShadow> small_shadow() {
    const uikit::Rgba shade{0, 0, 0, 0.1f};
    return {{shade, {0, 1}, 3, 0}, {shade, {0, 1}, 2, -1}};
}

std::vector<uikit::BoxShadow> medium_shadow() {
    const uikit::Rgba shade{0, 0, 0, 0.1f};
    return {{shade, {0, 4}, 6, -1}, {shade, {0, 2}, 4, -2}};
}

std::vector<uikit::BoxShadow> large_shadow() {
    const uikit::Rgba shade{0, 0, 0, 0.1f};
    return {{shade, {0, 10}, 15, -3}, {shade, {0, 4}, 6, -4}};
}

std::vector<std::pair<std::string, std::uint32_t>> tabular_figures() {
    return {{"tnum", 1}};
}

uikit::Corners<float> window_corner_radii(std::optional<uikit::Tiling> tiling) {
    uikit::Corners<float> radii{};
    if (!tiling) return radii;
    // One tiled edge squares both corners it touches: with just the left tiled, the two left
    // corners get 0 and the two right ones keep 10.
    const auto round = [](bool tiled) { return tiled ? 0.0f : kWindowCornerRadius; };
    radii.top_left = round(tiling->top || tiling->left);
    radii.top_right = round(tiling->top || tiling->right);
    radii.bottom_left = round(tiling->bottom || tiling->left);
    radii.bottom_right = round(tiling->bottom || tiling->right);
    return radii;
}

uikit::Box round_corners(std::optional<uikit::Tiling> tiling) {
    uikit::Box overlay;
    overlay.absolute().inset(px(0)).rounded_corners(window_corner_radii(tiling));
    return overlay;
}

std::optional<uikit::Tiling> reported_tiling(const uikit::Decorations& decorations) {
    // Read for a client frame alone; for other kinds the empty result makes window_corner_radii()
    // square all four corners.
    if (decorations.kind == uikit::Decorations::Kind::Client) return decorations.tiling;
    return std::nullopt;
}

uikit::Box outline_button(uikit::ElementId id, std::string label, bool enabled, const settings::ThemePalette& palette,
                          float radius) {
    uikit::Box button;
    // The name is taken from `label` earlier in the chain than the Text that moves it away;
    // swapped, the accessible name would be read from a moved-from string.
    button.id(std::move(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .shrink_0()
        .h(px(28))
        .padding_x(px(12))
        .border(1)
        .border_color(palette.border)
        .rounded(radius)
        .text_size(px(13))
        .font_weight(400)
        .line_height(px(18))
        .text_color(palette.accent_text())
        .focus_visible([accent = palette.accent](uikit::StylePatch& s) { s.border(2).border_color(accent); })
        .child(uikit::Text(std::move(label)));
    // `enabled` changes the look alone: role, name and focus border stay on a disabled button, so
    // the caller decides whether to attach a click.
    if (enabled) {
        button.cursor(uikit::CursorStyle::PointingHand).hover([fill = palette.surface_hover()](uikit::StylePatch& s) {
            s.bg(fill);
        });
    } else {
        button.opacity(0.5f);
    }
    return button;
}

}  // namespace quillon::app::ui::components
