#include "app/window/dialogs/dialog_keys.h"

#include "app/files/archive_actions.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::dialogs {
namespace {

using WindowCx = uikit::Ctx<QuillonWindow>;

void close_without_running(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    w.modal->clear();
    window.focus(w.focus);
    cx.notify();
}

}  // namespace

bool dialog_key(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, WindowCx& cx) {
    const ModalKind kind = w.modal->kind();
    if (!is_dialog_kind(kind)) return false;
    if (key.key == "enter") {
        // The palette, the tag picker and the workspace manager confirm in their own way.
        if (kind == ModalKind::WorkspaceManager || kind == ModalKind::CommandPalette || kind == ModalKind::TagPicker)
            return false;
        if ((is_destructive(kind) || kind == ModalKind::CloudOnly) && !key.modifiers.platform)
            close_without_running(w, window, cx);
        else
            confirm_modal(w, window, cx);
        return true;
    }
    if (key.key == "escape") {
        if (kind == ModalKind::WorkspaceManager) return false;
        escape_dialog(w, window, cx);
        return true;
    }
    return false;
}

void escape_dialog(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    // The apps sheet's review only goes back to its list, as its Cancel does.
    if (leave_apps_review(w, cx)) return;
    files::discard_recovered_items(app::window::hosts::files_host(w).ref());
    // An assistant sheet closed by Escape ends as one closed beside it does.
    cancel_sheet_task(w, cx);
    close_without_running(w, window, cx);
}

}  // namespace quillon::app::window::dialogs
