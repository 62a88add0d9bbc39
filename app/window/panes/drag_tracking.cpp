/*
 * Does the arithmetic of a drag: hit tests, and the terminal panel's height from the pointer.
 * track_terminal_edge gets the height from terminal_drag_height and touches the caller's state
 * only when the rounded result differs.
 */
#include "app/window/panes/drag_tracking.h"

#include <algorithm>
#include <cmath>

namespace quillon::app::window::panes {

namespace {

constexpr float kTerminalMinHeight = 120;

}  // namespace

// The far edges are excluded, so zones that share an edge never both claim a point.
bool inside(uikit::Bounds<float> bounds, uikit::Point<float> point) {
    return point.x >= bounds.origin.x && point.x < bounds.origin.x + bounds.size.width && point.y >= bounds.origin.y &&
           point.y < bounds.origin.y + bounds.size.height;
}

float terminal_height_bound(float available_height) {
    // 600 gives 420; 150 gives 105, raised to 120. The floor also keeps the bound from falling
    // below the minimum, which std::clamp requires.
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
    // An empty optional equals no height, so the first one is stored.
    if (terminal_height == height) return false;
    terminal_height = height;
    size_pending = true;
    return true;
}

}  // namespace quillon::app::window::panes
