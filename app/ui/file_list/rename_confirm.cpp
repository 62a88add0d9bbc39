/*
 * Commits a pending rename on a press outside its field: the listener reaches the window through a
 * weak handle, enters the given tab and commits there.
 */
#include "app/ui/file_list/rename_confirm.h"

#include "app/files/rename.h"
#include "app/window/state.h"
#include "uikit/app.h"

namespace quillon::app::ui::file_list {

uikit::Box& confirm_rename_field(uikit::Box& field, uikit::WeakHandle<app::window::QuillonWindow> window,
                                 std::uint64_t tab) {
    return field.on_mouse_down_outside([window, tab](const uikit::MouseDownEvent&, uikit::EventCx& ecx) {
        auto strong = window.upgrade();
        if (!strong) return;
        uikit::Window& target = ecx.window();
        ecx.app().update(*strong, [&](app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx) {
            // The field of another pane's tab is committed in that tab.
            (void)scan::update_tab(w, tab, [&](scan::TabHost&) {
                // The rename can have ended since the field was drawn, so the tab is asked again
                // at the press.
                if (w.tab.rename_field) files::commit_rename(w, target, cx);
            });
            if (w.take_redraw()) cx.notify();
        });
    });
}

}  // namespace quillon::app::ui::file_list
