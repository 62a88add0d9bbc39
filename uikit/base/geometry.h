/*
 * Small value templates for points, sizes, rectangles, per-side and per-corner values, shared by
 * layout, hit testing and painting. They hold no state beyond their fields, start at zero and
 * compare field by field. A rectangle is stored as origin and size, and its right and bottom edges
 * are computed on demand.
 */
#pragma once

#include <algorithm>

// Plain geometry in logical pixels unless a name says otherwise.
namespace quillon::uikit {

template <typename T>
struct Point {
    T x{};
    T y{};
    friend bool operator==(const Point&, const Point&) = default;
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    Point scale(T factor) const { return {x * factor, y * factor}; }
};

template <typename T>
struct Size {
    T width{};
    T height{};
    friend bool operator==(const Size&, const Size&) = default;
    Size scale(T factor) const { return {width * factor, height * factor}; }
    // The negated comparisons make a NaN side count as empty, as zero and negative sides do.
    bool is_empty() const { return !(width > T{}) || !(height > T{}); }
};

template <typename T>
struct Bounds {
    Point<T> origin{};
    Size<T> size{};
    friend bool operator==(const Bounds&, const Bounds&) = default;

    T left() const { return origin.x; }
    T top() const { return origin.y; }
    T right() const { return origin.x + size.width; }
    T bottom() const { return origin.y + size.height; }
    // Half-open: a point on the right or bottom edge belongs to the neighbour.
    bool contains(Point<T> p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }
    // The overlap of two rectangles, from the larger of the near edges to the smaller of the far
    // ones.
    Bounds intersect(const Bounds& other) const {
        const T l = std::max(left(), other.left());
        const T t = std::max(top(), other.top());
        const T r = std::min(right(), other.right());
        const T b = std::min(bottom(), other.bottom());
        // Rectangles that only touch give a zero size, never a negative one: spans 0..10 and
        // 10..20 have l = 10 and r = 10.
        if (r <= l || b <= t) return {{l, t}, {}};
        return {{l, t}, {r - l, b - t}};
    }
    // Scales about the coordinate origin, so the position moves along with the size.
    Bounds scale(T factor) const { return {origin.scale(factor), size.scale(factor)}; }
};

// Per-side values: padding, margins, border widths, insets.
template <typename T>
struct Edges {
    T top{};
    T right{};
    T bottom{};
    T left{};
    friend bool operator==(const Edges&, const Edges&) = default;
    static Edges all(T v) { return {v, v, v, v}; }
};

// Per-corner values: radii.
template <typename T>
struct Corners {
    T top_left{};
    T top_right{};
    T bottom_right{};
    T bottom_left{};
    friend bool operator==(const Corners&, const Corners&) = default;
    static Corners all(T v) { return {v, v, v, v}; }
};

}  // namespace quillon::uikit
