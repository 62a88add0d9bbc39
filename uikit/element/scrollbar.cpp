#include "uikit/element/scrollbar.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "uikit/anim/animation.h"
#include "uikit/app.h"
#include "uikit/element/layer.h"
#include "uikit/frame/frame.h"

namespace quillon::uikit {

namespace {

// A hidden rail keeps its thumb this long, for the fade-out to play.
constexpr Duration fade_out_kept = std::chrono::milliseconds(300);
// The fade timer wakes this long after the rail's time is up, so that the frame it asks
// for sees the time as passed.
constexpr Duration fade_margin = std::chrono::milliseconds(10);

constexpr float thumb_opacity = 0.36f;
constexpr float thumb_opacity_hovered = 0.5f;
constexpr float thumb_opacity_dragged = 0.62f;
constexpr float track_opacity = 0.08f;
constexpr float fully_round = 9999;

Rgba with_alpha(Rgba color, float alpha) {
    color.a *= alpha;
    return color;
}

// The eased progress of a change made at `since` that takes `duration`; while it runs the
// window gets another frame.
float progress(Window& window, const std::optional<TimePoint>& since, Duration duration, TimePoint now) {
    if (!since) return 1;
    const float t =
        std::clamp(std::chrono::duration<float>(now - *since) / std::chrono::duration<float>(duration), 0.0f, 1.0f);
    if (t < 1) window.request_frame();
    return ease_out_quint(t);
}

void begin_drag(const ScrollTarget& target) {
    if (const auto* list = std::get_if<VarListState>(&target)) VarListState(*list).begin_scrollbar_drag();
}

void end_drag(const ScrollTarget& target, const ScrollbarRail& rail, Window& window) {
    if (const auto* list = std::get_if<VarListState>(&target)) VarListState(*list).end_scrollbar_drag();
    ScrollbarRail::State& s = rail.state();
    if (!s.drag) return;
    s.drag.reset();
    if (!s.hovered) s.width_changed_at = window.app().now();
    window.request_frame();
}

// Records a movement of the offset, with the smoothed speed, and settles whether the
// rail shows now.
void update_visibility(ScrollbarRail::State& s, const ScrollbarMetrics& metrics, TimePoint now) {
    const std::optional<float> previous = std::exchange(s.last_offset, metrics.offset);
    if (previous && std::abs(metrics.offset - *previous) >= scrollbar::moved) {
        float velocity = 0;
        if (s.last_scroll) {
            const Duration interval = std::max<Duration>(now - *s.last_scroll, scrollbar::speed_shortest);
            if (interval <= scrollbar::speed_gap) {
                const float lengths = std::abs(metrics.offset - *previous) / std::max(metrics.viewport, 1.0f);
                const float sample = lengths / std::chrono::duration<float>(interval).count();
                velocity = sample * scrollbar::speed_weight + s.velocity * (1 - scrollbar::speed_weight);
            }
        }
        s.velocity = velocity;
        s.last_scroll = now;
    }
    const bool show = s.hovered || s.drag || (s.last_scroll && now - *s.last_scroll < scrollbar::linger);
    if (show == s.visible) return;
    s.visible = show;
    s.visibility_changed_at = now;
    if (show) {
        s.hidden_at.reset();
    } else {
        s.hidden_at = now;
        s.velocity = 0;
    }
}

}  // namespace

ScrollbarMetrics scrollbar_metrics(const ScrollHandle& handle) {
    const ScrollHandle::State& s = handle.state();
    return {s.viewport.origin.y, s.offset, s.max_offset, s.viewport.size.height};
}

ScrollbarMetrics scrollbar_metrics(const VarListState& list) {
    const Bounds<float> viewport = list.viewport();
    return {viewport.origin.y, list.offset(), list.max_offset(), viewport.size.height};
}

ScrollbarMetrics scrollbar_metrics(const ScrollTarget& target) {
    return std::visit([](const auto& t) { return scrollbar_metrics(t); }, target);
}

void set_scroll_offset(const ScrollTarget& target, float y) {
    if (const auto* handle = std::get_if<ScrollHandle>(&target)) {
        ScrollHandle(*handle).set_offset(y);
        return;
    }
    const auto& list = std::get<VarListState>(target);
    if (list.viewport().size.height <= 0) return;  // not laid out: no rows to place y in
    VarListState(list).set_offset(y);
}

std::optional<ThumbGeometry> thumb_geometry(const ScrollbarMetrics& m) {
    if (m.max_offset < 1 || m.viewport <= scrollbar::min_viewport) return std::nullopt;
    ThumbGeometry g;
    g.track = m.viewport - 2 * scrollbar::inset;
    g.length = std::clamp(m.viewport * g.track / (m.max_offset + m.viewport), scrollbar::min_thumb, g.track);
    g.travel = g.track - g.length;
    g.top = std::clamp(m.offset / m.max_offset, 0.0f, 1.0f) * g.travel;
    return g;
}

float offset_for_thumb(const ScrollbarMetrics& m, float pointer_y, float grab) {
    const auto g = thumb_geometry(m);
    if (!g || g->travel <= 0) return 0;
    const float fraction = (pointer_y - m.top - scrollbar::inset - grab) / g->travel;
    return m.max_offset * std::clamp(fraction, 0.0f, 1.0f);
}

void drag_scrollbar_to(const ScrollTarget& target, float pointer_y, float grab) {
    const ScrollbarMetrics m = scrollbar_metrics(target);
    if (!thumb_geometry(m)) return;
    set_scroll_offset(target, offset_for_thumb(m, pointer_y, grab));
}

std::optional<TrackPress> press_track(const ScrollbarMetrics& m, float pointer_y) {
    const auto g = thumb_geometry(m);
    if (!g) return std::nullopt;
    const float p = pointer_y - m.top - scrollbar::inset;
    if (p >= g->top && p <= g->top + g->length) return TrackPress{p - g->top, std::nullopt};
    const float offset = g->travel <= 0 ? 0 : m.max_offset * std::clamp((p - g->length / 2) / g->travel, 0.0f, 1.0f);
    return TrackPress{g->length / 2, offset};
}

ScrollbarRail::ScrollbarRail() : state_(std::make_shared<State>()) {}

namespace {

// The rail's elements for this frame, from the metrics the list has just laid out.
Element build_rail(Window& window, const ElementId& id, const ScrollTarget& target, const ScrollbarRail& rail,
                   Rgba color) {
    ScrollbarRail::State& s = rail.state();
    const ScrollbarMetrics metrics = scrollbar_metrics(target);
    const TimePoint now = window.app().now();
    update_visibility(s, metrics, now);
    const auto geometry = thumb_geometry(metrics);
    if (!geometry) {
        s.fade = Task<void>();
        return Element();
    }
    const bool expanded = s.hovered || s.drag.has_value();

    // One timer per rail: it wakes the window when the rail's time after the last
    // movement is up, and the frame it asks for hides the rail.
    if (s.visible && !expanded && s.last_scroll) {
        if (!s.fade.is_valid() || s.fade.is_ready()) {
            const WindowId window_id = window.id();
            const Duration left = *s.last_scroll + scrollbar::linger - now + fade_margin;
            s.fade = window.app().spawn([window_id, left](AsyncCtx async) -> Task<void> {
                co_await async.timer(left);
                if (Window* w = async.app().window(window_id)) w->request_frame();
            });
        }
    } else {
        s.fade = Task<void>();
    }

    Box strip;
    strip.id(id).size_full();
    strip.on_hover([rail](bool hovered, EventCx& cx) {
        ScrollbarRail::State& st = rail.state();
        if (st.hovered == hovered) return;
        st.hovered = hovered;
        if (!st.drag) st.width_changed_at = cx.app().now();
        cx.window().request_frame();
    });
    strip.on_mouse_down(MouseButton::Left, [rail, target](const MouseDownEvent& event, EventCx& cx) {
        cx.stop_propagation();
        const auto press = press_track(scrollbar_metrics(target), event.position.y);
        if (!press) return;
        if (press->offset) set_scroll_offset(target, *press->offset);
        begin_drag(target);
        ScrollbarRail::State& st = rail.state();
        if (!st.hovered && !st.drag) st.width_changed_at = cx.app().now();
        st.drag = press->grab;
        cx.window().request_frame();
    });

    const bool faded_out = !s.visible && (!s.hidden_at || now - *s.hidden_at > fade_out_kept);
    if (!faded_out) {
        if (expanded)
            strip.child(Box()
                            .absolute()
                            .top(px(scrollbar::inset))
                            .bottom(px(scrollbar::inset))
                            .right(px(scrollbar::inset))
                            .w(px(scrollbar::thumb_width_expanded))
                            .rounded(fully_round)
                            .bg(with_alpha(color, track_opacity)));
        const float opacity = s.drag ? thumb_opacity_dragged : s.hovered ? thumb_opacity_hovered : thumb_opacity;
        Box thumb;
        thumb.absolute()
            .top(px(scrollbar::inset + geometry->top))
            .right(px(scrollbar::inset))
            .h(px(geometry->length))
            .rounded(fully_round)
            .bg(with_alpha(color, opacity));
        // The width follows the last change of hover or drag; a thumb that comes back
        // after fading out does not replay it.
        const float t = progress(window, s.width_changed_at, scrollbar::widen, now);
        const float from = expanded ? scrollbar::thumb_width : scrollbar::thumb_width_expanded;
        const float to = expanded ? scrollbar::thumb_width_expanded : scrollbar::thumb_width;
        thumb.id(ElementId(id.name + "-thumb")).w(px(from + (to - from) * t));
        strip.child(std::move(thumb));
    }

    // While the thumb is dragged, moves anywhere carry the drag on, past the window's edge
    // too, and the release of any button anywhere ends it.
    if (s.drag) {
        Box drag;
        drag.id(ElementId(id.name + "-drag"))
            .size_full()
            .on_window_mouse_move([rail, target](const MouseMoveEvent& event, EventCx& cx) {
                const ScrollbarRail::State& st = rail.state();
                if (!st.drag) return;
                if (event.pressed_button != MouseButton::Left) {
                    end_drag(target, rail, cx.window());
                    return;
                }
                drag_scrollbar_to(target, event.position.y, *st.drag);
                cx.window().request_frame();
            })
            // What lies under the layer takes no moves while the thumb is dragged.
            .on_mouse_move([](const MouseMoveEvent&, EventCx& cx) { cx.stop_propagation(); });
        for (const MouseButton button :
             {MouseButton::Left, MouseButton::Right, MouseButton::Middle, MouseButton::Back, MouseButton::Forward})
            drag.on_window_mouse_up(
                button, [rail, target](const MouseUpEvent&, EventCx& cx) { end_drag(target, rail, cx.window()); });
        strip.child(Layer(std::move(drag), layer_priority::info_card));
    }

    // Faded in or out since visibility last changed. The ids here stay the same from
    // frame to frame, so that the strip keeps its hover state.
    const float fade =
        progress(window, s.visibility_changed_at, s.visible ? scrollbar::fade_in : scrollbar::fade_out, now);
    Box outer;
    outer.id(ElementId(id.name + "-visibility"))
        .relative()
        .size_full()
        .opacity(s.visible ? fade : 1 - fade)
        .child(std::move(strip));
    return outer;
}

// The rail decides what to draw during prepaint, after the list beside it has been laid
// out in the same frame: metrics read while rendering would be a frame old, and a list
// that just became scrollable would show no bar until something else redraws.
class RailNode final : public CustomElement {
public:
    Window* window = nullptr;
    ElementId rail_id;
    ScrollTarget target;
    ScrollbarRail rail;
    Rgba color;
    Element content;

    RailNode(Window& w, ElementId id, ScrollTarget t, ScrollbarRail r, Rgba c)
        : window(&w), rail_id(std::move(id)), target(std::move(t)), rail(std::move(r)), color(c) {}

    void prepaint(Bounds<float> bounds, PrepaintCx& cx) override {
        content = build_rail(*window, rail_id, target, rail, color);
        cx.layout_and_prepaint(content, bounds.origin, bounds.size);
    }
    void paint(Bounds<float>, PaintCx& cx) override {
        if (content) cx.paint(content);
    }
};

}  // namespace

Element scrollbar_rail(Window& window, const ElementId& id, const ScrollTarget& target, const ScrollbarRail& rail,
                       Rgba color) {
    auto node = std::make_unique<RailNode>(window, id, target, rail, color);
    StylePatch(node->style).absolute().top(px(0)).right(px(0)).bottom(px(0)).w(px(scrollbar::rail_width));
    return Element(std::move(node));
}

}  // namespace quillon::uikit
