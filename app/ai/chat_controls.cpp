/*
 * Builds the chat views' round buttons in two layers: circle_button makes the circle with its
 * states, tooltip and accessible name, and circle_icon_button puts an icon into it. Nothing is
 * kept between calls.
 */
#include "app/ai/chat_controls.h"

#include <chrono>
#include <utility>

#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ai {
namespace {

// A 15 px icon centred in the 28 px circle leaves 6.5 px on each side.
constexpr float kCircleSide = 28;
constexpr float kCircleIcon = 15;
constexpr auto kCircleTooltipDelay = std::chrono::milliseconds(300);

}  // namespace

// The hover and press handlers copy their colours out of the palette, so they do not depend on it
// after the call.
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
    // The text is moved only here, after the accessible name has been set from it.
    uikit::tooltip(window, button, id, kCircleTooltipDelay, ui::components::tooltip_builder(std::move(text), look));
    return button;
}

uikit::Box circle_icon_button(uikit::Window& window, uikit::ElementId id, fs::Icon icon, std::string text,
                              const settings::ExtendedPalette& palette, settings::Theme look) {
    uikit::Box button = circle_button(window, std::move(id), std::move(text), palette, look);
    button.child(ui::components::icon(icon, fs::IconWeight::Regular, palette.text_muted, kCircleIcon));
    return button;
}

}  // namespace quillon::app::ai
