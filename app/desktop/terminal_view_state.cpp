/*
 * Creates a terminal's view and ties its redraws to the session's output. A coroutine on the
 * foreground executor waits on the wake channel and notifies the view once per message.
 */
#include "app/desktop/terminal_view_state.h"

#include <optional>
#include <utility>

namespace quillon::app::desktop {
namespace {

using Cx = TerminalView::Cx;

// Holds the view weakly while it waits, so the loop does not keep a closed terminal alive. It ends
// at the first wake after the view is gone, or when recv gives nothing.
uikit::Task<void> terminal_wake_loop(uikit::WeakHandle<TerminalView> weak, uikit::Receiver<TerminalWake> wakes,
                                     uikit::App& app) {
    // Each wake is a named value: GCC destroys temporaries of an awaited expression twice.
    while (const std::optional<TerminalWake> wake = co_await wakes.recv()) {
        const auto view = weak.upgrade();
        if (!view) co_return;
        app.update(*view, [](TerminalView&, Cx& cx) { cx.notify(); });
    }
}

}  // namespace

uikit::Handle<TerminalView> create_terminal_view(uikit::App& app,
                                                 std::shared_ptr<quillon::terminal::TerminalSession> session, bool dark,
                                                 uikit::Receiver<TerminalWake> wakes) {
    uikit::Handle<TerminalView> view = app.create<TerminalView>([&](Cx&) {
        TerminalView v;
        v.session = std::move(session);
        v.focus_handle = app.focus_handle();
        v.geometry.cell_width = kTerminalInitialCellWidth;
        v.dark = dark;
        return v;
    });
    // Detached because nobody awaits the loop; it ends by itself.
    terminal_wake_loop(view.downgrade(), std::move(wakes), app).start_on(app.foreground()).detach();
    return view;
}

void set_terminal_view_dark(TerminalView& view, bool dark, Cx& cx) {
    view.dark = dark;
    cx.notify();
}

}  // namespace quillon::app::desktop
