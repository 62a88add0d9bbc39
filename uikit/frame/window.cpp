#include "uikit/frame/window.h"

#include <algorithm>
#include <cmath>

#include "uikit/app.h"
#include "uikit/assets/assets.h"
#include "uikit/frame/frame.h"
#include "uikit/input/keymap.h"

// The window's side of frames: drawing, input dispatch and focus.
namespace quillon::uikit {

// What a window keeps from frame to frame: the two frames it draws into in turn, the
// element states, the pointer, the focus and the press and drag in progress.
struct WindowState {
    Frame frames[2];
    int current = 0;
    ElementStates states;
    std::optional<Point<float>> mouse;
    Modifiers modifiers;
    std::optional<FocusId> focused;
    bool focus_visible = false;
    // What focus listeners were last told.
    std::optional<FocusId> told_focus;
    std::vector<FocusId> told_path;
    struct FocusListener {
        FocusId focus;
        bool blur;
        std::shared_ptr<detail::Listener> listener;
    };
    std::vector<FocusListener> focus_listeners;
    std::optional<MouseButton> pressed_button;
    Point<float> press_position;  // of the press `pressed_button` holds
    std::vector<std::uint64_t> pressed;
    TextLayoutCache text_cache;
    // A left press on a drag source, until the pointer moves past the threshold or the
    // button comes up.
    struct PendingDrag {
        std::uint64_t source;
        Point<float> press;
    };
    std::optional<PendingDrag> pending_drag;
    struct ActiveDrag {
        AnyDrag drag;
        Point<float> grab_offset;
        DragPreview preview;
    };
    std::optional<ActiveDrag> drag;
    std::uint64_t drag_moves = 0;  // every drag move the window handed out

    Frame& frame() { return frames[current]; }
};

Window::Window(App& app, WindowId id) : app_(&app), id_(id), state_(std::make_unique<WindowState>()) {}
Window::~Window() = default;

Size<float> Window::viewport_size() const {
    return app_->platform().window_size(id_);
}
float Window::scale_factor() const {
    return app_->platform().scale_factor(id_);
}
Decorations Window::decorations() const {
    return app_->platform().decorations(id_);
}
bool Window::is_maximized() const {
    return app_->platform().is_maximized(id_);
}
WindowBounds Window::bounds() const {
    return app_->platform().window_bounds(id_);
}
void Window::set_title(const std::string& title) {
    app_->platform().set_title(id_, title);
}
void Window::minimize() {
    app_->platform().minimize(id_);
}
void Window::zoom() {
    app_->platform().zoom(id_);
}
bool Window::is_active() const {
    return app_->platform().is_active(id_);
}
std::vector<Display> Window::displays() const {
    return app_->platform().displays();
}

const Frame& Window::frame() const {
    return state_->frame();
}

Point<float> Window::mouse_position() const {
    return state_->mouse.value_or(Point<float>{-1, -1});
}

CursorStyle Window::cursor_style() const {
    if (!state_->mouse) return CursorStyle::Arrow;
    return state_->frame().cursor_at(*state_->mouse);
}

std::optional<std::type_index> Window::active_drag() const {
    if (!state_->drag) return std::nullopt;
    return state_->drag->drag.type;
}

const AnyDrag* Window::dragged() const {
    return state_->drag ? &state_->drag->drag : nullptr;
}

Modifiers Window::modifiers() const {
    return state_->modifiers;
}

bool Window::has_element_state(std::uint64_t global_id) const {
    return state_->states.by_id.contains(global_id);
}

std::uint64_t Window::frame_number() const {
    return state_->states.generation;
}

void Window::request_frame() {
    dirty_ = true;
    // Anything but the frame being drawn asks for the next one at once.
    if (!drawing_) paced_until_.reset();
}

bool Window::draw() {
    if (!render_) return false;
    // What this frame asks for, from its callbacks to its paint (a running animation, a
    // fade a scroll bar paints), follows it by a frame of the display.
    paced_until_.reset();
    if (app_->paces_frames()) paced_until_ = app_->platform().now() + app_->frame_interval();
    struct Drawing {
        bool& drawing;
        explicit Drawing(bool& d) : drawing(d) { drawing = true; }
        ~Drawing() { drawing = false; }
    } drawing(drawing_);
    if (!next_frame_.empty()) {
        // Before the frame reads the state, so that what they change is in it.
        auto callbacks = std::exchange(next_frame_, {});
        ++app_->update_depth_;
        for (auto& fn : callbacks) fn(*this);
        if (--app_->update_depth_ == 0) app_->flush_effects();
    }
    WindowState& st = *state_;
    const Size<float> viewport = viewport_size();
    const float scale = scale_factor();
    const float rem = rem_size();
    Frame& next = st.frames[1 - st.current];
    next.clear(viewport, scale);
    // Nothing reads a frame's layout once it is drawn: the frame to build takes the nodes of
    // the one before, whose memory is in use and sized for the window's content, instead of
    // both frames growing an engine of their own when the content grows.
    std::swap(next.engine_, st.frame().engine_);
    next.engine_.clear();
    next.text_system_ = app_->text_system_if_any();
    next.text_cache_ = &st.text_cache;

    // Entities read while rendering are what this window depends on from now on. A
    // callback that asked for the next frame from within the one above keeps it asked for.
    dirty_ = !next_frame_.empty();
    rendered_.clear();
    rendered_.insert(root_.id());
    {
        struct Rendering {
            App& app;
            Rendering(App& a, Window* w) : app(a) { app.rendering_ = w; }
            ~Rendering() { app.rendering_ = nullptr; }
        } rendering(*app_, this);
        next.root_ = render_(*this);
        if (st.drag && st.drag->preview.render) next.drag_preview_ = st.drag->preview.render(*this);
    }
    if (next.root_) {
        LayoutCx layout(next, rem);
        const LayoutId root = layout.request_layout(next.root_);
        next.engine_.compute(root, {0, 0}, viewport, rem, true);
        PrepaintCx prepaint(*app_, *this, next, st.states, rem);
        prepaint.prepaint_node(*next.root_.node(), 0);
        prepaint.prepaint_layers();
        next.hitboxes_.stop_hits();
        if (next.drag_preview_ && st.mouse)
            prepaint.layout_and_prepaint(next.drag_preview_, *st.mouse - st.drag->grab_offset, viewport);
    }
    st.states.retain_rendered();
    if (next.text_system_ && !next.glyphs_to_prepare_.empty())
        next.text_system_->platform().prepare_glyphs(next.glyphs_to_prepare_);
    // Also when there are none: what the frame before prepared and did not take goes.
    if (!next.svgs_to_prepare_.empty() || app_->has_global<ImageCache>())
        image_cache(*app_).prepare_svg_masks(next.svgs_to_prepare_);
    if (next.root_) {
        PaintCx paint(*this, next, st.states, st.mouse, st.focus_visible, st.focused);
        paint.paint(next.root_);
        paint.paint_layers();
        if (next.drag_preview_ && st.mouse) paint.paint(next.drag_preview_);
    }
    next.scene_.finish();
    st.text_cache.finish_frame();
    if (next.text_system_) next.text_system_->forget_shaped_lines();
    st.current = 1 - st.current;
    const bool presented = renderer_->draw(next.scene_);
    resync_hover();
    rest_at_ = app_->platform().now() + rest_after;
    return presented;
}

void Window::rest() {
    rest_at_.reset();
    WindowState& st = *state_;
    // Nothing reads the frame before the last once the last is drawn; the next frame is
    // built into it, and grows it as it needs.
    st.frames[1 - st.current] = Frame();
    st.frame().scene_.release_spare_room();
    scene::Scene::release_sort_buffers();
    QLOG_DEBUG("uikit::window", "window {} is at rest: the frames it builds let go of their spare room", id_.value);
}

namespace {

// One call operator per event kind, from the handlers given.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Clang before 17 deduces no aggregate's arguments by itself.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

std::vector<bool> hit_set(const Frame& frame, const std::vector<std::uint32_t>& hits) {
    std::vector<bool> set(frame.hitboxes().size(), false);
    for (std::uint32_t h : hits) set[h] = true;
    return set;
}

}  // namespace

// An element keeps its hover state by its place in the tree. One whose place changed under
// a resting pointer (a panel opened before it) is new to the frame, and one the layout
// moved under the pointer or away from it has not been told: each learns now, so that
// its next leave is heard (a tooltip shown on it goes then).
void Window::resync_hover() {
    WindowState& st = *state_;
    if (!st.mouse) return;
    Frame& frame = st.frame();
    if (frame.hover_.empty()) return;
    const std::vector<bool> hit = hit_set(frame, frame.hit_test(*st.mouse));
    ++app_->update_depth_;
    for (auto& entry : frame.hover_) {
        const bool now = hit[entry.hitbox];
        ElementState& state = st.states.at(entry.global_id);
        if (state.hovered == now) continue;
        state.hovered = now;
        EventCx cx(*app_, *this, DispatchPhase::Bubble);
        cx.bounds_ = frame.hitboxes_[entry.hitbox].bounds;
        (*entry.fn)(now, cx);
    }
    if (--app_->update_depth_ == 0) app_->flush_effects();
}

void Window::dispatch(const InputEvent& input) {
    WindowState& st = *state_;
    Frame& frame = st.frame();
    auto event_cx = [&](DispatchPhase phase, Bounds<float> bounds) {
        EventCx cx(*app_, *this, phase);
        cx.bounds_ = bounds;
        return cx;
    };
    // Capture over the hit entries in tree order, then bubble back; one context for all
    // so that stopping ends both phases. Answers where the event was stopped, if it was.
    struct Stopped {
        DispatchPhase phase;
        std::uint32_t hitbox;
    };
    auto run_pointer = [&]<typename E>(std::vector<detail::PointerEntry<E>>& entries, const E& event,
                                       const std::vector<bool>& hit,
                                       std::optional<MouseButton> button) -> std::optional<Stopped> {
        EventCx cx(*app_, *this, DispatchPhase::Capture);
        auto matches = [&](const detail::PointerEntry<E>& e) {
            return hit[e.hitbox] && (!e.button || !button || *e.button == *button);
        };
        for (auto& e : entries) {
            if (e.phase != DispatchPhase::Capture || !matches(e)) continue;
            cx.bounds_ = frame.hitboxes_[e.hitbox].bounds;
            (*e.fn)(event, cx);
            if (!cx.propagating()) return Stopped{DispatchPhase::Capture, e.hitbox};
        }
        cx.phase_ = DispatchPhase::Bubble;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->phase != DispatchPhase::Bubble || !matches(*it)) continue;
            cx.bounds_ = frame.hitboxes_[it->hitbox].bounds;
            (*it->fn)(event, cx);
            if (!cx.propagating()) return Stopped{DispatchPhase::Bubble, it->hitbox};
        }
        return std::nullopt;
    };
    // The window-wide listeners, outer elements first, each with its element's bounds.
    auto run_window_wide = [&]<typename E>(std::vector<detail::WindowPointerEntry<E>>& entries, const E& event,
                                           std::optional<MouseButton> button) {
        EventCx cx(*app_, *this, DispatchPhase::Bubble);
        for (auto& e : entries) {
            if (e.button && button && *e.button != *button) continue;
            cx.bounds_ = e.bounds;
            (*e.fn)(event, cx);
            if (!cx.propagating()) return;
        }
    };
    // Hands a drop to the innermost element under `position` that takes its type.
    auto drop = [&](const AnyDrag& drag, Point<float> position, Modifiers modifiers) {
        for (std::uint32_t h : frame.hit_test(position)) {
            bool taken = false;
            EventCx cx = event_cx(DispatchPhase::Bubble, frame.hitboxes_[h].bounds);
            for (auto& entry : frame.drops_) {
                if (entry.hitbox != h || entry.type != drag.type) continue;
                taken = true;
                (*entry.fn)(drag, modifiers, cx);
                if (!cx.propagating()) break;
            }
            if (taken) return true;
        }
        return false;
    };
    auto drag_move = [&](Point<float> position, Modifiers modifiers) {
        // A copy: a listener may end the drag while the others still run.
        const AnyDrag drag = st.drag->drag;
        const std::uint64_t move = ++st.drag_moves;
        for (auto& entry : frame.drag_moves_) {
            if (entry.type != drag.type) continue;
            EventCx cx = event_cx(DispatchPhase::Bubble, entry.bounds);
            (*entry.fn)(drag, position, modifiers, move, cx);
        }
        // The preview follows the pointer, and drag-over looks may change.
        request_frame();
    };
    auto start_drag = [&](Point<float> position, Modifiers modifiers) {
        const WindowState::PendingDrag pending = *st.pending_drag;
        st.pending_drag.reset();
        auto source = std::find_if(frame.drag_sources_.begin(), frame.drag_sources_.end(),
                                   [&](const auto& e) { return e.global_id == pending.source; });
        if (source == frame.drag_sources_.end()) return;  // the element went
        const DragStartEvent start{pending.press, position, pending.press - source->bounds.origin, source->bounds,
                                   modifiers};
        EventCx cx = event_cx(DispatchPhase::Bubble, source->bounds);
        DragStarted started = (*source->fn)(start, cx);
        st.drag = WindowState::ActiveDrag{std::move(started.drag), start.grab_offset, std::move(started.preview)};
        // A press that became a drag is no click.
        for (std::uint64_t id : st.pressed)
            if (auto found = st.states.by_id.find(id); found != st.states.by_id.end()) found->second.pressed = false;
        st.pressed.clear();
        request_frame();
    };
    auto update_hover = [&](const std::vector<bool>& hit, const std::vector<bool>& was_hit) {
        for (auto& entry : frame.hover_) {
            const bool now = hit[entry.hitbox];
            ElementState& state = st.states.at(entry.global_id);
            if (state.hovered == now) continue;
            state.hovered = now;
            EventCx cx = event_cx(DispatchPhase::Bubble, frame.hitboxes_[entry.hitbox].bounds);
            (*entry.fn)(now, cx);
        }
        for (std::uint32_t h : frame.styled_hover_hitboxes_)
            if (hit[h] != was_hit[h]) request_frame();
    };
    auto move_mouse = [&](std::optional<Point<float>> to) {
        const std::vector<bool> was_hit =
            st.mouse ? hit_set(frame, frame.hit_test(*st.mouse)) : std::vector<bool>(frame.hitboxes_.size(), false);
        st.mouse = to;
        const std::vector<bool> hit =
            to ? hit_set(frame, frame.hit_test(*to)) : std::vector<bool>(frame.hitboxes_.size(), false);
        update_hover(hit, was_hit);
        return hit;
    };

    auto on_mouse_move = [&](const MouseMoveEvent& event) {
        st.modifiers = event.modifiers;
        const std::vector<bool> hit = move_mouse(event.position);
        run_pointer(frame.mouse_move_, event, hit, std::nullopt);
        run_window_wide(frame.window_mouse_move_, event, std::nullopt);
        if (st.pending_drag && !st.drag && st.pressed_button == MouseButton::Left) {
            const Point<float> d = event.position - st.pending_drag->press;
            if (std::hypot(d.x, d.y) > drag_threshold) start_drag(event.position, event.modifiers);
        }
        if (st.drag) drag_move(event.position, event.modifiers);
    };
    auto on_mouse_exit = [&](const MouseExitEvent& event) {
        st.modifiers = event.modifiers;
        move_mouse(std::nullopt);
    };
    auto on_mouse_down = [&](const MouseDownEvent& event) {
        st.modifiers = event.modifiers;
        // A press during a drag means its release never came (the window lost the
        // pointer): the drag ends without a drop.
        if (st.drag) {
            st.drag.reset();
            request_frame();
        }
        st.pending_drag.reset();
        const std::vector<bool> hit = move_mouse(event.position);
        // The topmost focusable element under the pointer takes the focus.
        std::optional<std::uint64_t> focus;
        std::uint32_t best = 0;
        for (const auto& [h, f] : frame.focusables_)
            if (hit[h] && (!focus || h >= best)) {
                focus = f;
                best = h;
            }
        if (focus) {
            this->focus(FocusHandle(FocusId{*focus}));
            st.focus_visible = false;
        }
        st.pressed_button = event.button;
        st.press_position = event.position;
        for (std::uint64_t id : st.pressed) st.states.at(id).pressed = false;
        st.pressed.clear();
        for (const auto& entry : frame.clicks_)
            if (hit[entry.hitbox]) {
                st.states.at(entry.global_id).pressed = true;
                st.pressed.push_back(entry.global_id);
            }
        if (!st.pressed.empty()) request_frame();
        const std::optional<Stopped> stopped = run_pointer(frame.mouse_down_, event, hit, event.button);
        if (event.button == MouseButton::Left) {
            // The innermost drag source under the press, unless a listener above it
            // or on the way down stopped the press.
            const detail::DragSourceEntry* source = nullptr;
            for (const auto& e : frame.drag_sources_)
                if (hit[e.hitbox] && (!source || e.hitbox >= source->hitbox)) source = &e;
            if (source && (!stopped || (stopped->phase == DispatchPhase::Bubble && stopped->hitbox <= source->hitbox)))
                st.pending_drag = WindowState::PendingDrag{source->global_id, event.position};
        }
        for (auto& e : frame.mouse_down_outside_) {
            if (hit[e.hitbox]) continue;
            EventCx cx = event_cx(DispatchPhase::Bubble, frame.hitboxes_[e.hitbox].bounds);
            (*e.fn)(event, cx);
        }
    };
    auto on_mouse_up = [&](const MouseUpEvent& event) {
        st.modifiers = event.modifiers;
        const std::vector<bool> hit = move_mouse(event.position);
        const bool ends_drag = st.drag && event.button == MouseButton::Left;
        if (event.button == MouseButton::Left) st.pending_drag.reset();
        if (ends_drag) {
            const AnyDrag dropped = st.drag->drag;
            drop(dropped, event.position, event.modifiers);
        }
        run_pointer(frame.mouse_up_, event, hit, event.button);
        run_window_wide(frame.window_mouse_up_, event, event.button);
        if (ends_drag && st.drag) {
            st.drag.reset();
            request_frame();
        }
        if (st.pressed_button == event.button) {
            // Press and release on the same element: the deepest first.
            EventCx cx(*app_, *this, DispatchPhase::Bubble);
            const ClickEvent click{event.button, event.position, event.modifiers, event.click_count, false};
            for (auto it = frame.clicks_.rbegin(); it != frame.clicks_.rend() && cx.propagating(); ++it) {
                if (!hit[it->hitbox] || !st.states.at(it->global_id).pressed) continue;
                cx.bounds_ = frame.hitboxes_[it->hitbox].bounds;
                for (auto* fn : it->fns) {
                    (*fn)(click, cx);
                    if (!cx.propagating()) break;
                }
            }
            for (std::uint64_t id : st.pressed)
                if (auto found = st.states.by_id.find(id); found != st.states.by_id.end())
                    found->second.pressed = false;
            if (!st.pressed.empty()) request_frame();
            st.pressed.clear();
            st.pressed_button.reset();
        }
    };
    auto on_modifiers_changed = [&](const ModifiersChangedEvent& event) {
        st.modifiers = event.modifiers;
        // Along the focus path, innermost first, as a key's bubble phase.
        const std::vector<std::int32_t> path = frame.key_path(st.focused);
        EventCx cx(*app_, *this, DispatchPhase::Bubble);
        for (std::size_t i = path.size(); i-- > 0 && cx.propagating();) {
            auto& node = frame.dispatch_[static_cast<std::size_t>(path[i])];
            cx.bounds_ = node.bounds;
            for (auto* fn : node.modifiers_changed) {
                (*fn)(event, cx);
                if (!cx.propagating()) break;
            }
        }
        // Looks may follow the keys held (a drag preview, a copy or move hint).
        request_frame();
    };
    auto on_file_drop = [&](const FileDropEvent& event) {
        st.modifiers = event.modifiers;
        move_mouse(event.position);
        const AnyDrag files{typeid(ExternalPaths), std::make_shared<const ExternalPaths>(ExternalPaths{event.paths})};
        if (!drop(files, event.position, event.modifiers))
            QLOG_DEBUG("uikit::input", "{} dropped path(s) found no element taking them", event.paths.size());
    };
    auto on_text_input = [&](const TextInputEvent& event) {
        if (InputHandler* handler = focused_input_handler()) handler->replace_text_in_range(std::nullopt, event.text);
    };
    auto on_text_editing = [&](const TextEditingEvent& event) {
        if (InputHandler* handler = focused_input_handler()) {
            std::optional<Utf16Range> selection;
            if (event.selection_start)
                selection = Utf16Range{*event.selection_start, *event.selection_start + event.selection_length};
            handler->replace_and_mark_text_in_range(std::nullopt, event.text, selection);
        }
    };
    auto on_scroll_wheel = [&](const ScrollWheelEvent& event) {
        st.modifiers = event.modifiers;
        move_mouse(event.position);
        // Hover stops at a hitbox that blocks all but the wheel; the wheel goes on behind it.
        run_pointer(frame.scroll_wheel_, event, hit_set(frame, frame.hit_test(event.position, true)), std::nullopt);
    };
    // Key presses and releases run the same capture and bubble along the focus path.
    auto on_key = [&]<typename E>(const E& event) {
        st.modifiers = event.modifiers;
        const std::vector<std::int32_t> path = frame.key_path(st.focused);
        EventCx cx(*app_, *this, DispatchPhase::Capture);
        auto capture_of = [&](detail::DispatchNode & n) -> auto& {
            if constexpr (std::is_same_v<E, KeyDownEvent>)
                return n.key_down_capture;
            else
                return n.key_up_capture;
        };
        auto bubble_of = [&](detail::DispatchNode & n) -> auto& {
            if constexpr (std::is_same_v<E, KeyDownEvent>)
                return n.key_down;
            else
                return n.key_up;
        };
        for (std::size_t i = 0; i < path.size() && cx.propagating(); ++i) {
            auto& node = frame.dispatch_[static_cast<std::size_t>(path[i])];
            cx.bounds_ = node.bounds;
            for (auto* fn : capture_of(node)) {
                (*fn)(event, cx);
                if (!cx.propagating()) break;
            }
        }
        cx.phase_ = DispatchPhase::Bubble;
        for (std::size_t i = path.size(); i-- > 0 && cx.propagating();) {
            auto& node = frame.dispatch_[static_cast<std::size_t>(path[i])];
            cx.bounds_ = node.bounds;
            for (auto* fn : bubble_of(node)) {
                (*fn)(event, cx);
                if (!cx.propagating()) break;
            }
        }
        if constexpr (std::is_same_v<E, KeyDownEvent>) {
            // A stopped key's text is dropped; otherwise it goes to the focused field.
            if (!cx.propagating()) return;
            // A bound key becomes its action, and types nothing.
            if (app_->has_global<Keymap>()) {
                std::vector<std::string> contexts;
                for (std::int32_t i : path)
                    if (const auto& c = frame.dispatch_[static_cast<std::size_t>(i)].context) contexts.push_back(*c);
                if (auto action = app_->global<Keymap>().match(keystroke_of(event), contexts)) {
                    dispatch_action(*this, *action);
                    return;
                }
            }
            if (event.typed_text && !event.typed_text->empty())
                if (InputHandler* handler = focused_input_handler())
                    handler->replace_text_in_range(std::nullopt, *event.typed_text);
            const Modifiers& m = event.modifiers;
            const bool plain = !m.ctrl && !m.alt && !m.platform;
            if (event.key == "tab" && plain) {
                // A handle tracked by nested elements (a field and its text) is one stop,
                // at its first place in the tree.
                std::vector<FocusId> order;
                for (const FocusId id : frame.focus_order())
                    if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
                if (order.empty()) return;
                auto at = st.focused ? std::find(order.begin(), order.end(), *st.focused) : order.end();
                std::size_t next;
                if (at == order.end())
                    next = m.shift ? order.size() - 1 : 0;
                else {
                    const std::size_t i = static_cast<std::size_t>(at - order.begin());
                    next = m.shift ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
                }
                this->focus(FocusHandle(order[next]));
                st.focus_visible = true;
                request_frame();
            } else if ((event.key == "enter" || event.key == "space") && plain && !m.shift && st.focused &&
                       !path.empty()) {
                auto& node = frame.dispatch_[static_cast<std::size_t>(path.back())];
                if (node.focus != st.focused || node.clicks.empty()) return;
                const Point<float> center{node.bounds.origin.x + node.bounds.size.width / 2,
                                          node.bounds.origin.y + node.bounds.size.height / 2};
                EventCx click_cx = event_cx(DispatchPhase::Bubble, node.bounds);
                const ClickEvent click{MouseButton::Left, center, event.modifiers, 1, true};
                for (auto* fn : node.clicks) {
                    fn->operator()(click, click_cx);
                    if (!click_cx.propagating()) break;
                }
            }
        }
    };

    std::visit(Overloaded{on_mouse_down, on_mouse_up, on_mouse_move, on_mouse_exit, on_scroll_wheel, on_key,
                          on_modifiers_changed, on_text_input, on_text_editing, on_file_drop},
               input);
    flush_focus_events();
}

MoveStart Window::move_start() const {
    return app_->platform().move_start(id_);
}

bool Window::start_move() {
    WindowState& st = *state_;
    if (st.pressed_button != MouseButton::Left) return false;
    const auto& areas = st.frame().control_areas();
    if (control_area_at(st.press_position, areas) != WindowControlArea::Drag) {
        QLOG_DEBUG("uikit::window", "window {}: no move from a press outside the drag areas", id_.value);
        return false;
    }
    // The window manager takes the pointer: the release will not come here.
    for (std::uint64_t id : st.pressed)
        if (auto found = st.states.by_id.find(id); found != st.states.by_id.end()) found->second.pressed = false;
    st.pressed.clear();
    st.pressed_button.reset();
    st.pending_drag.reset();
    request_frame();
    app_->platform().start_move(id_);
    return true;
}

InputHandler* Window::focused_input_handler() const {
    const auto& registered = state_->frame().input_handler_;
    if (!registered || state_->focused != registered->focus) return nullptr;
    return registered->handler.get();
}

std::optional<Bounds<float>> Window::text_input_rect() const {
    const auto& registered = state_->frame().input_handler_;
    if (!registered || state_->focused != registered->focus) return std::nullopt;
    const Utf16Range selection = registered->handler->selected_range().value_or(Utf16Range{});
    return registered->handler->bounds_for_range(selection, registered->bounds).value_or(registered->bounds);
}

void Window::focus(const FocusHandle& handle) {
    if (!handle.is_valid() || state_->focused == handle.id()) return;
    state_->focused = handle.id();
    QLOG_INFO("uikit::window", "window {}: the keyboard goes to focus {}", id_.value, handle.id().value);
    request_frame();
}

void Window::blur() {
    if (!state_->focused) return;
    state_->focused.reset();
    state_->focus_visible = false;
    request_frame();
}

std::optional<FocusId> Window::focused() const {
    return state_->focused;
}

bool Window::is_focus_visible() const {
    return state_->focus_visible && state_->focused.has_value();
}

std::optional<ElementId> Window::focused_element() const {
    if (!state_->focused) return std::nullopt;
    const Frame& f = state_->frame();
    for (const auto& node : f.dispatch_) {
        if (node.focus != state_->focused) continue;
        auto it = f.found_by_global_.find(node.global_id);
        if (it != f.found_by_global_.end()) return f.found_[it->second].id;
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

Subscription add_focus_listener(WindowState& st, Window& window, FocusId focus, bool blur,
                                UniqueFunction<void(Window&)> fn) {
    auto listener = std::make_shared<detail::Listener>(
        detail::Listener{detail::ListenerKind::Observe, typeid(void), EntityId{},
                         [&window, fn = std::move(fn)](const void*) mutable { fn(window); }});
    st.focus_listeners.push_back({focus, blur, listener});
    return Subscription(listener);
}

}  // namespace

Subscription Window::on_focus_in(const FocusHandle& handle, UniqueFunction<void(Window&)> fn) {
    return add_focus_listener(*state_, *this, handle.id(), false, std::move(fn));
}

Subscription Window::on_blur(const FocusHandle& handle, UniqueFunction<void(Window&)> fn) {
    return add_focus_listener(*state_, *this, handle.id(), true, std::move(fn));
}

void Window::flush_focus_events() {
    WindowState& st = *state_;
    // Listeners may move the focus again; each round tells one change.
    for (int round = 0; round < 8; ++round) {
        std::vector<FocusId> path;
        if (st.focused) {
            const Frame& f = st.frame();
            for (std::int32_t i : f.focus_path(st.focused))
                if (auto id = f.dispatch_[static_cast<std::size_t>(i)].focus) path.push_back(*id);
            if (std::find(path.begin(), path.end(), *st.focused) == path.end()) path.push_back(*st.focused);
        }
        if (path == st.told_path && st.focused == st.told_focus) return;
        const std::optional<FocusId> old_focus = std::exchange(st.told_focus, st.focused);
        const std::vector<FocusId> old_path = std::exchange(st.told_path, path);
        std::erase_if(st.focus_listeners, [](const auto& l) { return !l.listener->alive; });
        std::vector<std::shared_ptr<detail::Listener>> due;
        for (const auto& l : st.focus_listeners) {
            const bool was_in = std::find(old_path.begin(), old_path.end(), l.focus) != old_path.end();
            const bool is_in = std::find(path.begin(), path.end(), l.focus) != path.end();
            if (l.blur ? (old_focus == l.focus && st.focused != l.focus) : (is_in && !was_in))
                due.push_back(l.listener);
        }
        for (const auto& l : due)
            if (l->alive) l->fn(nullptr);
    }
}

bool FocusHandle::is_focused(const Window& window) const {
    return is_valid() && window.focused() == id_;
}

bool FocusHandle::contains_focused(const Window& window) const {
    if (!is_valid() || !window.focused()) return false;
    if (*window.focused() == id_) return true;
    const Frame& f = window.frame();
    for (std::int32_t i : f.focus_path(window.focused()))
        if (f.dispatch_[static_cast<std::size_t>(i)].focus == id_) return true;
    return false;
}

bool dispatch_action(Window& window, const AnyAction& action) {
    Frame& frame = window.state_->frame();
    const std::vector<std::int32_t> path = frame.key_path(window.focused());
    // The deepest listener for the action's type handles it.
    for (std::size_t i = path.size(); i-- > 0;) {
        auto& node = frame.dispatch_[static_cast<std::size_t>(path[i])];
        for (auto& [type, fn] : node.actions) {
            if (type != action.type()) continue;
            EventCx cx(window.app(), window, DispatchPhase::Bubble);
            cx.bounds_ = node.bounds;
            (*fn)(action, cx);
            return true;
        }
    }
    App& app = window.app();
    return app.has_global<Keymap>() && app.global<Keymap>().run_global(action, app);
}

}  // namespace quillon::uikit
