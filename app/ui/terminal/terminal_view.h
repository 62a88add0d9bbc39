#pragma once

#include <cstdint>

#include "app/desktop/terminal_view_state.h"
#include "terminal/screen.h"
#include "uikit/app.h"

// The view of one terminal session: the screen drawn as rows of words and background
// rectangles in "DejaVu Sans Mono", with the block cursor, and the keys, wheel and mouse
// selection it takes. It has its own colours for the dark and the light look.
namespace quillon::app::ui::terminal {

// The shaped words the view painted in its last frames, kept by their text and face.
struct TerminalWordCache;

// The size of the terminal's font, in px.
inline constexpr float kTerminalFontSize = 12.5f;

// The render: acknowledges the wake, measures the cell and builds the rows.
uikit::Element paint_terminal_grid(desktop::TerminalView& view, uikit::Window& window, desktop::TerminalView::Cx& cx);

// Whole lines a wheel event scrolls: lines as given, pixels at 17 a line, rounded half away
// from zero; positive shows older lines.
std::int32_t terminal_wheel_lines(const uikit::ScrollDelta& delta);

// Scrolls the view's screen by the wheel's lines and draws it again when it moved.
void on_terminal_scroll(desktop::TerminalView& view, const uikit::ScrollWheelEvent& event,
                        desktop::TerminalView::Cx& cx);

// A colour of the screen as the look draws it; default kinds take the look's text colour
// or background.
uikit::Rgba terminal_color(quillon::terminal::TermColor color, bool dark);

// The look's fixed colours.
struct TerminalLookColors {
    uikit::Rgba background;
    uikit::Rgba foreground;
    uikit::Rgba selection;
    uikit::Rgba cursor;
};
TerminalLookColors terminal_look(bool dark);

}  // namespace quillon::app::ui::terminal
