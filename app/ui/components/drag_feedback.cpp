#include "app/ui/components/drag_feedback.h"

#include <algorithm>
#include <cmath>

#include "app/settings/theme.h"

namespace quillon::app::ui::components {

namespace {

constexpr float kTerminalMinHeight = 120;

}  // namespace

void DropLook::apply(uikit::StylePatch& style) const {
    switch (kind) {
        case Kind::fill:
            style.bg(colour);
            break;
        case Kind::row:
            style.bg(colour).border(1).border_color(second);
            break;
        case Kind::workspace_view:
            style.bg(settings::with_alpha(colour, 0.05f));
            break;
        case Kind::contents_list:
            style.bg(settings::with_alpha(colour, 0.06f)).border_color(settings::with_alpha(second, colour.a));
            break;
        case Kind::window:
            style.bg(settings::with_alpha(colour, 0.04f));
            break;
        case Kind::insertion_line:
            style.border_t(2).border_color(colour);
            break;
    }
}

bool inside(uikit::Bounds<float> bounds, uikit::Point<float> point) {
    return point.x >= bounds.origin.x && point.x < bounds.origin.x + bounds.size.width && point.y >= bounds.origin.y &&
           point.y < bounds.origin.y + bounds.size.height;
}

float terminal_height_bound(float available_height) {
    return std::max(0.7f * available_height, kTerminalMinHeight);
}

std::uint16_t terminal_drag_height(float edge_bottom, float pointer_y, float bound) {
    const float asked = edge_bottom - pointer_y;
    // NaN (a pointer the platform could not place) falls to the smallest height.
    const float height = std::isnan(asked) ? kTerminalMinHeight : std::clamp(asked, kTerminalMinHeight, bound);
    return static_cast<std::uint16_t>(std::clamp(std::round(height), 0.0f, 65535.0f));
}

bool track_terminal_edge(std::optional<std::uint16_t>& terminal_height, bool& size_pending, float bound,
                         uikit::Bounds<float> edge_bounds, uikit::Point<float> pointer) {
    const std::uint16_t height = terminal_drag_height(edge_bounds.origin.y + edge_bounds.size.height, pointer.y, bound);
    if (terminal_height == height) return false;
    terminal_height = height;
    size_pending = true;
    return true;
}

}  // namespace quillon::app::ui::components
