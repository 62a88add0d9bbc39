#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "uikit/base/geometry.h"

// Window decorations and the window's own move and resize areas: what the platform asks
// when the pointer is pressed on a window that draws its own frame.
namespace quillon::uikit {

enum class DecorationsRequest : std::uint8_t { Server, Client };

// A true side touches a screen edge or a tiled neighbour.
struct Tiling {
    bool top = false;
    bool left = false;
    bool right = false;
    bool bottom = false;
    bool is_tiled() const { return top || left || right || bottom; }
    friend bool operator==(const Tiling&, const Tiling&) = default;
};

// Server: the compositor draws the frame. Client: the window does, with this tiling.
struct Decorations {
    enum class Kind : std::uint8_t { Server, Client };
    Kind kind = Kind::Server;
    Tiling tiling;
    friend bool operator==(const Decorations&, const Decorations&) = default;
};

// Drag moves the window; NoDrag marks a control inside a drag area (a button, a field)
// that a press on never moves the window; the others are the frame's buttons.
enum class WindowControlArea : std::uint8_t { Drag, NoDrag, Minimize, Maximize, Close };

struct ControlArea {
    Bounds<float> bounds;  // logical px of the window
    WindowControlArea area = WindowControlArea::Drag;
};

enum class ResizeEdge : std::uint8_t { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft };

// What a press at a point of the window starts.
enum class WindowHit : std::uint8_t {
    Normal,
    Draggable,
    ResizeTop,
    ResizeTopRight,
    ResizeRight,
    ResizeBottomRight,
    ResizeBottom,
    ResizeBottomLeft,
    ResizeLeft,
    ResizeTopLeft,
};

// The last frame's view of the window's frame, kept by the platform for its hit test.
struct WindowControls {
    std::vector<ControlArea> areas;
    float client_inset = 0;  // the transparent margin a client-side frame draws its shadow in
    bool resizable = true;
    Tiling tiling;
};

// Client-side tiling as SDL lets us know it: every side when maximized or full screen.
Tiling client_tiling(bool maximized, bool fullscreen);

// What a window gets: on Wayland the window draws its own frame when it asks to; on X11
// the server draws it unless `client_on_x11` (a setting or environment override).
Decorations window_decorations(DecorationsRequest requested, bool wayland, bool maximized, bool fullscreen,
                               bool client_on_x11 = false);

// The resize edge under `point`: corner zones of 15 x 15 where the adjoining horizontal
// side is not tiled, 10 px zones along each side that is not tiled.
std::optional<ResizeEdge> resize_edge(Point<float> point, Size<float> window_size, Tiling tiling);

// Who moves the window from a press on a drag area. The window system, at its hit test,
// where only it can start a move (Wayland: SDL alone holds the press's input serial);
// the application, through `start_move` once the pointer has passed its threshold
// (X11), so that the press reaches it first.
enum class MoveStart : std::uint8_t { WindowSystem, Application };

// A press at `point`: a control stays normal, the drag area moves the window (when the
// window system starts moves), and the untiled edges of a resizable window resize it.
WindowHit hit_test_window(Point<float> point, Size<float> window_size, const WindowControls& controls,
                          MoveStart moves = MoveStart::WindowSystem);

// The control area under `point` as the last frame painted it: the topmost one.
std::optional<WindowControlArea> control_area_at(Point<float> point, std::span<const ControlArea> areas);

// Presses on drag areas that the window system takes for a move, so that the application
// never sees them: a press at most 500 ms and 6 px from the one before is the second of
// a double press, which the platform reports to the application with click count 2.
class DragAreaPresses {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Answers 2 for the second press of a double press, otherwise 1.
    int press(Point<float> at, TimePoint time);

private:
    struct Press {
        Point<float> at;
        TimePoint time;
    };
    std::optional<Press> previous_;
};

}  // namespace quillon::uikit
