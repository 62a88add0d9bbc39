/*
 * Builds boxes, canvases and custom elements and carries them through a frame. The builder calls
 * fill a heap node, which into_node then hands over; from there layout, prepaint and paint run on
 * it in that order. Prepaint enters listeners, hitboxes and key dispatch nodes in the frame, and
 * paint uses the hitbox it kept to choose between the base style and its refinements. The frame
 * holds plain pointers to the listeners, so a node must stay alive and its listener lists
 * unchanged for as long as those entries are used.
 */
#include "uikit/element/element.h"

#include <algorithm>
#include <array>
#include <span>

#include "uikit/app.h"
#include "uikit/frame/frame.h"

namespace quillon::uikit {

namespace {

// Whether a fill hides what lies under it everywhere.
bool opaque(const Fill& fill) {
    if (const auto* solid = std::get_if<Rgba>(&fill)) return solid->a >= 1;
    const auto& g = std::get<LinearGradient>(fill);
    // Checking the two ends is enough, since alpha blended between two opaque ends stays opaque.
    return g.from.a >= 1 && g.to.a >= 1;
}

}  // namespace

// The node behind a box: the builder fills its fields, and the three passes read them. Children
// are owned here, and each pass visits them in the order they were added.
class BoxNode final : public ElementNode {
public:
    template <typename E>
    struct Pointer {
        // Capture and bubble listeners share one list, and this field tells them apart when
        // prepaint copies them to the frame.
        DispatchPhase phase;
        std::optional<MouseButton> button;
        Listener<E> fn;
    };

    // What most boxes never use lives apart, so that plain boxes stay small.
    struct Handlers {
        // Patches of one kind run in the order they were added, so a later one wins where two set
        // the same property.
        std::vector<UniqueFunction<void(StylePatch&)>> hover_patches, active_patches, focus_patches;
        std::vector<Pointer<MouseDownEvent>> mouse_down;
        std::vector<Pointer<MouseUpEvent>> mouse_up;
        std::vector<Listener<MouseDownEvent>> mouse_down_outside;
        std::vector<Listener<MouseMoveEvent>> mouse_move;
        std::vector<Pointer<MouseUpEvent>> window_mouse_up;
        std::vector<Listener<MouseMoveEvent>> window_mouse_move;
        std::vector<Listener<ScrollWheelEvent>> scroll_wheel;
        std::vector<Listener<ClickEvent>> click;
        std::vector<HoverListener> hover_listeners;
        std::vector<Listener<KeyDownEvent>> key_down_capture, key_down;
        std::vector<Listener<KeyUpEvent>> key_up_capture, key_up;
        std::vector<Listener<ModifiersChangedEvent>> modifiers_changed;
        std::vector<BoundsListener> bounds_listeners;
        std::vector<std::pair<std::type_index, ActionListener>> actions;
        std::vector<DragSourceFn> drag_sources;
        std::vector<std::pair<std::type_index, AnyDragMoveListener>> drag_moves;
        std::vector<std::pair<std::type_index, AnyDropListener>> drops;
        std::vector<std::pair<std::type_index, UniqueFunction<void(StylePatch&)>>> drag_over_patches;
        // The name under which boxes inside this one can ask whether it is hovered.
        std::optional<std::string> group;
        std::vector<std::pair<std::string, UniqueFunction<void(StylePatch&)>>> group_hover_patches;

        // Whether a listener or patch needs this box's own hitbox. Window mouse listeners, drag
        // moves, bounds listeners and group hover patches are left out because they work from
        // plain bounds or from another box's hover state. A new kind of pointer handler must be
        // added here, or prepaint will skip its registration.
        bool pointer() const {
            return !mouse_down.empty() || !mouse_up.empty() || !mouse_down_outside.empty() || !mouse_move.empty() ||
                   !scroll_wheel.empty() || !click.empty() || !hover_listeners.empty() || !hover_patches.empty() ||
                   !active_patches.empty() || !drag_sources.empty() || !drops.empty() || !drag_over_patches.empty() ||
                   group.has_value();
        }
        // Whether a handler needs a place in the key dispatch tree. Clicks do not count: a box
        // with only a click listener gets no node on that account.
        bool keys() const {
            return !key_down.empty() || !key_down_capture.empty() || !key_up.empty() || !key_up_capture.empty() ||
                   !modifiers_changed.empty() || !actions.empty();
        }
    };

    Style style;
    std::vector<Element> children;
    std::unique_ptr<Handlers> handlers;
    std::optional<FocusHandle> focus;
    bool occludes = false;
    bool passes_wheel = false;  // with `occludes`: the wheel goes on behind
    Role role = Role::None;
    std::string accessible_name;
    bool selected = false;
    std::optional<std::string> key_context;

    // Set in prepaint for paint.
    std::optional<HitboxId> hitbox;

    // Makes the handler block on first use, so a box that only sets style or children never
    // allocates one.
    Handlers& with_handlers() {
        if (!handlers) handlers = std::make_unique<Handlers>();
        return *handlers;
    }
    // A cursor or a focus handle is reason enough for a hitbox, even with no listener at all.
    bool needs_hitbox() const {
        return occludes || focus.has_value() || style.cursor.has_value() || (handlers && handlers->pointer());
    }
    bool needs_dispatch_node() const {
        return focus.has_value() || key_context.has_value() || (handlers && handlers->keys());
    }

    // Lays out the children first, since the engine needs their ids to add this box as their
    // parent.
    LayoutId request_layout(LayoutCx& cx) override {
        if (children.empty()) return cx.engine().add(style.layout);
        // Most boxes have a few children: their ids stay on the stack.
        std::array<LayoutId, 8> few;
        std::vector<LayoutId> many;
        // Eight children still fit the array; a ninth moves all the ids to the vector.
        if (children.size() > few.size()) many.resize(children.size());
        const std::span<LayoutId> ids =
            many.empty() ? std::span<LayoutId>(few.data(), children.size()) : std::span<LayoutId>(many);
        const bool refined = !style.text.is_empty();
        // The refinement has to be in force while the children lay out their text, and is popped
        // before siblings of this box are reached.
        if (refined) cx.push_text_style(style.text);
        for (std::size_t i = 0; i < children.size(); ++i) ids[i] = cx.request_layout(children[i]);
        if (refined) cx.pop_text_style();
        return cx.engine().add(style.layout, ids);
    }

    // Enters the box in the frame before its children, so within each frame list a parent's
    // entries come ahead of those of its descendants. The entries point into the handler lists
    // rather than copying the callables, which may be move-only.
    void prepaint(Bounds<float> bounds, PrepaintCx& cx) override {
        Frame& frame = *cx.frame_;
        static Handlers none;  // main thread only, always empty
        // A box without handlers reads the shared empty lists, so the loops below need no null
        // checks.
        Handlers& hs = handlers ? *handlers : none;
        // Runs on every prepaint, whether or not the bounds changed since the last one.
        for (BoundsListener& fn : hs.bounds_listeners) fn(bounds, cx.app());

        FoundElement* found = cx.current_found();
        if (found) {
            found->role = role;
            found->accessible_name = accessible_name;
            found->selected = selected;
            if (focus) found->focus = focus->id();
        }

        // Window listeners are recorded with the bounds instead of a hitbox id, so they do not
        // make the box a pointer target.
        for (auto& l : hs.window_mouse_up) frame.window_mouse_up_.push_back({bounds, l.button, &l.fn});
        for (auto& l : hs.window_mouse_move) frame.window_mouse_move_.push_back({bounds, {}, &l});

        // Drops the id from an earlier prepaint, which paint would otherwise go on asking about.
        hitbox.reset();
        if (needs_hitbox()) {
            // The wheel flag is looked at only when the box occludes; alone it leaves the
            // behaviour normal.
            hitbox = cx.insert_hitbox(bounds, !occludes      ? HitboxBehavior::Normal
                                              : passes_wheel ? HitboxBehavior::BlockingButWheel
                                                             : HitboxBehavior::Blocking);
            const std::uint32_t h = hitbox->value;
            if (style.cursor) cx.set_cursor(*hitbox, *style.cursor);
            for (auto& l : hs.mouse_down) frame.mouse_down_.push_back({h, l.phase, l.button, &l.fn});
            for (auto& l : hs.mouse_up) frame.mouse_up_.push_back({h, l.phase, l.button, &l.fn});
            for (auto& l : hs.mouse_down_outside)
                frame.mouse_down_outside_.push_back({h, DispatchPhase::Bubble, {}, &l});
            for (auto& l : hs.mouse_move) frame.mouse_move_.push_back({h, DispatchPhase::Bubble, {}, &l});
            for (auto& l : hs.scroll_wheel) frame.scroll_wheel_.push_back({h, DispatchPhase::Bubble, {}, &l});
            for (auto& l : hs.hover_listeners) frame.hover_.push_back({h, global_id, &l});
            // A box with only a pressed look gets an entry too, with no callbacks, under the same
            // global id that paint passes to is_pressed.
            if (!hs.click.empty() || !hs.active_patches.empty()) {
                detail::ClickEntry entry{h, global_id, {}};
                for (auto& l : hs.click) entry.fns.push_back(&l);
                frame.clicks_.push_back(std::move(entry));
            }
            // A named group counts as hover styling even without patches of its own, because boxes
            // inside it may change their look with it.
            if (!hs.hover_patches.empty() || hs.group) frame.styled_hover_hitboxes_.push_back(h);
            for (auto& l : hs.drag_sources) frame.drag_sources_.push_back({h, global_id, bounds, &l});
            for (auto& [type, l] : hs.drops) frame.drops_.push_back({h, type, &l});
            if (focus) frame.focusables_.push_back({h, focus->id().value});
        }
        // Handles are added in prepaint order, so a focusable box comes before the focusable boxes
        // inside it.
        if (focus) frame.focus_order_.push_back(focus->id());
        for (auto& [type, l] : hs.drag_moves) frame.drag_moves_.push_back({type, bounds, &l});

        // A box with no dispatch parent gets a node whatever it holds, so every node made below it
        // has an ancestor to link to.
        const bool dispatch = needs_dispatch_node() || cx.dispatch_parents_.empty();
        if (dispatch) {
            detail::DispatchNode node;
            // The parent is the nearest enclosing box that made a node; boxes between them without
            // one are skipped. The outermost has -1: if it is entry 0, a focused box several
            // levels down links to 0.
            node.parent = cx.dispatch_parents_.empty() ? -1 : cx.dispatch_parents_.back();
            if (focus) node.focus = focus->id();
            node.global_id = global_id;
            node.bounds = bounds;
            for (auto& l : hs.key_down_capture) node.key_down_capture.push_back(&l);
            for (auto& l : hs.key_down) node.key_down.push_back(&l);
            for (auto& l : hs.key_up_capture) node.key_up_capture.push_back(&l);
            for (auto& l : hs.key_up) node.key_up.push_back(&l);
            for (auto& l : hs.modifiers_changed) node.modifiers_changed.push_back(&l);
            // Click listeners are listed here as well as in the frame's clicks, provided the box
            // has a node for some other reason.
            for (auto& l : hs.click) node.clicks.push_back(&l);
            for (auto& [type, l] : hs.actions) node.actions.push_back({type, &l});
            node.context = key_context;
            frame.dispatch_.push_back(std::move(node));
            // The parent is kept as an index because it stays right while the children append
            // further nodes.
            cx.dispatch_parents_.push_back(static_cast<std::int32_t>(frame.dispatch_.size() - 1));
        }

        const bool clip = style.layout.overflow.x != Overflow::Visible || style.layout.overflow.y != Overflow::Visible;
        // Pushed after the box's own hitbox went in, so its overflow setting limits the children
        // and not the box itself.
        if (clip) cx.push_content_mask(clip_bounds(bounds, cx.content_mask()));
        for (std::size_t i = 0; i < children.size(); ++i) cx.prepaint_child(children[i], i);
        if (clip) cx.pop_content_mask();
        // Must match the push above, or later siblings would be linked under this box.
        if (dispatch) cx.dispatch_parents_.pop_back();
    }

    // Picks the look for this frame, then draws shadows, background with border, and children, in
    // that order from back to front. What it pushes on the context covers the children and is
    // popped in reverse order at the end.
    void paint(Bounds<float> bounds, PaintCx& cx) override {
        // Patches are checked before the context is asked, so a box without a hover look skips the
        // query.
        const bool hovered = hitbox && handlers && !handlers->hover_patches.empty() && cx.is_hovered(*hitbox);
        const bool pressed = handlers && !handlers->active_patches.empty() && cx.is_pressed(global_id);
        const bool focus_look =
            focus && handlers && !handlers->focus_patches.empty() && cx.focus_visible() && cx.is_focused(focus->id());
        // Set only if the dragged payload's type matches one of the patches; a drag of another
        // type leaves the look alone.
        bool dragged_over = false;
        if (hitbox && handlers && !handlers->drag_over_patches.empty())
            if (const AnyDrag* drag = cx.window().dragged(); drag && cx.is_hovered(*hitbox))
                for (const auto& [type, p] : handlers->drag_over_patches) dragged_over |= type == drag->type;
        // This is asked before the box pushes its own group, which is in force for its children
        // only.
        bool group_hovered = false;
        if (handlers)
            for (const auto& [name, p] : handlers->group_hover_patches) group_hovered |= cx.is_group_hovered(name);
        // Points at the base style unless some state applies, so a box at rest is drawn without
        // copying its style.
        const Style* look = &style;
        Style refined;
        if (hovered || pressed || focus_look || dragged_over || group_hovered) {
            refined = style;
            StylePatch patch(refined);
            // The flag only says that some group matched, so each name is tested again before its
            // patch is applied.
            if (group_hovered)
                for (auto& [name, p] : handlers->group_hover_patches)
                    if (cx.is_group_hovered(name)) p(patch);
            // The order of these blocks is the precedence: group hover, hover, focus, pressed,
            // drag over. If hover sets a grey background and pressed a blue one, a box both
            // hovered and pressed comes out blue.
            if (hovered)
                for (auto& p : handlers->hover_patches) p(patch);
            if (focus_look)
                for (auto& p : handlers->focus_patches) p(patch);
            if (pressed)
                for (auto& p : handlers->active_patches) p(patch);
            // Like the other refinements, applied afresh each frame over the base style.
            if (dragged_over)
                for (auto& [type, p] : handlers->drag_over_patches)
                    if (type == cx.window().dragged()->type) p(patch);
            // Layout has already run with the base style, so a patched border width changes what
            // is drawn here but does not move the children.
            look = &refined;
        }
        if (cx.found_) cx.found_->hovered = hitbox && cx.is_hovered(*hitbox);

        // Pushed before any drawing, so it fades the box's own shadows and background together
        // with its children.
        const bool faded = look->opacity < 1;
        if (faded) cx.push_opacity(look->opacity);
        // The text inside was laid out in the colour of the base style: a look that changes it
        // hands its colour down here, and inside such a look a box with a colour of its own
        // hands down that one, which its text was laid out in.
        const std::optional<Rgba>& ink = look->text.color;
        // With a black base and a white hover colour, hovering pushes white. A red box inside
        // keeps its base look, but finds a colour handed down and pushes red; with nothing handed
        // down it pushes nothing.
        const bool inks = ink && ((look != &style && ink != style.text.color) || cx.text_color());
        if (inks) cx.push_text_color(*ink);
        // An opaque background covers its shadows inside the pixel its edge smooths, but for
        // its rounded corners.
        std::optional<Bounds<float>> covered;
        float covered_radius = 0;
        // The current opacity already includes the box's own, pushed above. A box that is faded or
        // has a translucent fill lets its shadow show through, so no part counts as covered.
        if (!look->shadows.empty() && cx.current_opacity() >= 1 && look->background && opaque(*look->background)) {
            const Corners<float>& c = look->corner_radii;
            // The largest corner stands for all four, and the added zero keeps the radius from
            // going negative.
            covered_radius = std::max({c.top_left, c.top_right, c.bottom_right, c.bottom_left, 0.0f});
            // One pixel comes off each side: a 100 by 40 box at (10, 10) covers 98 by 38 from (11,
            // 11). A box 2 pixels wide or high would have nothing left, so none is given.
            if (bounds.size.width > 2 && bounds.size.height > 2)
                covered = Bounds<float>{{bounds.origin.x + 1, bounds.origin.y + 1},
                                        {bounds.size.width - 2, bounds.size.height - 2}};
        }
        // Shadows go first, so the background drawn next lies over them.
        for (const BoxShadow& shadow : look->shadows)
            cx.paint_shadow(bounds, look->corner_radii, shadow, covered, covered_radius);
        const Edges<float>& border = look->layout.border;
        // Takes both a colour and at least one side wider than zero; widths alone take up room in
        // layout but draw nothing.
        const bool has_border =
            look->border_color && (border.top > 0 || border.right > 0 || border.bottom > 0 || border.left > 0);
        // Without a fill or a border there is no quad at all, so plain layout boxes add nothing
        // here.
        if (look->background || has_border) {
            PaintCx::QuadParams quad;
            quad.bounds = bounds;
            quad.background = look->background;
            if (has_border) {
                quad.border_widths = border;
                quad.border_color = *look->border_color;
                quad.border_style = look->border_style;
            }
            quad.corner_radii = look->corner_radii;
            cx.paint_quad(quad);
        }
        // Read from the base style, as in prepaint, so a patch that changes overflow cannot make
        // drawing and hit testing clip differently.
        const bool clip = style.layout.overflow.x != Overflow::Visible || style.layout.overflow.y != Overflow::Visible;
        // Set only after the quad is drawn, so the box's own shadows, background and border stay
        // outside its clip.
        if (clip) cx.push_content_mask(clip_bounds(bounds, std::nullopt));
        const bool grouped = handlers && handlers->group;
        // Pairs the name with this box's hover state while its children paint; a group always has
        // a hitbox, because its name alone asks for one.
        if (grouped) cx.groups_.emplace_back(*handlers->group, hitbox && cx.is_hovered(*hitbox));
        // Later children are painted over earlier ones where they overlap.
        for (Element& child : children) cx.paint(child);
        if (grouped) cx.groups_.pop_back();
        if (clip) cx.pop_content_mask();
        if (inks) cx.pop_text_color();
        if (faded) cx.pop_opacity();
    }

private:
    // Hidden overflow clips on its axes only; the other axis stays open.
    Bounds<float> clip_bounds(Bounds<float> bounds, std::optional<Bounds<float>>) const {
        Bounds<float> clip = bounds;
        // The open axis spans -1e9 to 1e9. A box at (10, 20) sized 100 by 40 that hides only
        // vertical overflow clips y to 20..60 and leaves x practically unbounded.
        if (style.layout.overflow.x == Overflow::Visible) {
            clip.origin.x = -1e9f;
            clip.size.width = 2e9f;
        }
        if (style.layout.overflow.y == Overflow::Visible) {
            clip.origin.y = -1e9f;
            clip.size.height = 2e9f;
        }
        return clip;
    }
};

// The constructor, moves and destructor are defined here because the owning pointer needs the
// complete node type, which exists only in this source.
Box::Box() : node_(std::make_unique<BoxNode>()) {}
Box::Box(Box&&) noexcept = default;
Box& Box::operator=(Box&&) noexcept = default;
Box::~Box() = default;

// Gives direct access to the node's base style, so changes through the reference take effect at
// once; it must not be used after the node is gone.
Style& Box::style() {
    return node_->style;
}
Box& Box::id(ElementId id) {
    node_->id = std::move(id);
    return *this;
}
// Empty elements are dropped, so a caller can pass an optional child without a check. The ones
// after it move up: of A, empty, B, the last gets index 1 in prepaint.
Box& Box::child(Element child) {
    if (child) node_->children.push_back(std::move(child));
    return *this;
}
Box& Box::hover(UniqueFunction<void(StylePatch&)> patch) {
    node_->with_handlers().hover_patches.push_back(std::move(patch));
    return *this;
}
// A box has one group name; a second call replaces the first.
Box& Box::group(std::string name) {
    node_->with_handlers().group = std::move(name);
    return *this;
}
// Patches for several groups can be added, and they do not give this box a hitbox.
Box& Box::group_hover(std::string name, UniqueFunction<void(StylePatch&)> patch) {
    node_->with_handlers().group_hover_patches.emplace_back(std::move(name), std::move(patch));
    return *this;
}
Box& Box::active(UniqueFunction<void(StylePatch&)> patch) {
    node_->with_handlers().active_patches.push_back(std::move(patch));
    return *this;
}
Box& Box::focus_visible(UniqueFunction<void(StylePatch&)> patch) {
    node_->with_handlers().focus_patches.push_back(std::move(patch));
    return *this;
}
Box& Box::on_mouse_down(MouseButton button, Listener<MouseDownEvent> fn) {
    node_->with_handlers().mouse_down.push_back({DispatchPhase::Bubble, button, std::move(fn)});
    return *this;
}
Box& Box::capture_mouse_down(MouseButton button, Listener<MouseDownEvent> fn) {
    node_->with_handlers().mouse_down.push_back({DispatchPhase::Capture, button, std::move(fn)});
    return *this;
}
Box& Box::on_mouse_up(MouseButton button, Listener<MouseUpEvent> fn) {
    node_->with_handlers().mouse_up.push_back({DispatchPhase::Bubble, button, std::move(fn)});
    return *this;
}
Box& Box::capture_mouse_up(MouseButton button, Listener<MouseUpEvent> fn) {
    node_->with_handlers().mouse_up.push_back({DispatchPhase::Capture, button, std::move(fn)});
    return *this;
}
Box& Box::on_mouse_down_outside(Listener<MouseDownEvent> fn) {
    node_->with_handlers().mouse_down_outside.push_back(std::move(fn));
    return *this;
}
Box& Box::on_window_mouse_up(MouseButton button, Listener<MouseUpEvent> fn) {
    node_->with_handlers().window_mouse_up.push_back({DispatchPhase::Bubble, button, std::move(fn)});
    return *this;
}
Box& Box::on_window_mouse_move(Listener<MouseMoveEvent> fn) {
    node_->with_handlers().window_mouse_move.push_back(std::move(fn));
    return *this;
}
Box& Box::on_mouse_move(Listener<MouseMoveEvent> fn) {
    node_->with_handlers().mouse_move.push_back(std::move(fn));
    return *this;
}
Box& Box::on_scroll_wheel(Listener<ScrollWheelEvent> fn) {
    node_->with_handlers().scroll_wheel.push_back(std::move(fn));
    return *this;
}
Box& Box::on_click(Listener<ClickEvent> fn) {
    node_->with_handlers().click.push_back(std::move(fn));
    return *this;
}
Box& Box::on_hover(HoverListener fn) {
    node_->with_handlers().hover_listeners.push_back(std::move(fn));
    return *this;
}
Box& Box::occlude() {
    node_->occludes = true;
    return *this;
}

// Both flags are needed, because the wheel flag has no effect without occlusion. It also stays set
// if occlude is called afterwards.
Box& Box::occlude_all_but_wheel() {
    node_->occludes = true;
    node_->passes_wheel = true;
    return *this;
}
Box& Box::on_key_down(Listener<KeyDownEvent> fn) {
    node_->with_handlers().key_down.push_back(std::move(fn));
    return *this;
}
Box& Box::capture_key_down(Listener<KeyDownEvent> fn) {
    node_->with_handlers().key_down_capture.push_back(std::move(fn));
    return *this;
}
Box& Box::on_key_up(Listener<KeyUpEvent> fn) {
    node_->with_handlers().key_up.push_back(std::move(fn));
    return *this;
}
Box& Box::capture_key_up(Listener<KeyUpEvent> fn) {
    node_->with_handlers().key_up_capture.push_back(std::move(fn));
    return *this;
}
Box& Box::on_modifiers_changed(Listener<ModifiersChangedEvent> fn) {
    node_->with_handlers().modifiers_changed.push_back(std::move(fn));
    return *this;
}
// Besides making focus possible, the handle gives the box a hitbox, a dispatch node and a place in
// the focus order. A second call replaces the first handle.
Box& Box::track_focus(const FocusHandle& handle) {
    node_->focus = handle;
    return *this;
}
// A context is enough to give the box a dispatch node, even if it listens for nothing.
Box& Box::key_context(std::string context) {
    node_->key_context = std::move(context);
    return *this;
}
Box& Box::on_any_action(std::type_index type, ActionListener fn) {
    node_->with_handlers().actions.emplace_back(type, std::move(fn));
    return *this;
}
Box& Box::on_any_drag(DragSourceFn fn) {
    node_->with_handlers().drag_sources.push_back(std::move(fn));
    return *this;
}
Box& Box::on_any_drag_move(std::type_index type, AnyDragMoveListener fn) {
    node_->with_handlers().drag_moves.emplace_back(type, std::move(fn));
    return *this;
}
Box& Box::on_any_drop(std::type_index type, AnyDropListener fn) {
    node_->with_handlers().drops.emplace_back(type, std::move(fn));
    return *this;
}
// The type is compared with the dragged payload's during paint, and the box gets a hitbox even if
// it accepts no drop.
Box& Box::drag_over_any(std::type_index type, UniqueFunction<void(StylePatch&)> patch) {
    node_->with_handlers().drag_over_patches.emplace_back(type, std::move(patch));
    return *this;
}
Box& Box::on_bounds(BoundsListener fn) {
    node_->with_handlers().bounds_listeners.push_back(std::move(fn));
    return *this;
}
Box& Box::role(Role role) {
    node_->role = role;
    return *this;
}
Box& Box::accessible_name(std::string name) {
    node_->accessible_name = std::move(name);
    return *this;
}
Box& Box::selected(bool selected) {
    node_->selected = selected;
    return *this;
}
// Hands the node over and leaves the box empty. This must be the last call, since the other
// builder methods use the node without checking for it.
std::unique_ptr<ElementNode> Box::into_node() {
    return std::move(node_);
}

// A bounds listener asks for no hitbox, so the probe reports its size without getting in the way
// of the pointer.
Box bounds_probe(BoundsListener fn) {
    Box probe;
    probe.cover_parent().on_bounds(std::move(fn));
    return probe;
}

// A leaf node that leaves prepaint and paint to callbacks; either may be empty, and then that pass
// does nothing.
class Canvas::Node final : public ElementNode {
public:
    Style style;
    PaintFn paint_fn;
    PrepaintFn prepaint_fn;

    LayoutId request_layout(LayoutCx& cx) override { return cx.engine().add(style.layout); }
    void prepaint(Bounds<float> bounds, PrepaintCx& cx) override {
        if (prepaint_fn) prepaint_fn(bounds, cx);
    }
    void paint(Bounds<float> bounds, PaintCx& cx) override {
        if (paint_fn) paint_fn(bounds, cx);
    }
};

// Leaves the prepaint callback empty, which the node checks for before calling.
Canvas::Canvas(PaintFn paint) : node_(std::make_unique<Node>()) {
    node_->paint_fn = std::move(paint);
}
Canvas::Canvas(PrepaintFn prepaint, PaintFn paint) : node_(std::make_unique<Node>()) {
    node_->paint_fn = std::move(paint);
    node_->prepaint_fn = std::move(prepaint);
}
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;
Style& Canvas::style() {
    return node_->style;
}
Canvas& Canvas::id(ElementId id) {
    node_->id = std::move(id);
    return *this;
}
std::unique_ptr<ElementNode> Canvas::into_node() {
    return std::move(node_);
}

// An element that can measure itself gives the engine its measuring callback; otherwise the style
// alone determines the layout. Either way it is added without children.
LayoutId CustomElement::request_layout(LayoutCx& cx) {
    if (auto m = measure()) return cx.engine().add_measured(style.layout, std::move(*m));
    return cx.engine().add(style.layout);
}

}  // namespace quillon::uikit
