#pragma once

#include <cstdint>
#include <optional>

#include "uikit/base/geometry.h"
#include "uikit/input/events.h"

namespace quillon::uikit {
class EventCx;
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The bodies of the main window's small listeners: closing and quitting, the pointer's
// back and forward buttons, the mark an items drag leaves at the window's edge, and the
// wheel point that keeps hover off after a wheel scroll.
namespace quillon::app::ui::window {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// Close (Ctrl+W, the menu): closes the active tab; the window's last tab closes the window
// instead, through the quit gate and the session save.
void on_close_window(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);
// Quit: through the quit gate, then the session is saved and the program asked to quit.
void on_quit(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// The release of the pointer's back or forward button over the window: a text input that
// should hold the keyboard gets it back and nothing navigates; with a popup menu open
// nothing happens and the event goes on; otherwise the tab goes back or forward and the
// event ends here.
enum class HistoryButton : std::uint8_t { back, forward };
void history_button_released(app::window::QuillonWindow& w, HistoryButton button, uikit::EventCx& event,
                             uikit::Window& window, WindowCx& cx);

// The point 1 px outside the window beyond the edge the pointer is within 2 px of (left,
// right, top, bottom: the nearest, the earlier on a tie); none away from every edge.
std::optional<uikit::Point<float>> point_beyond_edge(uikit::Point<float> pointer, uikit::Size<float> viewport);
// An items drag moved to `pointer`: at the window's edge, unless marked already, the
// mark is set and the next frame hands the window a pointer move just outside it, with
// the keys held then.
void items_drag_moved(app::window::QuillonWindow& w, uikit::Point<float> pointer, uikit::Window& window);
// The pointer came over the main area (the sidebar and the panes): the edge mark goes.
void main_area_hover(app::window::QuillonWindow& w, bool hovered);

// Whether a pointer at `pointer` is still close enough to where the wheel last scrolled:
// less than 2 px away in x and in y.
bool keeps_wheel_point(uikit::Point<float> wheel_point, uikit::Point<float> pointer);
// The pointer moved over the list of tab `tab_id` (another tab's through its stored
// state): its wheel point goes once the pointer is 2 px or more away from it.
void reset_wheel_point(app::window::QuillonWindow& w, std::uint64_t tab_id, uikit::Point<float> pointer, WindowCx& cx);

}  // namespace quillon::app::ui::window
