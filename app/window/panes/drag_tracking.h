#pragma once

#include <cstdint>
#include <optional>

#include "uikit/base/geometry.h"

// What follows the pointer during a drag: whether it is over a zone, and the height the
// terminal panel's edge asks for.
namespace quillon::app::window::panes {

// Whether `point` lies in `bounds`: origin ≤ point < origin + size on both axes.
bool inside(uikit::Bounds<float> bounds, uikit::Point<float> point);

// The terminal panel's tallest height while its edge is dragged: 70 % of the height
// available to it, but at least 120 px.
float terminal_height_bound(float available_height);

// The panel height a drag of its edge asks for: the edge's bottom minus the pointer's y,
// kept within [120, bound] and rounded to a whole pixel.
std::uint16_t terminal_drag_height(float edge_bottom, float pointer_y, float bound);

// Follows a drag of the terminal panel's edge: stores the asked height when it differs
// from `terminal_height` (or there is none) and sets `size_pending`. Answers whether
// anything changed, so the caller redraws.
bool track_terminal_edge(std::optional<std::uint16_t>& terminal_height, bool& size_pending, float bound,
                         uikit::Bounds<float> edge_bounds, uikit::Point<float> pointer);

}  // namespace quillon::app::window::panes
