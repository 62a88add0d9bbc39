#pragma once

#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/fwd.h"

// Filled and stroked circles for the views' own painters (status dots, rings, the
// assistant's emblem).
namespace quillon::app::ui::components {

// A disc of `radius` around `centre`; nothing for a radius of 0 or less.
void paint_dot(uikit::PaintCx& cx, uikit::Rgba colour, uikit::Point<float> centre, float radius);

// A ring of `line_width` along the circle of `radius` around `centre`.
void paint_ring(uikit::PaintCx& cx, uikit::Rgba colour, uikit::Point<float> centre, float radius, float line_width);

}  // namespace quillon::app::ui::components
