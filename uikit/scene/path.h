#pragma once

#include <vector>

#include "uikit/base/geometry.h"

// Vector shapes for canvases: a path is built from lines and curves, then filled or
// stroked. The tessellator is ours: curves are flattened to lines within a tolerance and
// the outlines cut into triangles that the renderer draws as solid coverage.
namespace quillon::uikit {

// Triangles, three points each, in the units the path was built in.
struct Triangles {
    std::vector<Point<float>> points;
    bool empty() const { return points.size() < 3; }
    // The smallest rectangle holding every point.
    Bounds<float> bounds() const;
};

class PathBuilder {
public:
    // Curves are flattened until no point of a segment is further than this from the curve.
    static constexpr float default_tolerance = 0.1f;

    PathBuilder& move_to(Point<float> p);
    PathBuilder& line_to(Point<float> p);
    PathBuilder& quad_to(Point<float> control, Point<float> to);
    PathBuilder& cubic_to(Point<float> control_a, Point<float> control_b, Point<float> to);
    // A circular arc around `center` from `start_angle` sweeping `sweep` radians (positive
    // is clockwise on screen); joins the current point with a line first.
    PathBuilder& arc(Point<float> center, float radius, float start_angle, float sweep);
    // A closed circle as its own subpath.
    PathBuilder& circle(Point<float> center, float radius);
    PathBuilder& close();

    // The inside of each closed outline (open ones are closed with a straight line).
    // Outlines are cut with ear clipping, so each must not cross itself; nested outlines
    // (holes) are filled over, not cut out.
    Triangles fill(float tolerance = default_tolerance) const;
    // A band of `width` along every outline, with mitred joins that fall back to bevels
    // past `miter_limit` (times half the width) and flat ends.
    Triangles stroke(float width, float miter_limit = 4, float tolerance = default_tolerance) const;

    // The outlines as flattened polylines, and whether each is closed.
    struct Polyline {
        std::vector<Point<float>> points;
        bool closed = false;
    };
    std::vector<Polyline> flatten(float tolerance = default_tolerance) const;

private:
    enum class Op { Move, Line, Quad, Cubic, Close };
    struct Command {
        Op op;
        Point<float> a, b, c;
    };
    std::vector<Command> commands_;
    Point<float> current_{};
    bool has_current_ = false;
};

}  // namespace quillon::uikit
