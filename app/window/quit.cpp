/*
 * Decides whether a window may go while work is unfinished, and carries out the leaving once it
 * may. busy_work collects one window's lines, confirm_quit turns them into a yes or a dialog, and
 * both ways of closing pass through it before saving the session. The dialog's confirm does not
 * ask again: it stops the jobs first, then saves, then removes the window or quits the program.
 */
#include "app/window/quit.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/browse/tabs.h"
#include "app/desktop/desktop_record.h"
#include "app/files/jobs.h"
#include "app/window/geometry.h"
#include "app/window/modal.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/state.h"
#include "app/window/window_callbacks.h"

namespace quillon::app::window {
namespace {

// Every other main window's entity, as a handle the caller may read or update.
template <typename F>
void for_each_other_window(uikit::App& app, const uikit::Ctx<QuillonWindow>& cx, F&& fn) {
    for (const WindowRef& handle : main_windows(app)) {
        const auto root = uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(app);
        // The calling window is skipped because callers handle it themselves; otherwise its jobs
        // would be listed twice.
        if (root && root->id() != cx.entity_id()) fn(*root);
    }
}

}  // namespace

BusyWork busy_work(const QuillonWindow& window) {
    BusyWork work;
    const files::JobLists& lists = window.jobs->lists;
    for (const files::JobEntry& entry : lists.running) {
        // Skipped before the erase test, so an erase already stopping does not set `erasing`. With
        // two running jobs, one of them stopping, one waiting job and one busy terminal, the
        // result has three lines.
        if (entry.control.is_stopping()) continue;
        work.lines.push_back(entry.label);
        if (window.jobs->erase_jobs.contains(entry.id)) work.erasing = true;
    }
    for (const files::JobEntry& entry : lists.waiting)
        if (!entry.control.is_stopping()) work.lines.push_back(entry.label);
    std::vector<std::uint64_t> terminals;
    for (const auto& [tab, entry] : window.desktop->terminal_panel.terminals) terminals.push_back(tab);
    for (const BusyTerminal& busy : window::panes::busy_terminals(window, terminals))
        work.lines.push_back(settings::fill_placeholder(settings::copy_text(window.catalog, "terminal", "busy_in"),
                                                        "{folder}", busy.folder));
    return work;
}

bool confirm_quit(QuillonWindow& window, uikit::Ctx<QuillonWindow>& cx, Leaving leaving) {
    BusyWork work = busy_work(window);
    if (leaving == Leaving::quit) {
        for_each_other_window(cx.app(), cx, [&](const uikit::Handle<QuillonWindow>& other) {
            BusyWork theirs = busy_work(cx.app().read(other));
            work.lines.insert(work.lines.end(), std::make_move_iterator(theirs.lines.begin()),
                              std::make_move_iterator(theirs.lines.end()));
            work.erasing = work.erasing || theirs.erasing;
        });
    }
    // Testing the lines is enough: `erasing` is set only beside a line that was just added.
    if (work.lines.empty()) return true;
    *window.modal = QuitWhileBusy{std::move(work.lines), work.erasing, leaving == Leaving::close_window};
    window.redraw();
    cx.notify();
    return false;
}

void confirm_quit_while_busy(QuillonWindow& window, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx,
                             Leaving leaving) {
    window.modal->clear();
    files::stop_all_jobs(window);
    // The same choice the dialog was opened with must arrive here, since it decides whether other
    // windows' jobs are stopped.
    if (leaving == Leaving::close_window) {
        // The dialog listed this window's work only: the other windows keep theirs.
        save_session(window, platform_window);
        platform_window.remove();
        return;
    }
    // Quitting ends the other windows too: their workers are told to stop, not cut off.
    for_each_other_window(cx.app(), cx, [&](const uikit::Handle<QuillonWindow>& other) {
        cx.app().update(other, [](QuillonWindow& w, uikit::Ctx<QuillonWindow>& wcx) {
            files::stop_all_jobs(w);
            (void)w.take_jobs_changed();
            wcx.notify();
        });
    });
    // Only this window's session is saved on a quit, and before the quit is asked for.
    save_session(window, platform_window);
    window.redraw();
    cx.notify();
    cx.app().quit();
}

void close_window(QuillonWindow& window, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx) {
    if (!confirm_quit(window, cx)) return;
    save_session(window, platform_window);
    platform_window.remove();
}

// Unlike close_window it does not remove the window: the platform does that when the answer is
// true.
bool should_close_window(QuillonWindow& window, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx) {
    if (!confirm_quit(window, cx)) return false;
    save_session(window, platform_window);
    return true;
}

void register_should_close(uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx) {
    platform_window.on_should_close([weak = cx.weak_handle()](uikit::Window& window) {
        auto strong = weak.upgrade();
        // With the entity gone there is no work to ask about and no session to save.
        if (!strong) return true;
        bool may_close = true;
        // The update finishes before it returns, so the lambda may write the answer into a local
        // by reference.
        window.app().update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& wcx) {
            may_close = should_close_window(w, window, wcx);
            if (w.take_redraw()) wcx.notify();
        });
        return may_close;
    });
}

}  // namespace quillon::app::window
