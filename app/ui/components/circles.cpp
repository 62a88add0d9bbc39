/*
 * Builds a circle outline and paints it filled or stroked in one colour, drawing nothing when a
 * radius or line width is not positive.
 */
#include "app/ui/components/circles.h"

#include <numbers>

#include "uikit/frame/frame.h"
#include "uikit/scene/path.h"

namespace quillon::app::ui::components {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The circle as two half-circle arcs, closed.
uikit::PathBuilder circle_path(uikit::Point<float> centre, float radius) {
    uikit::PathBuilder path;
    // The first arc sweeps from angle 0 to pi and the second from pi to two pi, ending where the
    // first began.
    path.arc(centre, radius, 0, kPi).arc(centre, radius, kPi, kPi).close();
    return path;
}

}  // namespace

void paint_dot(uikit::PaintCx& cx, uikit::Rgba colour, uikit::Point<float> centre, float radius) {
    // Written as a negated comparison so that NaN is turned away too.
    if (!(radius > 0)) return;
    cx.paint_path(circle_path(centre, radius).fill(uikit::PathBuilder::default_tolerance), colour);
}

void paint_ring(uikit::PaintCx& cx, uikit::Rgba colour, uikit::Point<float> centre, float radius, float line_width) {
    if (!(radius > 0) || !(line_width > 0)) return;
    cx.paint_path(circle_path(centre, radius).stroke(line_width, 4, uikit::PathBuilder::default_tolerance), colour);
}

}  // namespace quillon::app::ui::components
