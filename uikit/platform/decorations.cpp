#include "uikit/platform/decorations.h"

namespace quillon::uikit {

namespace {
constexpr float edge_zone = 10;
constexpr float corner_zone = 15;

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

WindowHit hit_test_window(Point<float> point, Size<float> size, const WindowControls& controls) {
    // Buttons answer their own clicks; the last painted area on top wins.
    for (auto it = controls.areas.rbegin(); it != controls.areas.rend(); ++it) {
        if (!contains(it->bounds, point)) continue;
        if (it->area != WindowControlArea::Drag) return WindowHit::Normal;
        break;
    }
    if (controls.resizable && controls.client_inset > 0)
        if (auto edge = resize_edge(point, size, controls.tiling))
            return static_cast<WindowHit>(static_cast<int>(WindowHit::ResizeTop) + static_cast<int>(*edge));
    for (auto it = controls.areas.rbegin(); it != controls.areas.rend(); ++it)
        if (contains(it->bounds, point))
            return it->area == WindowControlArea::Drag ? WindowHit::Draggable : WindowHit::Normal;
    return WindowHit::Normal;
}

}  // namespace quillon::uikit
