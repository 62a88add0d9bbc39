/*
 * Builds the small boxes that the chat views place and wire up: each function creates a fresh
 * `uikit::Box`, styles it and returns it by value, keeping nothing between calls. The round and
 * the square buttons register a tooltip with the window under the button's own id, so they need
 * the window, while the text buttons and the caption row do not. No click handler is attached
 * here; the caller adds one to the returned box. The colour structs are filled from a palette
 * first and then handed to the button functions.
 */
#include "app/ui/ai_panel/chat_controls.h"

#include <chrono>
#include <utility>

#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ui::ai_panel {
namespace {

constexpr float kCircleSide = 28;
constexpr float kCircleIcon = 15;
// Both the round and the square buttons use this delay, so a change here moves the two kinds
// together.
constexpr auto kCircleTooltipDelay = std::chrono::milliseconds(300);
constexpr float kPrimaryHoverShare = 0.08f;
constexpr float kIconButtonSide = 24;
constexpr float kIconButtonIcon = 14;

using uikit::px;
using uikit::rem;

}  // namespace

// `id` and `text` are each needed twice, by the box and by its tooltip. The box is given them
// first and `text` is moved only in the last call; moving it earlier would hand a moved-from
// string to the other use.
uikit::Box circle_button(uikit::Window& window, uikit::ElementId id, std::string text,
                         const settings::ExtendedPalette& palette, settings::Theme look) {
    uikit::Box button;
    button.id(id)
        .size(uikit::px(kCircleSide))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .cursor(uikit::CursorStyle::PointingHand)
        .rounded(9999)
        .hover([fill = palette.surface_raised](uikit::StylePatch& s) { s.bg(fill); })
        .active([fill = palette.accent_tint_soft](uikit::StylePatch& s) { s.bg(fill); })
        .role(uikit::Role::Button)
        .accessible_name(text);
    uikit::tooltip(window, button, id, kCircleTooltipDelay, ui::components::tooltip_builder(std::move(text), look));
    return button;
}

uikit::Box circle_icon_button(uikit::Window& window, uikit::ElementId id, fs::Icon icon, std::string text,
                              const settings::ExtendedPalette& palette, settings::Theme look) {
    // The base button already carries the id, the tooltip and the pointer states, so only the icon
    // is added. Its colour is fixed here: under the pointer the fill changes, not the icon.
    uikit::Box button = circle_button(window, std::move(id), std::move(text), palette, look);
    button.child(ui::components::icon(icon, fs::IconWeight::Regular, palette.text_muted, kCircleIcon));
    return button;
}

PillColours pill_colours(const settings::ExtendedPalette& palette) {
    return {
        .primary = palette.accent_solid,
        .primary_hover_to = palette.background,
        .secondary_hover = palette.surface_raised,
        .secondary_border = palette.border,
        .primary_text = palette.panel,
    };
}

uikit::Box pill_button(const PillColours& colours, uikit::ElementId id, std::string label, PillKind kind) {
    uikit::Box button;
    button.id(std::move(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .padding_y(rem(0.25f))
        .padding_x(rem(0.5f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .font_family("Inter")
        .text_size(rem(0.625f))
        .font_weight(500)
        .line_height(rem(0.875f));
    if (kind == PillKind::primary) {
        // The hover fill is worked out while the button is built and the lambda holds the result
        // by value, so it does not need `colours` to outlive this call.
        button.bg(colours.primary)
            .text_color(colours.primary_text)
            .hover([fill = settings::mix(colours.primary, colours.primary_hover_to, kPrimaryHoverShare)](
                       uikit::StylePatch& s) { s.bg(fill); });
    } else {
        button.border(1)
            .border_color(colours.secondary_border)
            .hover([fill = colours.secondary_hover](uikit::StylePatch& s) { s.bg(fill); });
    }
    button.child(uikit::Text(std::move(label)));
    return button;
}

// `dark` picks only the tooltip's look, while the three colours come from `palette`; the two
// arguments have to describe the same theme for the tooltip to match its button.
IconButtonColours icon_button_colours(const settings::ExtendedPalette& palette, bool dark) {
    return {
        .hover = palette.surface_raised,
        .icon = palette.text_muted,
        .pressed = palette.accent_tint_soft,
        .look = dark ? settings::Theme::dark : settings::Theme::light,
    };
}

uikit::Box icon_button(uikit::Window& window, const IconButtonColours& colours, uikit::ElementId id, std::string label,
                       fs::Icon icon) {
    uikit::Box button;
    button.id(id)
        .size(px(kIconButtonSide))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .cursor(uikit::CursorStyle::PointingHand)
        .rounded(6)
        .hover([fill = colours.hover](uikit::StylePatch& s) { s.bg(fill); })
        .active([fill = colours.pressed](uikit::StylePatch& s) { s.bg(fill); })
        .role(uikit::Role::Button)
        .accessible_name(label)
        .child(ui::components::icon(icon, fs::IconWeight::Regular, colours.icon, kIconButtonIcon));
    uikit::tooltip(window, button, id, kCircleTooltipDelay,
                   ui::components::tooltip_builder(std::move(label), colours.look));
    return button;
}

uikit::Box caption_row(uikit::Rgba colour, std::string title, std::optional<std::string> detail) {
    uikit::Box row;
    row.flex_row()
        .justify_between()
        .gap(rem(0.5f))
        .padding_x(rem(0.25f))
        .font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(600)
        .line_height(rem(0.875f))
        .text_color(colour)
        .child(uikit::Text(std::move(title)));
    if (detail) {
        uikit::Box line;
        // By flexbox rules an item does not shrink below its content; the zero minimum lets a long
        // detail give way to the title, so that `truncate` has a narrower width to cut at.
        line.min_w(px(0))
            .font_family("Inter")
            .text_size(rem(0.625f))
            .font_weight(500)
            .line_height(rem(0.875f))
            .truncate()
            .child(uikit::Text(std::move(*detail)));
        row.child(std::move(line));
    }
    return row;
}

}  // namespace quillon::app::ui::ai_panel
