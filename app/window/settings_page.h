#pragma once

#include "app/window/fwd.h"
#include "uikit/fwd.h"

// The settings page's state on the window: whether it shows in place of the panes, its
// search query and the shortcut editor on it.
namespace quillon::app::window {

using WindowCx = uikit::Ctx<QuillonWindow>;

// Opens the page when it is closed and closes it when it is open; both ways it leaves
// the shortcut editor and empties the query. Opening reads the desktop's default
// applications again, starts the default-file-manager and sibling-application checks
// and gives the keyboard to the page; closing gives it back to the window.
void toggle_settings(QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// Empties the page's search field, its selection and scroll reset; the keyboard stays
// where it is.
void empty_settings_search(QuillonWindow& w, WindowCx& cx);

// From the shortcut editor back to the list: the editor's recording ends too.
void leave_shortcuts_editor(QuillonWindow& w, WindowCx& cx);

// The settings view at its assistant section, with an empty query: what the assistant
// window's providers page asks for.
void show_settings_page(QuillonWindow& w, uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::window
