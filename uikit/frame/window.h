#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "uikit/base/geometry.h"
#include "uikit/base/unique_function.h"
#include "uikit/element/element.h"
#include "uikit/entity/entity.h"
#include "uikit/frame/renderer.h"
#include "uikit/input/action.h"
#include "uikit/input/drag.h"
#include "uikit/input/events.h"
#include "uikit/input/focus.h"
#include "uikit/input/input_handler.h"
#include "uikit/platform/decorations.h"
#include "uikit/platform/platform.h"

namespace quillon::uikit {

class App;
class Frame;
struct WindowState;

// One open window: its platform window, its root entity, and the frames drawn from it.
class Window {
public:
    Window(App& app, WindowId id);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    App& app() const { return *app_; }
    WindowId id() const { return id_; }
    Size<float> viewport_size() const;
    float scale_factor() const;
    float rem_size() const { return 16; }
    const AnyHandle& root() const { return root_; }

    // Whether the window needs a new frame.
    bool is_dirty() const { return dirty_; }
    // Asks for a frame: at once, or, asked by the frame being drawn (a running animation),
    // one frame interval after that frame began (see `paced_until`).
    void request_frame();
    // While the next frame was asked for only by the frame before (an animation's next
    // step), when it is due: frames the display cannot show are not drawn. None when it is
    // due at once.
    std::optional<TimePoint> paced_until() const { return dirty_ ? paced_until_ : std::nullopt; }
    // Runs `fn` once, before the next frame is rendered and laid out; asks for that frame.
    void on_next_frame(UniqueFunction<void(Window&)> fn) {
        next_frame_.push_back(std::move(fn));
        request_frame();
    }
    // Called once a frame has been drawn from the current state.
    void clear_dirty() { dirty_ = false; }
    // Records that the last frame read this entity, so that its notify redraws the window.
    void note_rendered(EntityId entity) { rendered_.insert(entity); }
    bool depends_on(EntityId entity) const { return rendered_.contains(entity); }

    // Window frame: the transparent margin a client-side frame keeps (10 or 0), set by the
    // app's frame element each time it is built; and what the window was opened with.
    void set_client_inset(float inset) { client_inset_ = inset; }
    float client_inset() const { return client_inset_; }
    bool is_resizable() const { return resizable_; }
    Decorations decorations() const;
    bool is_maximized() const;
    // The content area's place on the desktop (logical px) with the window's state.
    WindowBounds bounds() const;
    void set_title(const std::string& title);
    void minimize();
    void zoom();
    // Hands the left press held now to the window manager, which moves the window with the
    // pointer; the application calls it once the pointer has moved past its threshold.
    // Refused (false) without a left press, or when the press did not land on a drag area
    // of the last frame (a control inside one, say); the press then stays the window's.
    // After a move starts, the press is over for the elements: no click follows.
    bool start_move();
    // Who starts moves from the drag areas. With the window system, a press there moves
    // the window at once and never reaches the elements, but the second press of a
    // double press does, with click count 2.
    MoveStart move_start() const;

    bool is_active() const;
    std::vector<Display> displays() const;

    // Callbacks for the life of the window. `on_should_close` answers whether the window
    // manager's close goes ahead; bounds observers run after each move or resize.
    void on_should_close(UniqueFunction<bool(Window&)> fn) { should_close_.push_back(std::move(fn)); }
    void observe_bounds(UniqueFunction<void(Window&)> fn) { bounds_observers_.push_back(std::move(fn)); }
    void observe_activation(UniqueFunction<void(Window&, bool active)> fn) {
        activation_observers_.push_back(std::move(fn));
    }
    void observe_visibility(UniqueFunction<void(Window&, bool hidden)> fn) {
        visibility_observers_.push_back(std::move(fn));
    }

    // Closes the window once the current event or task step is over.
    void remove() { removing_ = true; }
    bool is_removing() const { return removing_; }

    // Frames. A window whose root is a view (it has `Element render(Window&, Ctx<T>&)`)
    // draws: render, layout, prepaint, paint, then the renderer.
    bool has_view() const { return static_cast<bool>(render_); }
    // Draws a frame now; answers whether the renderer presented it.
    bool draw();
    // The last frame drawn: the one events are dispatched against.
    const Frame& frame() const;
    WindowRenderer& renderer() const { return *renderer_; }

    // Hands a platform event to the elements of the last frame.
    void dispatch(const InputEvent& event);
    // The input handler of the focused field, as the last frame registered it.
    InputHandler* focused_input_handler() const;
    // Where the IME shows its candidates: the focused field's selection; none when no
    // field takes text.
    std::optional<Bounds<float>> text_input_rect() const;
    Point<float> mouse_position() const;
    Modifiers modifiers() const;
    // What the pointer should look like where it is, from the last frame's hitboxes; the
    // platform applies it after each event.
    CursorStyle cursor_style() const;
    // The payload type of the drag under way, from its start past the threshold until the
    // release that ends it has been handled; none otherwise.
    std::optional<std::type_index> active_drag() const;
    // The drag under way with its payload; none without one.
    const AnyDrag* dragged() const;

    // Focus.
    void focus(const FocusHandle& handle);
    void blur();
    std::optional<FocusId> focused() const;
    // The focus came from the keyboard (Tab), so focused elements show their focus look.
    bool is_focus_visible() const;
    // The id of the element tracking the focused handle in the last frame.
    std::optional<ElementId> focused_element() const;
    // Runs when focus moves into the handle's element or inside it, once per change.
    [[nodiscard]] Subscription on_focus_in(const FocusHandle& handle, UniqueFunction<void(Window&)> fn);
    // Runs when the handle loses the focus, once per change.
    [[nodiscard]] Subscription on_blur(const FocusHandle& handle, UniqueFunction<void(Window&)> fn);
    // Fires focus listeners for the changes since the last call.
    void flush_focus_events();

    // Whether framework state (hover, pressed) is kept for this element.
    bool has_element_state(std::uint64_t global_id) const;
    // Counts the frames drawn; while rendering, the number of the frame being built.
    std::uint64_t frame_number() const;

    // How long after its last frame a window is at rest: it then lets go of what only the
    // building of frames uses (the frame before the last, the room its buffers grew to for
    // larger frames than the last), which the next frame builds again.
    static constexpr Duration rest_after = std::chrono::seconds(2);
    // When the window comes to rest, while it has a frame drawn since it last did.
    std::optional<TimePoint> rest_at() const { return rest_at_; }

private:
    friend class App;
    friend class FocusHandle;
    friend bool dispatch_action(Window& window, const AnyAction& action);

    // Tells the hover listeners of the frame just drawn where a resting pointer is.
    void resync_hover();
    // See `rest_after`.
    void rest();

    App* app_;
    WindowId id_;
    AnyHandle root_;
    std::set<EntityId> rendered_;
    bool dirty_ = true;
    bool hidden_ = false;  // minimized or hidden: frames it asks for wait until it shows
    bool removing_ = false;
    std::optional<TimePoint> rest_at_;
    std::optional<TimePoint> paced_until_;
    bool drawing_ = false;  // within draw(): what asks for a frame is this frame
    std::function<Element(Window&)> render_;
    std::unique_ptr<WindowRenderer> renderer_;
    std::unique_ptr<WindowState> state_;
    float client_inset_ = 0;
    bool resizable_ = true;
    std::vector<UniqueFunction<bool(Window&)>> should_close_;
    std::vector<UniqueFunction<void(Window&)>> bounds_observers_;
    std::vector<UniqueFunction<void(Window&, bool)>> activation_observers_;
    std::vector<UniqueFunction<void(Window&, bool)>> visibility_observers_;
    std::vector<UniqueFunction<void(Window&)>> next_frame_;
};

}  // namespace quillon::uikit
