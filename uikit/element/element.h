#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "uikit/base/element_id.h"
#include "uikit/base/geometry.h"
#include "uikit/base/unique_function.h"
#include "uikit/element/style.h"
#include "uikit/input/action.h"
#include "uikit/input/drag.h"
#include "uikit/input/events.h"
#include "uikit/input/focus.h"
#include "uikit/layout/layout.h"

// The element tree a view renders each frame. Elements are built with chained builder
// calls, laid out, prepainted (hitboxes, listeners, bounds callbacks) and painted into the
// scene; then they live until the next frame as the targets of that frame's events.
namespace quillon::uikit {

class App;
class Window;
class LayoutCx;
class PrepaintCx;
class PaintCx;

// What a listener may do with the event it handles.
class EventCx {
public:
    EventCx(App& app, Window& window, DispatchPhase phase) : app_(&app), window_(&window), phase_(phase) {}
    App& app() const { return *app_; }
    Window& window() const { return *window_; }
    DispatchPhase phase() const { return phase_; }
    // Ends the event here: no listener after this one sees it.
    void stop_propagation() { propagating_ = false; }
    bool propagating() const { return propagating_; }
    // The bounds of the element whose listener runs, in logical px of the window.
    Bounds<float> bounds() const { return bounds_; }

private:
    friend class Window;
    friend bool dispatch_action(Window& window, const AnyAction& action);
    App* app_;
    Window* window_;
    DispatchPhase phase_;
    bool propagating_ = true;
    Bounds<float> bounds_;
};

template <typename E>
using Listener = UniqueFunction<void(const E&, EventCx&)>;
using HoverListener = UniqueFunction<void(bool hovered, EventCx&)>;
using BoundsListener = UniqueFunction<void(Bounds<float> bounds, App& app)>;
using ActionListener = UniqueFunction<void(const AnyAction& action, EventCx&)>;
// Drag and drop without the payload's type: the typed builders of `Box` wrap these.
// `move` numbers the window's drag moves: every listener of one move gets the same number.
using AnyDragMoveListener =
    UniqueFunction<void(const AnyDrag& drag, Point<float> position, Modifiers, std::uint64_t move, EventCx&)>;
using AnyDropListener = UniqueFunction<void(const AnyDrag& drag, Modifiers, EventCx&)>;

// Accessibility roles kept in the tree for lookup.
enum class Role : std::uint8_t {
    None,
    Application,
    Window,
    Dialog,
    Button,
    CheckBox,
    Group,
    List,
    ListItem,
    Menu,
    MenuItem,
    Tab,
    TextInput,
    Text,
    Image,
    RadioGroup,
    RadioButton,
    Link,
};

// The element protocol. Custom elements derive from it; every element of a tree is one.
class ElementNode {
public:
    virtual ~ElementNode() = default;
    // Adds this element's layout node (children first) and answers it.
    virtual LayoutId request_layout(LayoutCx& cx) = 0;
    // Inserts hitboxes and listeners, runs bounds callbacks, prepaints children.
    virtual void prepaint(Bounds<float> bounds, PrepaintCx& cx) = 0;
    virtual void paint(Bounds<float> bounds, PaintCx& cx) = 0;

    std::optional<ElementId> id;
    // Filled in by the frame.
    LayoutId layout_id = 0;
    std::uint64_t global_id = 0;
};

// Anything a builder makes: a node of the tree. Builders are taken over when they become
// an element.
class Element {
public:
    Element() = default;
    explicit Element(std::unique_ptr<ElementNode> node) : node_(std::move(node)) {}
    template <typename B>
    requires requires(B& b) {
        { b.into_node() } -> std::convertible_to<std::unique_ptr<ElementNode>>;
    }
    Element(B&& builder) : node_(builder.into_node()) {}

    ElementNode* node() const { return node_.get(); }
    explicit operator bool() const { return node_ != nullptr; }

private:
    std::unique_ptr<ElementNode> node_;
};

// What follows the pointer while a drag lasts: drawn every frame of the drag by `render`,
// its origin placed where the dragged element's would be had it moved with the pointer.
// Made once, when the drag starts; without `render` nothing is drawn. `drag_preview`
// (uikit/input/drag_preview.h) makes one from a view entity.
struct DragPreview {
    std::function<Element(Window&)> render;
};

// A drag source's answer when its drag starts: the payload and its preview.
struct DragStarted {
    AnyDrag drag;
    DragPreview preview;
};
using DragSourceFn = UniqueFunction<DragStarted(const DragStartEvent&, EventCx&)>;

class BoxNode;

// A styled flex container with children, listeners and refinements.
class Box : public StyleMethods<Box> {
public:
    Box();
    Box(Box&&) noexcept;
    Box& operator=(Box&&) noexcept;
    ~Box();

    Style& style();
    Box& id(ElementId id);
    Box& child(Element child);
    template <typename Range>
    Box& children(Range&& range) {
        for (auto&& c : range) child(Element(std::move(c)));
        return *this;
    }

    // Refinements, applied over the style when painting.
    Box& hover(UniqueFunction<void(StylePatch&)> patch);
    Box& active(UniqueFunction<void(StylePatch&)> patch);
    Box& focus_visible(UniqueFunction<void(StylePatch&)> patch);
    // Makes the box a hover group: elements inside it that ask for `group_hover` with the
    // same name take their refinement while the pointer is over this box.
    Box& group(std::string name);
    // A refinement applied while the pointer is over the innermost enclosing group of
    // this name (the box itself need not be hovered).
    Box& group_hover(std::string name, UniqueFunction<void(StylePatch&)> patch);

    // Pointer listeners run for hits on this element's hitbox: capture from the root
    // down, then bubble from the target up.
    Box& on_mouse_down(MouseButton button, Listener<MouseDownEvent> fn);
    Box& capture_mouse_down(MouseButton button, Listener<MouseDownEvent> fn);
    Box& on_mouse_up(MouseButton button, Listener<MouseUpEvent> fn);
    Box& capture_mouse_up(MouseButton button, Listener<MouseUpEvent> fn);
    // Any button pressed anywhere but on this element.
    Box& on_mouse_down_outside(Listener<MouseDownEvent> fn);
    Box& on_mouse_move(Listener<MouseMoveEvent> fn);
    // Window-wide: every release of the button and every move of the pointer in the
    // window, wherever the pointer is, outside the window too while a button is held
    // (a drag that ends past the window's edge). They run after the listeners of what lies
    // under the pointer, even when one of those stopped the event, outer elements first;
    // the bounds are this element's.
    Box& on_window_mouse_up(MouseButton button, Listener<MouseUpEvent> fn);
    Box& on_window_mouse_move(Listener<MouseMoveEvent> fn);
    Box& on_scroll_wheel(Listener<ScrollWheelEvent> fn);
    Box& on_click(Listener<ClickEvent> fn);
    // Enter and leave of the hitbox, with occlusion respected; once per crossing.
    Box& on_hover(HoverListener fn);
    // A hitbox that keeps hover, clicks and wheel from everything behind it.
    Box& occlude();
    // The same but for the wheel: presses, releases, moves, clicks and hover end here,
    // wheel turns reach what lies behind (a touchpad's scrolling under a dimmed backdrop).
    Box& occlude_all_but_wheel();

    // Keys travel the focus path: capture from the root down, then bubble up.
    Box& on_key_down(Listener<KeyDownEvent> fn);
    Box& capture_key_down(Listener<KeyDownEvent> fn);
    Box& on_key_up(Listener<KeyUpEvent> fn);
    Box& capture_key_up(Listener<KeyUpEvent> fn);
    // A modifier key went down or up: along the focus path as a key's bubble phase; the
    // window redraws after it.
    Box& on_modifiers_changed(Listener<ModifiersChangedEvent> fn);
    // Makes the box focusable: Tab reaches it, a click focuses it.
    Box& track_focus(const FocusHandle& handle);

    // Names a key context ("Workspace", "Terminal"): bindings of that context match while
    // the focus is inside this box.
    Box& key_context(std::string context);
    // Handles actions of type A sent along a focus path through this box.
    template <ActionType A>
    Box& on_action(UniqueFunction<void(const A&, EventCx&)> fn) {
        return on_any_action(typeid(A),
                             [fn = std::move(fn)](const AnyAction& a, EventCx& cx) mutable { fn(*a.get<A>(), cx); });
    }
    Box& on_any_action(std::type_index type, ActionListener fn);

    // Drag and drop. Pressing the box with the left button and moving the pointer past
    // `drag_threshold` starts a drag of a T: `make_payload(const DragStartEvent&, EventCx&)`
    // gives the payload, then `make_preview(const T&, const DragStartEvent&, EventCx&)`
    // its preview, once. The press then makes no click. The innermost drag source under
    // the press starts the drag, unless a listener above it stopped the press.
    template <typename T, typename MakePayload, typename MakePreview>
    Box& on_drag(MakePayload make_payload, MakePreview make_preview) {
        return on_any_drag([make_payload = std::move(make_payload), make_preview = std::move(make_preview)](
                               const DragStartEvent& event, EventCx& cx) mutable {
            auto payload = std::make_shared<const T>(make_payload(event, cx));
            DragPreview preview = make_preview(*payload, event, cx);
            return DragStarted{AnyDrag{typeid(T), std::move(payload)}, std::move(preview)};
        });
    }
    // The same with nothing following the pointer.
    template <typename T, typename MakePayload>
    Box& on_drag(MakePayload make_payload) {
        return on_drag<T>(std::move(make_payload),
                          [](const T&, const DragStartEvent&, EventCx&) { return DragPreview{}; });
    }
    Box& on_any_drag(DragSourceFn fn);
    // Runs on every pointer move of a drag of a T, wherever the pointer is; listeners of
    // outer elements run before those of the elements inside them.
    template <typename T>
    Box& on_drag_move(UniqueFunction<void(const DragMoveEvent<T>&, EventCx&)> fn) {
        return on_any_drag_move(typeid(T),
                                [fn = std::move(fn)](const AnyDrag& drag, Point<float> position, Modifiers modifiers,
                                                     std::uint64_t move, EventCx& cx) mutable {
                                    fn(DragMoveEvent<T>{position, cx.bounds(), modifiers, drag.get<T>(), move}, cx);
                                });
    }
    Box& on_any_drag_move(std::type_index type, AnyDragMoveListener fn);
    // Runs when a T is dropped on the box with the modifiers held at that moment. A drop
    // goes to the innermost element under the pointer that takes its type, and no further.
    // Files from other programs arrive as `ExternalPaths`.
    template <typename T>
    Box& on_drop(UniqueFunction<void(const T&, Modifiers, EventCx&)> fn) {
        return on_any_drop(typeid(T), [fn = std::move(fn)](const AnyDrag& drag, Modifiers modifiers,
                                                           EventCx& cx) mutable { fn(*drag.get<T>(), modifiers, cx); });
    }
    Box& on_any_drop(std::type_index type, AnyDropListener fn);
    // A refinement applied while a drag of a T is over the box.
    template <typename T>
    Box& drag_over(UniqueFunction<void(StylePatch&)> patch) {
        return drag_over_any(typeid(T), std::move(patch));
    }
    Box& drag_over_any(std::type_index type, UniqueFunction<void(StylePatch&)> patch);

    // Runs after layout each frame with the box's bounds.
    Box& on_bounds(BoundsListener fn);
    Box& role(Role role);
    Box& accessible_name(std::string name);
    // The selected state a radio button or list item reports to assistive technology.
    Box& selected(bool selected);

    std::unique_ptr<ElementNode> into_node();

private:
    std::unique_ptr<BoxNode> node_;
};

// An invisible element covering its parent that reports the parent's bounds each frame.
Box bounds_probe(BoundsListener fn);

// A paint-only element: `prepaint` runs with the bounds first (it may insert hitboxes),
// `paint` then draws with the primitives of `PaintCx`. (Callables taking references to
// the frame's contexts are built where those types are complete.)
class Canvas : public StyleMethods<Canvas> {
public:
    using PrepaintFn = UniqueFunction<void(Bounds<float>, PrepaintCx&)>;
    using PaintFn = UniqueFunction<void(Bounds<float>, PaintCx&)>;

    explicit Canvas(PaintFn paint);
    Canvas(PrepaintFn prepaint, PaintFn paint);
    Canvas(Canvas&&) noexcept;
    ~Canvas();
    Style& style();
    Canvas& id(ElementId id);
    std::unique_ptr<ElementNode> into_node();

private:
    class Node;
    std::unique_ptr<Node> node_;
};

// Base of hand-written elements: a styled leaf whose prepaint and paint are the subclass's.
// Its layout node comes from `style`, sized by `measure` when the subclass gives one.
class CustomElement : public ElementNode {
public:
    Style style;
    LayoutId request_layout(LayoutCx& cx) override;

protected:
    // Content size for a leaf; none: the style alone sizes the element.
    virtual std::optional<MeasureFn> measure() { return std::nullopt; }
};

}  // namespace quillon::uikit
