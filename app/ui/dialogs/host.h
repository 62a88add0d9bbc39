#pragma once

#include "app/ui/dialogs/frame.h"
#include "uikit/element/element.h"

// The dialog host: draws the dialog the window's slot holds, every frame, from its
// payload alone.
namespace quillon::app::ui::dialogs {

// The open dialog as one element: the shared card with its title, body and button row,
// or nothing for the kinds other dialogs draw. `content_size` is the window's content
// area, which the sheets that size themselves take.
uikit::Element render_dialog(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx,
                             uikit::Size<float> content_size);

// The secure erase's tick: flips `understood` and clears the hint. Nothing for any other
// kind.
void toggle_understood(app::window::QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::ui::dialogs
