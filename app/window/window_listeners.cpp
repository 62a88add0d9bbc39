#include "app/window/window_listeners.h"
#include "app/settings/command_ids.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/modal.h"

#include <array>

#include "app/browse/tabs.h"
#include "app/files/files_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/geometry.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/quit.h"
#include "app/window/state.h"
#include "uikit/frame/window.h"

namespace quillon::app::window {
namespace {

constexpr float kEdgeReach = 2;  // px from the window's edge that count as at it

void redraw(QuillonWindow& w, commands::WindowCx& cx) {
    (void)w.take_redraw();
    cx.notify();
}

}  // namespace

void on_close_window(QuillonWindow& w, uikit::Window& window, commands::WindowCx& cx) {
    if (browse::close_tab(app::window::hosts::browse_host(w).ref(), w.tab.id)) {
        redraw(w, cx);
        return;
    }
    close_window(w, window, cx);
    if (w.take_redraw()) cx.notify();
}

void on_quit(QuillonWindow& w, uikit::Window& window, commands::WindowCx& cx) {
    if (!confirm_quit(w, cx, Leaving::quit)) {
        if (w.take_redraw()) cx.notify();
        return;
    }
    save_session(w, window);
    QLOG_DEBUG("quillon::window", "quit from the window");
    cx.app().quit();
}

void history_button_released(QuillonWindow& w, HistoryButton button, uikit::EventCx& event, uikit::Window& window,
                             commands::WindowCx& cx) {
    if (const auto target = commands::focus_target(w)) {
        window.focus(*target);
        redraw(w, cx);
        return;
    }
    if (w.modal->holds_menu()) return;
    commands::dispatch_command(
        w, button == HistoryButton::back ? settings::CommandId::go_back : settings::CommandId::go_forward,
        settings::CommandFrom::listener, window, cx);
    event.stop_propagation();
}

void main_area_hover(QuillonWindow& w, bool hovered) {
    if (hovered) w.files->drag.edge_mark = false;
}

std::optional<uikit::Point<float>> point_beyond_edge(uikit::Point<float> pointer, uikit::Size<float> viewport) {
    // Each edge with its distance from the pointer and the point just beyond it, in the
    // order left, right, top, bottom: the first nearest wins a tie.
    struct Edge {
        float distance;
        uikit::Point<float> beyond;
    };
    const std::array<Edge, 4> edges{{
        {pointer.x, {-1, pointer.y}},
        {viewport.width - pointer.x, {viewport.width + 1, pointer.y}},
        {pointer.y, {pointer.x, -1}},
        {viewport.height - pointer.y, {pointer.x, viewport.height + 1}},
    }};
    const Edge* nearest = &edges[0];
    for (const Edge& edge : edges)
        if (edge.distance < nearest->distance) nearest = &edge;
    if (!(nearest->distance < kEdgeReach)) return std::nullopt;
    return nearest->beyond;
}

void items_drag_moved(QuillonWindow& w, uikit::Point<float> pointer, uikit::Window& window) {
    if (w.files->drag.edge_mark) return;
    const auto outside = point_beyond_edge(pointer, window.viewport_size());
    if (!outside) return;
    w.files->drag.edge_mark = true;
    // The pointer taken past the edge, as the window system would report it: the drag's
    // listeners see it leave the window.
    window.on_next_frame([outside = *outside](uikit::Window& win) {
        win.dispatch(uikit::MouseMoveEvent{outside, uikit::MouseButton::Left, win.modifiers()});
    });
}

}  // namespace quillon::app::window
