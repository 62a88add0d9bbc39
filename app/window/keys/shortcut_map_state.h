#pragma once

#include "uikit/fwd.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The shortcut map's place in the dialog slot: opening and closing it, and its filter
// field.
namespace quillon::app::window::keys {

using WindowCx = uikit::Ctx<QuillonWindow>;

// Closes the open map, giving the keyboard back to the file list; otherwise opens it with
// a fresh, empty, focused filter field in place of whatever the slot held.
void toggle_shortcut_map(QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// The clear button: the filter field is emptied.
void clear_map_filter(QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::window::keys
