#include "uikit/platform/decorations.h"

#include <algorithm>
#include <cmath>

namespace quillon::uikit {

namespace {
constexpr float edge_zone = 10;
constexpr float corner_zone = 15;
constexpr auto double_press_time = std::chrono::milliseconds(500);
constexpr float double_press_distance = 6;

bool contains(Bounds<float> b, Point<float> p) {
    return p.x >= b.origin.x && p.y >= b.origin.y && p.x < b.origin.x + b.size.width &&
           p.y < b.origin.y + b.size.height;
}
}  // namespace

Tiling client_tiling(bool maximized, bool fullscreen) {
    const bool all = maximized || fullscreen;
    return {all, all, all, all};
}

Decorations window_decorations(DecorationsRequest requested, bool wayland, bool maximized, bool fullscreen,
                               bool client_on_x11) {
    if (requested != DecorationsRequest::Client || (!wayland && !client_on_x11)) return {};
    return {Decorations::Kind::Client, client_tiling(maximized, fullscreen)};
}

std::optional<ResizeEdge> resize_edge(Point<float> p, Size<float> size, Tiling tiling) {
    const float right = size.width - p.x, bottom = size.height - p.y;
    if (!tiling.top && p.y < corner_zone && p.x < corner_zone) return ResizeEdge::TopLeft;
    if (!tiling.top && p.y < corner_zone && right <= corner_zone) return ResizeEdge::TopRight;
    if (!tiling.bottom && bottom <= corner_zone && p.x < corner_zone) return ResizeEdge::BottomLeft;
    if (!tiling.bottom && bottom <= corner_zone && right <= corner_zone) return ResizeEdge::BottomRight;
    if (!tiling.top && p.y < edge_zone) return ResizeEdge::Top;
    if (!tiling.bottom && bottom <= edge_zone) return ResizeEdge::Bottom;
    if (!tiling.left && p.x < edge_zone) return ResizeEdge::Left;
    if (!tiling.right && right <= edge_zone) return ResizeEdge::Right;
    return std::nullopt;
}

std::optional<WindowControlArea> control_area_at(Point<float> point, std::span<const ControlArea> areas) {
    // The last painted area lies on top.
    for (auto it = areas.rbegin(); it != areas.rend(); ++it)
        if (contains(it->bounds, point)) return it->area;
    return std::nullopt;
}

WindowHit hit_test_window(Point<float> point, Size<float> size, const WindowControls& controls, MoveStart moves) {
    const std::optional<WindowControlArea> area = control_area_at(point, controls.areas);
    // Controls answer their own clicks.
    if (area && *area != WindowControlArea::Drag) return WindowHit::Normal;
    if (controls.resizable && controls.client_inset > 0)
        if (auto edge = resize_edge(point, size, controls.tiling))
            return static_cast<WindowHit>(static_cast<int>(WindowHit::ResizeTop) + static_cast<int>(*edge));
    if (area && moves == MoveStart::WindowSystem) return WindowHit::Draggable;
    return WindowHit::Normal;
}

int DragAreaPresses::press(Point<float> at, TimePoint time) {
    if (previous_ && time - previous_->time <= double_press_time &&
        std::max(std::abs(at.x - previous_->at.x), std::abs(at.y - previous_->at.y)) <= double_press_distance) {
        // A third press starts over.
        previous_.reset();
        return 2;
    }
    previous_ = Press{at, time};
    return 1;
}

}  // namespace quillon::uikit
