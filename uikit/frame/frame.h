#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "uikit/base/element_id.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/entity/entity.h"
#include "uikit/frame/hitboxes.h"
#include "uikit/frame/renderer.h"
#include "uikit/input/input_handler.h"
#include "uikit/layout/layout.h"
#include "uikit/platform/decorations.h"
#include "uikit/scene/path.h"
#include "uikit/scene/scene.h"
#include "uikit/text/text_system.h"

// One frame of a window: the rendered element tree with its layout, the hitboxes and
// listeners that the next events are dispatched against, and the scene it painted.
namespace quillon::uikit {

struct Image;
enum class ObjectFit : std::uint8_t;

// An element with an id as the frame saw it: for tests, accessibility and the app's own
// look-ups of anchors.
struct FoundElement {
    explicit FoundElement(ElementId element_id) : id(std::move(element_id)) {}
    ElementId id;
    std::uint64_t global_id = 0;
    Bounds<float> bounds;  // logical px
    Role role = Role::None;
    std::string accessible_name;
    bool selected = false;  // a radio button's or list item's selected state
    std::optional<FocusId> focus;
    bool hovered = false;  // under the pointer when the frame was painted
    // The records painted for this element itself (not its children), in paint order.
    std::vector<scene::Quad> quads;
    std::vector<scene::Shadow> shadows;
    std::vector<scene::Path> paths;
};

namespace detail {

template <typename E>
struct PointerEntry {
    std::uint32_t hitbox;
    DispatchPhase phase;
    std::optional<MouseButton> button;
    uikit::Listener<E>* fn;
};

// A listener for every release or move of the window, wherever the pointer is.
template <typename E>
struct WindowPointerEntry {
    Bounds<float> bounds;  // the element's, handed to the listener
    std::optional<MouseButton> button;
    uikit::Listener<E>* fn;
};

struct HoverEntry {
    std::uint32_t hitbox;
    std::uint64_t global_id;
    HoverListener* fn;
};

struct ClickEntry {
    std::uint32_t hitbox;
    std::uint64_t global_id;
    std::vector<uikit::Listener<ClickEvent>*> fns;
};

// Elements that take part in key dispatch, each linked to its nearest such ancestor.
struct DispatchNode {
    std::int32_t parent = -1;
    std::optional<FocusId> focus;
    std::uint64_t global_id = 0;
    Bounds<float> bounds;
    std::vector<uikit::Listener<KeyDownEvent>*> key_down_capture, key_down;
    std::vector<uikit::Listener<KeyUpEvent>*> key_up_capture, key_up;
    std::vector<uikit::Listener<ModifiersChangedEvent>*> modifiers_changed;
    std::vector<uikit::Listener<ClickEvent>*> clicks;
    std::optional<std::string> context;
    std::vector<std::pair<std::type_index, ActionListener*>> actions;
};

struct DragSourceEntry {
    std::uint32_t hitbox;
    std::uint64_t global_id;
    Bounds<float> bounds;  // the element's, before any clipping
    DragSourceFn* fn;
};

struct DragMoveEntry {
    std::type_index type;
    Bounds<float> bounds;
    AnyDragMoveListener* fn;
};

struct DropEntry {
    std::uint32_t hitbox;
    std::type_index type;
    AnyDropListener* fn;
};

// A layer met in the tree, laid out, prepainted and painted after all regular content.
struct DeferredLayer {
    int priority = 0;
    Element* content = nullptr;
    std::uint64_t parent_id = 0;        // the layer element's global id
    std::int32_t dispatch_parent = -1;  // keys reach the content through the layer's ancestors
};

}  // namespace detail

class Frame {
public:
    // The first element with this id in tree order.
    const FoundElement* find(const ElementId& id) const;
    std::vector<const FoundElement*> find_all(const ElementId& id) const;
    const scene::Scene& scene() const { return scene_; }
    std::span<const Hitbox> hitboxes() const { return hitboxes_.all(); }
    // The hitboxes under `point`, topmost first, down to and including a blocking one
    // (for a wheel, one blocking all but the wheel lets it on).
    std::vector<std::uint32_t> hit_test(Point<float> point, bool wheel = false) const {
        return hitboxes_.hit_test(point, wheel);
    }
    // The cursor asked for by the topmost hitbox under `point` that asks for one.
    CursorStyle cursor_at(Point<float> point) const { return hitboxes_.cursor_at(point); }
    // The focus handles tracked in the frame, in tree order.
    std::span<const FocusId> focus_order() const { return focus_order_; }
    float scale_factor() const { return scale_; }
    // The window's move and button areas as painted.
    std::span<const ControlArea> control_areas() const { return control_areas_; }

    // The input handler the focused field registered while painting.
    struct RegisteredInput {
        FocusId focus;
        Bounds<float> bounds;
        std::shared_ptr<InputHandler> handler;
    };
    const std::optional<RegisteredInput>& input_handler() const { return input_handler_; }

private:
    friend class Window;
    friend class FocusHandle;
    friend class LayoutCx;
    friend class PrepaintCx;
    friend class PaintCx;
    friend class BoxNode;
    friend bool dispatch_action(Window& window, const AnyAction& action);

    void clear(Size<float> viewport, float scale);
    // The chain of dispatch nodes from the root to the node of `focus` (the root alone
    // when the handle is not in the frame).
    std::vector<std::int32_t> focus_path(std::optional<FocusId> focus) const;
    // The chain keys, modifier changes and actions travel: the focus path, or, when the
    // handle is not in the frame, the chain from the root to the outermost element with
    // key or action listeners.
    std::vector<std::int32_t> key_path(std::optional<FocusId> focus) const;

    float scale_ = 1;
    Size<float> viewport_;
    Element root_;
    std::vector<Element> detached_;  // trees laid out by custom elements
    LayoutEngine engine_;
    scene::Scene scene_;
    HitboxStore hitboxes_;
    std::deque<FoundElement> found_;
    std::unordered_map<std::uint64_t, std::size_t> found_by_global_;
    std::vector<detail::PointerEntry<MouseDownEvent>> mouse_down_;
    std::vector<detail::PointerEntry<MouseUpEvent>> mouse_up_;
    std::vector<detail::PointerEntry<MouseDownEvent>> mouse_down_outside_;
    std::vector<detail::PointerEntry<MouseMoveEvent>> mouse_move_;
    std::vector<detail::PointerEntry<ScrollWheelEvent>> scroll_wheel_;
    std::vector<detail::WindowPointerEntry<MouseUpEvent>> window_mouse_up_;
    std::vector<detail::WindowPointerEntry<MouseMoveEvent>> window_mouse_move_;
    std::vector<detail::HoverEntry> hover_;
    std::vector<detail::ClickEntry> clicks_;
    std::vector<detail::DragSourceEntry> drag_sources_;
    std::vector<detail::DragMoveEntry> drag_moves_;
    std::vector<detail::DropEntry> drops_;
    // The preview of the drag under way, drawn over everything; its hitboxes take no hits,
    // so that it never hides what lies under the pointer.
    Element drag_preview_;
    std::vector<std::uint32_t> styled_hover_hitboxes_;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> focusables_;  // hitbox, focus id
    std::vector<detail::DispatchNode> dispatch_;
    std::vector<FocusId> focus_order_;
    std::vector<ControlArea> control_areas_;
    std::optional<RegisteredInput> input_handler_;
    std::uint32_t trees_ = 0;
    // In the order they are stacked: by priority, then as met.
    std::vector<detail::DeferredLayer> layers_;
    // Glyphs met in prepaint that no frame has drawn yet.
    std::vector<RenderGlyphParams> glyphs_to_prepare_;
    std::vector<SvgTileKey> svgs_to_prepare_;
    // Set while the frame is built: the app's text system and the window's layout cache.
    TextSystem* text_system_ = nullptr;
    TextLayoutCache* text_cache_ = nullptr;
};

// Layout of the element tree.
class LayoutCx {
public:
    LayoutCx(Frame& frame, float rem) : frame_(&frame), rem_(rem), text_styles_{TextStyle{}} {}
    LayoutId request_layout(Element& element);
    LayoutEngine& engine() { return frame_->engine_; }
    float rem_size() const { return rem_; }

    // The text style inherited at this point of the tree.
    const TextStyle& text_style() const { return text_styles_.back(); }
    void push_text_style(const TextStyleRefinement& refinement) {
        text_styles_.push_back(refinement.apply(text_styles_.back(), rem_));
    }
    void pop_text_style() { text_styles_.pop_back(); }
    // None when no text system is installed.
    TextSystem* text_system() const { return frame_->text_system_; }
    TextLayoutCache* text_cache() const { return frame_->text_cache_; }

private:
    Frame* frame_;
    float rem_;
    std::vector<TextStyle> text_styles_;
};

struct ElementStates;

// Prepaint: bounds are known; hitboxes, listeners and bounds callbacks go in.
class PrepaintCx {
public:
    PrepaintCx(App& app, Window& window, Frame& frame, ElementStates& states, float rem)
        : app_(&app), window_(&window), frame_(&frame), states_(&states), rem_(rem) {}

    App& app() const { return *app_; }
    Window& window() const { return *window_; }

    // Prepaints a child of the element being prepainted; `index` tells siblings apart
    // when they have no id.
    void prepaint_child(Element& child, std::size_t index);
    // Lays out a tree of its own at `origin` within `available` (auto sizes take the
    // content) and prepaints it; the caller paints it with `PaintCx::paint`.
    void layout_and_prepaint(Element& tree, Point<float> origin, Size<float> available);
    // Lays out a tree of its own within `available` (auto sizes take the content) without
    // prepainting it, and answers its size: virtual lists measure rows this way.
    Size<float> measure(Element& tree, Size<float> available);
    // The size the frame's layout gave a child of the element being prepainted.
    Size<float> laid_out_size(const Element& child) const;
    // Prepaints a child the frame's layout has already sized as a tree of its own: placed
    // again with its top left corner at `origin`, as `layout_and_prepaint` would place it
    // within `available`, which spares laying it out twice more when that gave the same
    // size (a scrolled page only moves).
    void prepaint_moved(Element& child, Point<float> origin, Size<float> available);
    // A bubble-phase wheel listener on a hitbox the caller inserted; `fn` lives as long
    // as the frame (it belongs to an element of the tree).
    void on_scroll_wheel(HitboxId hitbox, Listener<ScrollWheelEvent>& fn);
    // The same for presses of `button` on the hitbox, and for presses of any button
    // anywhere but on it.
    void on_mouse_down(HitboxId hitbox, MouseButton button, Listener<MouseDownEvent>& fn);
    void on_mouse_down_outside(HitboxId hitbox, Listener<MouseDownEvent>& fn);
    // Window-wide, as `Box::on_window_mouse_move` and `on_window_mouse_up`: every move and
    // every release of `button` wherever the pointer is, outside the window too while a
    // button is held; the listener sees `bounds` as its element's.
    void on_window_mouse_move(Bounds<float> bounds, Listener<MouseMoveEvent>& fn);
    void on_window_mouse_up(Bounds<float> bounds, MouseButton button, Listener<MouseUpEvent>& fn);
    // Puts `content` on a layer above all regular content: it is laid out against the
    // window, prepainted and painted after the tree, lower priorities first and, within
    // one priority, in the order met.
    void defer_layer(Element& content, int priority);
    // Bounds of an element with this id prepainted earlier in this frame.
    std::optional<Bounds<float>> bounds_of(const ElementId& id) const;

    HitboxId insert_hitbox(Bounds<float> bounds, HitboxBehavior behavior = HitboxBehavior::Normal);
    void set_cursor(HitboxId hitbox, CursorStyle cursor);
    // Marks the hitbox as a window-control area: the title bar's drag area or a button.
    void set_window_control_area(HitboxId hitbox, WindowControlArea area);
    TextSystem* text_system() const { return frame_->text_system_; }
    TextLayoutCache* text_cache() const { return frame_->text_cache_; }
    // The content mask in effect (logical px).
    Bounds<float> content_mask() const { return masks_.empty() ? unbounded() : masks_.back(); }
    void push_content_mask(Bounds<float> mask);
    void pop_content_mask() { masks_.pop_back(); }
    // Whether any of `bounds` lies within the window and the content mask, as in paint.
    bool can_show(Bounds<float> bounds) const;
    // A glyph the paint pass will draw as `PaintCx::paint_glyph` with these arguments: one
    // not drawn before is handed to the text system with the frame's others, which may
    // rasterise them together before the paint pass asks for them one by one.
    void prepare_glyph(Point<float> origin, FontId font, GlyphId glyph, float font_size, bool is_emoji,
                       Rgba text_color);
    // An SVG asset the paint pass will draw as `PaintCx::paint_svg` over `bounds`: one the
    // atlas lacks is rasterised on the background executor while the frame goes on.
    void prepare_svg(Bounds<float> bounds, const std::string& path);
    std::uint64_t current_global_id() const { return ids_.empty() ? 0 : ids_.back(); }
    // The record of the element being prepainted, when it has an id.
    FoundElement* current_found() const { return found_; }

private:
    friend class BoxNode;
    friend class Window;
    static Bounds<float> unbounded() { return {{-1e9f, -1e9f}, {2e9f, 2e9f}}; }
    void prepaint_node(ElementNode& node, std::size_t index);
    // Prepaints the root of a tree laid out on its own, told apart from the window's children.
    void prepaint_tree(ElementNode& root);
    void prepaint_layers();

    App* app_;
    Window* window_;
    Frame* frame_;
    ElementStates* states_;
    float rem_;
    std::vector<std::uint64_t> ids_;
    std::vector<Bounds<float>> masks_;
    std::vector<std::int32_t> dispatch_parents_;
    FoundElement* found_ = nullptr;
};

// Paint: primitives go into the scene, in logical px here and device px there.
class PaintCx {
public:
    PaintCx(Window& window, Frame& frame, ElementStates& states, std::optional<Point<float>> mouse, bool focus_visible,
            std::optional<FocusId> focused)
        : window_(&window),
          frame_(&frame),
          states_(&states),
          mouse_(mouse),
          focus_visible_(focus_visible),
          focused_(focused) {}

    Window& window() const { return *window_; }
    float scale_factor() const { return frame_->scale_; }
    void paint(Element& element);
    // The deferred layers, in stacking order, above everything painted before.
    void paint_layers();

    struct QuadParams {
        Bounds<float> bounds;
        std::optional<Fill> background;
        Edges<float> border_widths;
        scene::BorderStyle border_style = scene::BorderStyle::Solid;
        Rgba border_color{0, 0, 0, 0};
        Corners<float> corner_radii;
    };
    void paint_quad(const QuadParams& quad);
    // `covered`: what the caller paints opaque right after, its corners rounded by up to
    // `covered_radius`, over which the shadow cannot show; the shadow is then drawn only
    // around it.
    void paint_shadow(Bounds<float> bounds, Corners<float> radii, const BoxShadow& shadow,
                      std::optional<Bounds<float>> covered = std::nullopt, float covered_radius = 0);
    void paint_path(const Triangles& triangles, const Fill& fill);
    void paint_underline(Bounds<float> bounds, Rgba color, float thickness, bool wavy);
    // One glyph with its origin on the baseline at `origin` (logical px); rasterised into
    // the window's atlas on first use.
    void paint_glyph(Point<float> origin, FontId font, GlyphId glyph, float font_size, bool is_emoji, Rgba color);
    // An SVG asset as a mask in `color` over `bounds`, turned by `rotation_rad` and scaled
    // about the centre; rasterised at the device size into the window's atlas on first use.
    void paint_svg(Bounds<float> bounds, const std::string& path, Rgba color, float rotation_rad = 0, float scale = 1);
    // An image in its own colours, fitted into `bounds` as `fit` says (uikit/element/image.h);
    // nothing until its background decode has finished.
    void paint_image(Bounds<float> bounds, const std::shared_ptr<const Image>& image, Corners<float> radii,
                     ObjectFit fit, bool grayscale = false);
    // The focused field's IME bridge for this frame; ignored unless `focus` has the focus.
    void register_input_handler(const FocusHandle& focus, Bounds<float> bounds, std::shared_ptr<InputHandler> handler);
    // Everything painted inside `fn` is clipped to `mask` (and the masks around it).
    template <typename F>
    void with_content_mask(Bounds<float> mask, F&& fn) {
        push_content_mask(mask);
        fn();
        pop_content_mask();
    }
    void push_content_mask(Bounds<float> mask);
    void pop_content_mask() { masks_.pop_back(); }
    // Whether anything painted within `bounds` could show: it meets the content mask and
    // the window. What could not is dropped by the scene anyway, so callers with much to
    // paint may skip it.
    bool can_show(Bounds<float> bounds) const;
    // Multiplies the alpha of everything painted inside.
    void push_opacity(float opacity) { opacity_.push_back(current_opacity() * opacity); }
    void pop_opacity() { opacity_.pop_back(); }
    // The text colour that what is painted inside inherits, where a look changed it while
    // painting (under the pointer, pressed, keyboard focus) or an element inside such a look
    // set its own: text and icons laid out in the inherited colour are drawn in this one.
    // None where no look changed the colour.
    std::optional<Rgba> text_color() const {
        return text_colors_.empty() ? std::nullopt : std::optional<Rgba>(text_colors_.back());
    }
    void push_text_color(Rgba color) { text_colors_.push_back(color); }
    void pop_text_color() { text_colors_.pop_back(); }
    bool is_hovered(HitboxId hitbox) const;
    bool is_focused(FocusId focus) const { return focused_ == focus; }
    bool focus_visible() const { return focus_visible_; }
    bool is_pressed(std::uint64_t global_id) const;
    // Whether the innermost enclosing hover group of this name is under the pointer.
    bool is_group_hovered(std::string_view name) const {
        for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
            if (it->first == name) return it->second;
        return false;
    }

private:
    friend class BoxNode;
    float current_opacity() const { return opacity_.empty() ? 1 : opacity_.back(); }
    scene::Bounds device(Bounds<float> b) const { return b.scale(frame_->scale_); }
    scene::Bounds device_mask() const;
    scene::Background background(const Fill& fill) const;
    Hsla color(Rgba c) const;
    FoundElement* found() const { return found_; }

    Window* window_;
    Frame* frame_;
    ElementStates* states_;
    std::optional<Point<float>> mouse_;
    bool focus_visible_;
    std::optional<FocusId> focused_;
    std::vector<Bounds<float>> masks_;
    std::vector<float> opacity_;
    std::vector<Rgba> text_colors_;
    FoundElement* found_ = nullptr;                     // the element being painted, when it has an id
    std::vector<std::pair<std::string, bool>> groups_;  // the hover groups around, innermost last
    mutable std::optional<std::vector<std::uint32_t>> hits_;
};

// Framework state per global element id, kept across frames while the id is rendered.
struct ElementState {
    bool hovered = false;
    bool pressed = false;
    std::uint64_t seen = 0;  // the last frame that rendered the id
};

struct ElementStates {
    std::unordered_map<std::uint64_t, ElementState> by_id;
    std::uint64_t generation = 1;
    ElementState& at(std::uint64_t id) {
        ElementState& state = by_id[id];
        if (!state.seen) state.seen = generation - 1;  // made for the frame on screen
        return state;
    }
    // Marks an id as rendered in the frame being built.
    void rendered(std::uint64_t id) {
        if (by_id.empty()) return;
        if (auto it = by_id.find(id); it != by_id.end()) it->second.seen = generation;
    }
    // Drops the state of every id the frame did not render, and starts the next frame.
    void retain_rendered();
};

}  // namespace quillon::uikit
