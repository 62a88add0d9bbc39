#pragma once

#include <cstdint>
#include <optional>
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

enum class WindowControlArea : std::uint8_t { Drag, Minimize, Maximize, Close };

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

// A press at `point`: a control button stays normal, the drag area moves the window, and
// the untiled edges of a resizable window resize it.
WindowHit hit_test_window(Point<float> point, Size<float> window_size, const WindowControls& controls);

}  // namespace quillon::uikit
