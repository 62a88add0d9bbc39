#pragma once

#include "app/window/fwd.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"

// Enter and Escape on the dialog the window's slot holds: confirming it, closing it
// without running it, and the steps a dismissed dialog takes on its way out.
namespace quillon::app::window::dialogs {

// A key for the open dialog, before any binding sees it. Enter confirms; on a destructive
// kind (and the cloud-only question) only Super+Enter does, and Enter alone closes the
// dialog without running it. Escape runs the escape steps. Answers whether the key was
// taken; the overlays' own keys are left to them.
bool dialog_key(window::QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window,
                uikit::Ctx<window::QuillonWindow>& cx);

// Escape: the kind's own steps (an incomplete archive's output is discarded, an assistant
// sheet's folder task is stopped), then the slot is emptied and focus goes back to the
// window's main focus handle.
void escape_dialog(window::QuillonWindow& w, uikit::Window& window, uikit::Ctx<window::QuillonWindow>& cx);

}  // namespace quillon::app::window::dialogs
