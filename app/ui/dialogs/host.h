#pragma once

#include <functional>

#include "app/ui/dialogs/frame.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// The dialog host: draws the dialog the window's slot holds, every frame, from its
// payload alone.
namespace quillon::app::ui::dialogs {

// The open dialog as one element: the shared card with its title, body and button row,
// or nothing for the kinds other dialogs draw. `content_size` is the window's content
// area, which the sheets that size themselves take.
uikit::Element render_dialog(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx,
                             uikit::Size<float> content_size);

// The click listener of a piece of what the slot shows (a dialog's, the palette's, the
// shortcut map's): runs `action` on the window while it lives.
uikit::Listener<uikit::ClickEvent> window_click(
    WindowCx& cx, std::function<void(app::window::QuillonWindow&, uikit::EventCx&, WindowCx&)> action);

// "password-reveal" of the archive password: flips `password_shown` and masks the field
// exactly while it is clear. With another kind open only the window redraws.
void toggle_password_shown(app::window::QuillonWindow& w, WindowCx& cx);

// Ends a click on the conflict dialog (after its answer): the keyboard goes back to the
// window once the slot is empty.
void after_conflict_click(app::window::QuillonWindow& w, uikit::EventCx& event, WindowCx& cx);

// The secure erase's tick: flips `understood` and clears the hint. Nothing for any other
// kind.
void toggle_understood(app::window::QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::ui::dialogs
