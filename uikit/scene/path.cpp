/*
 * Records drawing commands and turns them into triangle lists for fills and strokes. PathBuilder's
 * drawing calls append commands; fill() and stroke() each run flatten() afresh, which replaces
 * curves by polylines within a tolerance, and then cut those into triangles. has_current_ links
 * the calls: it tells whether an outline is under way, and without one the next drawing call
 * starts it. Every three consecutive points of a result form one triangle, with no shared
 * vertices. Outlines and stroke pieces are emitted independently, so an area can be covered more
 * than once.
 */
#include "uikit/scene/path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quillon::uikit {

namespace {

using P = Point<float>;

float length(P p) {
    return std::hypot(p.x, p.y);
}
float cross(P a, P b) {
    return a.x * b.y - a.y * b.x;
}
P lerp(P a, P b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
// Segment count keeping a curve with this bound on its second derivative within `tolerance`.
int segments_for(float second_derivative, float tolerance) {
    // A chord over a parameter step of 1/n strays from the curve by at most the bound divided by
    // 8n². A bound of 64 with tolerance 0.5 gives sqrt(64 / 4) = 4 segments. The floor on the
    // tolerance avoids dividing by zero.
    const float n = std::ceil(std::sqrt(second_derivative / (8 * std::max(tolerance, 1e-4f))));
    return std::clamp(static_cast<int>(n), 1, 1000);
}

// Twice the signed area; positive when the outline runs clockwise on screen (y down).
float signed_area(const std::vector<P>& pts) {
    float a = 0;
    // The modulo adds the edge from the last point back to the first. The unit square (0,0),
    // (1,0), (1,1), (0,1) gives 2.
    for (std::size_t i = 0, n = pts.size(); i < n; ++i) a += cross(pts[i], pts[(i + 1) % n]);
    return a;
}

// Expects a, b, c in the positive turning order that triangulate() sets up. Points on an edge
// count as inside, so a vertex touching a candidate ear blocks it.
bool in_triangle(P p, P a, P b, P c) {
    const float d1 = cross(b - a, p - a);
    const float d2 = cross(c - b, p - b);
    const float d3 = cross(a - c, p - c);
    return d1 >= 0 && d2 >= 0 && d3 >= 0;
}

// Ear clipping of one simple outline, O(n²) in the worst case and near linear for the
// convex shapes canvases mostly draw.
void triangulate(std::vector<P> pts, std::vector<P>& out) {
    // Drop repeated points and the closing duplicate.
    std::vector<P> clean;
    for (P p : pts)
        if (clean.empty() || length(p - clean.back()) > 1e-6f) clean.push_back(p);
    while (clean.size() > 1 && length(clean.front() - clean.back()) <= 1e-6f) clean.pop_back();
    if (clean.size() < 3) return;
    // Fixes the orientation, so that a positive turn below means a convex corner whichever way the
    // caller drew the outline.
    if (signed_area(clean) < 0) std::reverse(clean.begin(), clean.end());

    std::vector<std::size_t> idx(clean.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::size_t guard = 0;
    std::size_t i = 0;
    // guard counts the corners refused since the last removal. An outline that crosses itself may
    // have no ear left, and after about two rounds without progress the loop ends instead of
    // spinning.
    while (idx.size() > 3 && guard < 2 * idx.size() + 2) {
        const std::size_t n = idx.size();
        const P a = clean[idx[(i + n - 1) % n]];
        const P b = clean[idx[i % n]];
        const P c = clean[idx[(i + 1) % n]];
        const float turn = cross(b - a, c - b);
        bool ear = turn > 0;
        if (ear) {
            // A convex corner is an ear only if no other remaining vertex lies in its triangle;
            // otherwise cutting it off would cover ground outside the outline.
            for (std::size_t j = 0; j < n && ear; ++j) {
                const std::size_t k = idx[j];
                if (k == idx[(i + n - 1) % n] || k == idx[i % n] || k == idx[(i + 1) % n]) continue;
                if (in_triangle(clean[k], a, b, c)) ear = false;
            }
        }
        // A corner on a straight line is removed without a triangle: it covers no area, and left
        // in place it could stall the search.
        if (ear || std::abs(turn) <= 1e-9f) {
            if (ear) out.insert(out.end(), {a, b, c});
            idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i % n));
            guard = 0;
        } else {
            ++i;
            ++guard;
        }
        // Removing the last entry leaves i one past the end, so it wraps to the start.
        i %= idx.size();
    }
    // The last three corners need no ear test, only some area. If the search gave up with more
    // left, the remainder adds nothing.
    if (idx.size() == 3) {
        const P a = clean[idx[0]], b = clean[idx[1]], c = clean[idx[2]];
        if (std::abs(cross(b - a, c - b)) > 1e-9f) out.insert(out.end(), {a, b, c});
    }
}

// The corners must go round the quad in order, as it is split along the diagonal from a to c.
void add_quad(std::vector<P>& out, P a, P b, P c, P d) {
    out.insert(out.end(), {a, b, c, a, c, d});
}

}  // namespace

Bounds<float> Triangles::bounds() const {
    if (points.empty()) return {};
    // Starts with the limits inverted, so the first point sets all four; that is why an empty list
    // has to return earlier.
    float l = std::numeric_limits<float>::max(), t = l, r = -l, b = -l;
    for (P p : points) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    return {{l, t}, {r - l, b - t}};
}

PathBuilder& PathBuilder::move_to(P p) {
    commands_.push_back({Op::Move, p, {}, {}});
    current_ = p;
    has_current_ = true;
    return *this;
}

PathBuilder& PathBuilder::line_to(P p) {
    // With no outline under way, as at the start or after close(), the point becomes the start of
    // a new one and no line is drawn.
    if (!has_current_) return move_to(p);
    commands_.push_back({Op::Line, p, {}, {}});
    current_ = p;
    return *this;
}

PathBuilder& PathBuilder::quad_to(P control, P to) {
    // Without a current point the curve begins at its own control point, so flatten() always has a
    // start to work from.
    if (!has_current_) move_to(control);
    commands_.push_back({Op::Quad, control, to, {}});
    current_ = to;
    return *this;
}

PathBuilder& PathBuilder::cubic_to(P control_a, P control_b, P to) {
    if (!has_current_) move_to(control_a);
    commands_.push_back({Op::Cubic, control_a, control_b, to});
    current_ = to;
    return *this;
}

PathBuilder& PathBuilder::arc(P center, float radius, float start_angle, float sweep) {
    // Arcs become cubic pieces of at most a quarter turn each; the usual control distance
    // keeps them within a tiny fraction of the radius of the circle.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi_v<float> / 2))));
    // At least one piece, so a zero sweep does not divide by zero. A sweep of 3 radians gives two
    // pieces of 1.5.
    const float step = sweep / static_cast<float>(pieces);
    // About 0.552 for a quarter turn. A negative sweep makes it negative too, which turns the
    // control points back along the tangents, so both directions share the code below.
    const float k = 4.0f / 3.0f * std::tan(step / 4);
    auto at = [&](float angle) { return P{center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)}; };
    const P start = at(start_angle);
    // An outline under way is joined to the arc's start by a straight line.
    if (has_current_)
        line_to(start);
    else
        move_to(start);
    float angle = start_angle;
    for (int i = 0; i < pieces; ++i) {
        const float next = angle + step;
        const P p0 = at(angle), p3 = at(next);
        const P t0{-std::sin(angle), std::cos(angle)}, t1{-std::sin(next), std::cos(next)};
        cubic_to(p0 + t0.scale(k * radius), p3 - t1.scale(k * radius), p3);
        angle = next;
    }
    return *this;
}

PathBuilder& PathBuilder::circle(P center, float radius) {
    // Forgets the current point so that arc() begins with a move; otherwise a line would run from
    // the previous outline to the circle.
    has_current_ = false;
    arc(center, radius, 0, 2 * std::numbers::pi_v<float>);
    return close();
}

PathBuilder& PathBuilder::close() {
    commands_.push_back({Op::Close, {}, {}, {}});
    has_current_ = false;
    return *this;
}

std::vector<PathBuilder::Polyline> PathBuilder::flatten(float tolerance) const {
    std::vector<Polyline> out;
    P pen{};
    // Gives the polyline to append to, opening one at the pen if the last is closed. It may grow
    // `out`, which invalidates earlier references, so each curve fetches its own.
    auto current = [&]() -> Polyline& {
        if (out.empty() || out.back().closed) out.push_back({{pen}, false});
        return out.back();
    };
    for (const Command& c : commands_) {
        switch (c.op) {
            case Op::Move:
                // A move straight after another move leaves an outline of one point, which is
                // dropped here.
                if (!out.empty() && !out.back().closed && out.back().points.size() < 2) out.pop_back();
                pen = c.a;
                out.push_back({{pen}, false});
                break;
            case Op::Line:
                current().points.push_back(c.a);
                pen = c.a;
                break;
            case Op::Quad: {
                Polyline& line = current();
                const P p0 = pen, p1 = c.a, p2 = c.b;
                // The second derivative of a quadratic is constant, so this bound is exact. The
                // loop starts at 1 because the pen position is already in the polyline.
                const int n = segments_for(2 * length(p0 - p1.scale(2) + p2), tolerance);
                for (int i = 1; i <= n; ++i) {
                    const float t = static_cast<float>(i) / static_cast<float>(n);
                    line.points.push_back(lerp(lerp(p0, p1, t), lerp(p1, p2, t), t));
                }
                pen = p2;
                break;
            }
            case Op::Cubic: {
                Polyline& line = current();
                const P p0 = pen, p1 = c.a, p2 = c.b, p3 = c.c;
                // A cubic's second derivative runs linearly between its two end values, so the
                // larger of them bounds the whole curve.
                const float dd = 6 * std::max(length(p0 - p1.scale(2) + p2), length(p1 - p2.scale(2) + p3));
                const int n = segments_for(dd, tolerance);
                for (int i = 1; i <= n; ++i) {
                    const float t = static_cast<float>(i) / static_cast<float>(n);
                    const P a = lerp(p0, p1, t), b = lerp(p1, p2, t), d = lerp(p2, p3, t);
                    line.points.push_back(lerp(lerp(a, b, t), lerp(b, d, t), t));
                }
                pen = p3;
                break;
            }
            case Op::Close:
                if (!out.empty() && !out.back().closed) {
                    // The first point is not repeated at the end; the flag alone stands for the
                    // closing edge, and stroke() adds that edge through its modulo.
                    out.back().closed = true;
                    pen = out.back().points.front();
                }
                break;
        }
    }
    std::erase_if(out, [](const Polyline& p) { return p.points.size() < 2; });
    return out;
}

Triangles PathBuilder::fill(float tolerance) const {
    Triangles out;
    // Open outlines are filled as if closed. Each outline is cut up on its own, so one inside
    // another is filled as well and makes no hole.
    for (Polyline& line : flatten(tolerance)) triangulate(std::move(line.points), out.points);
    return out;
}

Triangles PathBuilder::stroke(float width, float miter_limit, float tolerance) const {
    Triangles out;
    const float half = width / 2;
    // Written as a negation so that a NaN width is turned away along with zero and negative ones.
    if (!(half > 0)) return out;
    for (const Polyline& line : flatten(tolerance)) {
        std::vector<P> pts;
        // Equal neighbours must go, as normal() divides by the segment's length.
        for (P p : line.points)
            if (pts.empty() || length(p - pts.back()) > 1e-6f) pts.push_back(p);
        if (line.closed && pts.size() > 2 && length(pts.front() - pts.back()) <= 1e-6f) pts.pop_back();
        if (pts.size() < 2) continue;
        const std::size_t n = pts.size();
        // A closed outline has one segment more, from the last point to the first. A square has 4,
        // the same four points left open 3.
        const std::size_t segments = line.closed ? n : n - 1;
        auto normal = [&](std::size_t s) {
            const P d = pts[(s + 1) % n] - pts[s];
            const float len = length(d);
            return P{-d.y / len * half, d.x / len * half};
        };
        for (std::size_t s = 0; s < segments; ++s) {
            const P a = pts[s], b = pts[(s + 1) % n], nm = normal(s);
            // Segments end flush with their end points, so an open line gets no caps.
            add_quad(out.points, a + nm, b + nm, b - nm, a - nm);
        }
        // Joins fill the wedge on the outer side of each turn.
        const std::size_t first_join = line.closed ? 0 : 1;
        const std::size_t joins = line.closed ? n : n - 1;
        for (std::size_t j = first_join; j < joins; ++j) {
            // For a closed outline, join 0 takes the last segment as its predecessor; adding
            // `segments` first keeps the unsigned subtraction from wrapping.
            const std::size_t prev = (j + segments - 1) % segments;
            const P p = pts[j], n0 = normal(prev), n1 = normal(j % segments);
            const float turn = cross(n0, n1);
            // Parallel normals mean the line runs straight on and has no gap to fill; an exact
            // reversal is skipped in the same way.
            if (std::abs(turn) <= 1e-9f) continue;
            // A right turn (on screen) opens the wedge on the left side, and back.
            const P o0 = turn > 0 ? p - n0 : p + n0;
            const P o1 = turn > 0 ? p - n1 : p + n1;
            const P mid = (n0 + n1).scale(0.5f);
            const float mid_len = length(mid);
            // The averaged normal has length half * cos(turn / 2), so this is the distance from p
            // to the miter tip. With half 1 and a right angle, mid_len is 0.707 and the tip lies
            // 1.414 away.
            const float miter_len = mid_len > 1e-9f ? half * half / mid_len : std::numeric_limits<float>::max();
            // The limit is in half widths: that right angle keeps its point at a limit of 1.5 and
            // is cut flat at 1, where one triangle bridges the outer corners.
            if (miter_len <= miter_limit * half) {
                const P dir = mid.scale(miter_len / mid_len);
                const P tip = turn > 0 ? p - dir : p + dir;
                out.points.insert(out.points.end(), {p, o0, tip, p, tip, o1});
            } else {
                out.points.insert(out.points.end(), {p, o0, o1});
            }
        }
    }
    return out;
}

}  // namespace quillon::uikit
