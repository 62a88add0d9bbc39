#pragma once

#include <memory>

#include "terminal/screen.h"
#include "uikit/app.h"
#include "uikit/exec/channel.h"

namespace quillon::terminal {
class TerminalSession;
}  // namespace quillon::terminal

namespace quillon::app::ui::terminal {
struct TerminalWordCache;
}  // namespace quillon::app::ui::terminal

// The view of one terminal session as the panel keeps it: the session, the keyboard focus,
// the grid as last fitted and the look, and the wake loop that has it drawn again after
// output. app/ui/terminal/terminal_view.h draws it and takes its input.
namespace quillon::app::desktop {

// One wake-up of a view: its session printed something.
struct TerminalWake {};

// The cell width before the font was first measured: 60 % of the 12.5 px font.
inline constexpr float kTerminalInitialCellWidth = 12.5f * 0.6f;

struct TerminalView {
    using Cx = uikit::Ctx<TerminalView>;

    std::shared_ptr<quillon::terminal::TerminalSession> session;
    uikit::FocusHandle focus_handle;
    // Origin, size and grid as last fitted, the measured cell width and the selection drag.
    quillon::terminal::TerminalGeometry geometry;
    bool dark = false;
    std::shared_ptr<ui::terminal::TerminalWordCache> words;
};

// Makes the view of `session` and starts its wake loop, which draws it again for every
// message of `wakes` until the queue closes or the view is gone.
uikit::Handle<TerminalView> create_terminal_view(uikit::App& app,
                                                 std::shared_ptr<quillon::terminal::TerminalSession> session, bool dark,
                                                 uikit::Receiver<TerminalWake> wakes);

// The look follows the window's whenever the panel is shown.
void set_terminal_view_dark(TerminalView& view, bool dark, TerminalView::Cx& cx);

}  // namespace quillon::app::desktop
