#pragma once

#include <cstdint>
#include <memory>

#include "terminal/screen.h"
#include "uikit/app.h"
#include "uikit/exec/channel.h"

namespace quillon::terminal {
class TerminalSession;
}  // namespace quillon::terminal

// The view of one terminal session: the screen drawn as rows of words and background
// rectangles in "DejaVu Sans Mono", with the block cursor, and the keys, wheel and mouse
// selection it takes. It has its own colours for the dark and the light look.
namespace quillon::app::ui::terminal {

// One wake-up of a view: its session printed something.
struct TerminalWake {};

// The shaped words the view painted in its last frames, kept by their text and face.
struct TerminalWordCache;

// The cell width before the font was first measured: 60 % of the 12.5 px font.
inline constexpr float kTerminalInitialCellWidth = 12.5f * 0.6f;
inline constexpr float kTerminalFontSize = 12.5f;

struct TerminalView {
    using Cx = uikit::Ctx<TerminalView>;

    std::shared_ptr<quillon::terminal::TerminalSession> session;
    uikit::FocusHandle focus_handle;
    // Origin, size and grid as last fitted, the measured cell width and the selection drag.
    quillon::terminal::TerminalGeometry geometry;
    bool dark = false;
    std::shared_ptr<TerminalWordCache> words;

    // The view's element tree, drawn from a fresh snapshot of the screen.
    uikit::Element render(uikit::Window& window, Cx& cx);
};

// Makes the view of `session` and starts its wake loop, which draws it again for every
// message of `wakes` until the queue closes or the view is gone.
uikit::Handle<TerminalView> create_terminal_view(uikit::App& app,
                                                 std::shared_ptr<quillon::terminal::TerminalSession> session, bool dark,
                                                 uikit::Receiver<TerminalWake> wakes);

// The render: acknowledges the wake, measures the cell and builds the rows.
uikit::Element paint_terminal_grid(TerminalView& view, uikit::Window& window, TerminalView::Cx& cx);

// The look follows the window's whenever the panel is shown.
void set_terminal_view_dark(TerminalView& view, bool dark, TerminalView::Cx& cx);

// Whole lines a wheel event scrolls: lines as given, pixels at 17 a line, rounded half away
// from zero; positive shows older lines.
std::int32_t terminal_wheel_lines(const uikit::ScrollDelta& delta);

// Scrolls the view's screen by the wheel's lines and draws it again when it moved.
void on_terminal_scroll(TerminalView& view, const uikit::ScrollWheelEvent& event, TerminalView::Cx& cx);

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
