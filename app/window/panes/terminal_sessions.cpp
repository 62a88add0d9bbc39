#include "app/window/panes/terminal_sessions.h"

#include "app/desktop/desktop_record.h"
#include "app/window/state.h"
#include "uikit/app.h"

namespace quillon::app::window::panes {

void close_terminal_sessions(QuillonWindow& w, const std::vector<std::uint64_t>& ids, uikit::Window& window,
                             uikit::Ctx<QuillonWindow>& cx) {
    for (const std::uint64_t id : ids) {
        w.desktop->terminal_panel.open.erase(id);
        // Dropping the last handle on a session hangs up its shell.
        w.desktop->terminal_panel.terminals.erase(id);
    }
    window.focus(w.focus);
    w.redraw();
    cx.notify();
}

}  // namespace quillon::app::window::panes
