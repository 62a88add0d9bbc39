/*
 * Wraps a window's content in a border, rounded corners and a shadow margin when the window draws
 * its own decorations, and in a plain box when the server does. For a resizable window, the edge
 * under the pointer is kept in one application-wide cell. The cursor canvas writes that cell
 * during prepaint, while the mouse-move listeners only compare with it and request a frame when
 * the edge has changed. The inset helpers use the same margin and border widths as the frame, so
 * content coordinates agree with what is drawn.
 */
#include "app/ui/components/frame.h"

#include <algorithm>

#include "app/ui/components/surfaces.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::components {
namespace {

using uikit::Bounds;
using uikit::CursorStyle;
using uikit::Point;
using uikit::ResizeEdge;

// The application's one current resize edge.
struct CurrentResizeEdge {
    std::optional<ResizeEdge> edge;
};

// Creates the cell on first use, so a read before any frame finds no edge. The result is a
// reference because the cursor canvas assigns through it.
std::optional<ResizeEdge>& current_edge_cell(uikit::App& app) {
    if (!app.has_global<CurrentResizeEdge>()) app.set_global(CurrentResizeEdge{});
    return app.global<CurrentResizeEdge>().edge;
}

// The edge under the pointer; none while the pointer is outside the window.
std::optional<ResizeEdge> edge_under(Point<float> pointer, const uikit::Window& window, uikit::Tiling tiling) {
    const uikit::Size<float> size = window.viewport_size();
    if (!Bounds<float>{{0, 0}, size}.contains(pointer)) return std::nullopt;
    return uikit::resize_edge(pointer, size, tiling);
}

CursorStyle cursor_for(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::Top:
        case ResizeEdge::Bottom:
            return CursorStyle::ResizeUpDown;
        case ResizeEdge::Left:
        case ResizeEdge::Right:
            return CursorStyle::ResizeLeftRight;
        case ResizeEdge::TopLeft:
        case ResizeEdge::BottomRight:
            return CursorStyle::ResizeUpLeftDownRight;
        case ResizeEdge::TopRight:
        case ResizeEdge::BottomLeft:
            return CursorStyle::ResizeUpRightDownLeft;
    }
    return CursorStyle::Arrow;
}

// A redraw only when the pointer moved onto another edge (or off every edge).
void follow_pointer(Point<float> pointer, uikit::Window& window, uikit::Tiling tiling) {
    // The cell is left unchanged here; the prepaint of the requested frame stores the new edge and
    // sets its cursor, which keeps the two in step.
    if (edge_under(pointer, window, tiling) != current_edge_cell(window.app())) window.request_frame();
}

}  // namespace

std::optional<ResizeEdge> current_resize_edge(uikit::App& app) {
    return current_edge_cell(app);
}

uikit::Edges<float> frame_insets(const uikit::Decorations& decorations) {
    if (decorations.kind == uikit::Decorations::Kind::Server) return {};
    const uikit::Tiling& tiling = decorations.tiling;
    // Margin and border go together on each side: a window tiled only on the left gets 0 there and
    // 10 + 1 = 11 on the other three.
    const auto side = [](bool tiled) { return tiled ? 0.0f : kFrameInset + kFrameBorderWidth; };
    return {side(tiling.top), side(tiling.right), side(tiling.bottom), side(tiling.left)};
}

uikit::Size<float> content_size(uikit::Size<float> viewport, const uikit::Edges<float>& insets) {
    // Stops at zero for a tiny window: a width of 15 less 11 on both sides would otherwise be -7.
    return {std::max(0.0f, viewport.width - insets.left - insets.right),
            std::max(0.0f, viewport.height - insets.top - insets.bottom)};
}

uikit::Element window_frame(uikit::Element content, uikit::Rgba border_color, uikit::Window& window) {
    const uikit::Decorations decorations = window.decorations();
    if (decorations.kind == uikit::Decorations::Kind::Server) {
        // Set on both paths on every call, so the inset follows a change of decoration kind.
        window.set_client_inset(0);
        return uikit::Box().id("window-frame").size_full().child(std::move(content));
    }

    window.set_client_inset(kFrameInset);
    const uikit::Tiling tiling = decorations.tiling;
    const uikit::Corners<float> radii = window_corner_radii(reported_tiling(decorations));
    const bool resizable = window.is_resizable();
    auto side = [](bool tiled, float width) { return tiled ? 0.0f : width; };

    uikit::Box panel;
    panel.id("window-panel")
        .size_full()
        .cursor(CursorStyle::Arrow)
        .border_color(border_color)
        .border_t(side(tiling.top, kFrameBorderWidth))
        .border_r(side(tiling.right, kFrameBorderWidth))
        .border_b(side(tiling.bottom, kFrameBorderWidth))
        .border_l(side(tiling.left, kFrameBorderWidth))
        .rounded_corners(radii)
        // Moves over the content end here, so the frame's own listener runs only over
        // its margin. The corner zones reach into the panel, though: a move there still
        // takes the cursor off a corner it leaves.
        .on_mouse_move([resizable, tiling](const uikit::MouseMoveEvent& event, uikit::EventCx& cx) {
            if (resizable) follow_pointer(event.position, cx.window(), tiling);
            // Runs even when the window is not resizable, so moves over the content do not reach
            // listeners further out.
            cx.stop_propagation();
        })
        .child(std::move(content));
    if (!tiling.is_tiled())
        panel.shadow({uikit::BoxShadow{{0, 0, 0, kFrameShadowOpacity}, {0, 0}, kFrameShadowBlur, 0}});

    uikit::Box outer;
    outer.id("window-frame")
        .size_full()
        .pt(uikit::px(side(tiling.top, kFrameInset)))
        .pr(uikit::px(side(tiling.right, kFrameInset)))
        .pb(uikit::px(side(tiling.bottom, kFrameInset)))
        .pl(uikit::px(side(tiling.left, kFrameInset)))
        .rounded_corners(radii)
        .child(std::move(panel));

    if (resizable) {
        outer.on_mouse_move([tiling](const uikit::MouseMoveEvent& event, uikit::EventCx& cx) {
            follow_pointer(event.position, cx.window(), tiling);
        });
        uikit::Canvas cursors(
            [tiling](Bounds<float>, uikit::PrepaintCx& cx) {
                uikit::Window& w = cx.window();
                // The hitbox spans the whole viewport rather than the canvas's own bounds, because
                // the resize zones include the margin outside the panel.
                const uikit::HitboxId hitbox = cx.insert_hitbox({{0, 0}, w.viewport_size()});
                const std::optional<ResizeEdge> edge = edge_under(w.mouse_position(), w, tiling);
                // Stored even when there is no edge, which clears the previous one; otherwise
                // `follow_pointer` would see a difference on every move and keep requesting
                // frames.
                current_edge_cell(cx.app()) = edge;
                if (edge) cx.set_cursor(hitbox, cursor_for(*edge));
            },
            [](Bounds<float>, uikit::PaintCx&) {});
        cursors.absolute().top(uikit::px(0)).left(uikit::px(0)).size_full();
        outer.child(std::move(cursors));
    }
    return outer;
}

uikit::Canvas control_area(uikit::WindowControlArea kind) {
    // The area is declared in prepaint from the bounds laid out for that frame, so it follows the
    // title bar as the window changes size. The paint step is empty because the element draws
    // nothing.
    uikit::Canvas area([kind](uikit::Bounds<float> bounds,
                              uikit::PrepaintCx& cx) { cx.set_window_control_area(cx.insert_hitbox(bounds), kind); },
                       [](uikit::Bounds<float>, uikit::PaintCx&) {});
    area.absolute().top(uikit::px(0)).left(uikit::px(0)).size_full();
    return area;
}

}  // namespace quillon::app::ui::components
