#pragma once

#include "app/ui/dialogs/frame.h"
#include "uikit/element/element.h"
#include "uikit/input/events.h"

// The dialog host: draws the dialog the window's slot holds, every frame, from its
// payload alone, and routes Enter and Escape to it.
namespace quillon::app::ui::dialogs {

// The open dialog as one element: the shared card with its title, body and button row,
// or nothing for the kinds other dialogs draw. `content_size` is the window's content
// area, which the sheets that size themselves take.
uikit::Element render_dialog(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx,
                             uikit::Size<float> content_size);

// A key for the open dialog, before any binding sees it. Enter confirms; on a destructive
// kind (and the cloud-only question) only Super+Enter does, and Enter alone closes the
// dialog without running it. Escape runs the escape steps. Answers whether the key was
// taken; the overlays' own keys are left to them.
bool dialog_key(app::window::QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, WindowCx& cx);

// Escape: the kind's own steps (an incomplete archive's output is discarded, an assistant
// sheet's folder task is stopped), then the slot is emptied and focus goes back to the
// window's main focus handle.
void escape_dialog(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// The secure erase's tick: flips `understood` and clears the hint. Nothing for any other
// kind.
void toggle_understood(app::window::QuillonWindow& w, WindowCx& cx);

// The start-up's offer to become the default file manager: only into an empty slot, and
// then `default_manager_asked` is set and saved before the dialog opens. Answers whether
// it opened.
bool offer_default_manager(app::window::QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::ui::dialogs
