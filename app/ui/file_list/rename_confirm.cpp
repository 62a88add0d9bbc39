#include "app/ui/file_list/rename_confirm.h"

#include "app/pending/key_routing_pending.h"
#include "app/window/state.h"
#include "uikit/app.h"

namespace quillon::app::ui::file_list {

uikit::Box& confirm_rename_field(uikit::Box& field, uikit::WeakHandle<state::QuillonWindow> window) {
    return field.on_mouse_down_outside([window](const uikit::MouseDownEvent&, uikit::EventCx& ecx) {
        auto strong = window.upgrade();
        if (!strong) return;
        uikit::Window& target = ecx.window();
        ecx.app().update(*strong, [&](state::QuillonWindow& w, uikit::Ctx<state::QuillonWindow>& cx) {
            if (!w.pending_rename) return;
            pending::commit_rename(w, target, cx);
            if (w.take_redraw()) cx.notify();
        });
    });
}

}  // namespace quillon::app::ui::file_list
