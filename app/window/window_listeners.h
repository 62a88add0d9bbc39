#pragma once

#include <cstdint>
#include <optional>

#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"

// The bodies of the main window's small listeners: closing and quitting, the pointer's
// back and forward buttons, and the mark an items drag leaves at the window's edge.
namespace quillon::app::window {

// Close (Ctrl+W, the menu): closes the active tab; the window's last tab closes the window
// instead, through the quit gate and the session save.
void on_close_window(window::QuillonWindow& w, uikit::Window& window, uikit::Ctx<window::QuillonWindow>& cx);
// Quit: through the quit gate, then the session is saved and the program asked to quit.
void on_quit(window::QuillonWindow& w, uikit::Window& window, uikit::Ctx<window::QuillonWindow>& cx);

// The release of the pointer's back or forward button over the window: a text input that
// should hold the keyboard gets it back and nothing navigates; with a popup menu open
// nothing happens and the event goes on; otherwise the tab goes back or forward and the
// event ends here.
enum class HistoryButton : std::uint8_t { back, forward };
void history_button_released(window::QuillonWindow& w, HistoryButton button, uikit::EventCx& event,
                             uikit::Window& window, uikit::Ctx<window::QuillonWindow>& cx);

// The point 1 px outside the window beyond the edge the pointer is within 2 px of (left,
// right, top, bottom: the nearest, the earlier on a tie); none away from every edge.
std::optional<uikit::Point<float>> point_beyond_edge(uikit::Point<float> pointer, uikit::Size<float> viewport);
// An items drag moved to `pointer`: at the window's edge, unless marked already, the
// mark is set and the next frame hands the window a pointer move just outside it, with
// the keys held then.
void items_drag_moved(window::QuillonWindow& w, uikit::Point<float> pointer, uikit::Window& window);
// The pointer came over the main area (the sidebar and the panes): the edge mark goes.
void main_area_hover(window::QuillonWindow& w, bool hovered);

}  // namespace quillon::app::window
