#pragma once

#include <optional>
#include <string>

#include "app/settings/keybinding_types.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"
#include "uikit/input/focus.h"

// Where the main window's keys go: the one key-down listener of the window's root, which
// offers each key in a fixed order to the tour, the terminal, the shortcut recorder, the
// overlays, the open dialog, the text fields, the inline editors, the popup menu, the
// file list's quick filter and last the key bindings; the Space release beside it; the
// focus return after a click; and the observers of the window's two text inputs.
namespace quillon::app::window::keys {

using KeyWindowCx = uikit::Ctx<window::QuillonWindow>;

// The root's key-down listener, in the bubble phase: runs after the focused element's own
// key handling and only for keys not stopped there. Stops the key where the framework must
// not act on it again (a key the tour, a dialog or the popup menu took; a bound Ctrl or
// Super key; Tab beside an open rename field).
void on_key_down(window::QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::EventCx& event, uikit::Window& window,
                 KeyWindowCx& cx);

// The root's key-up listener: releasing Space ends a held Space, and a quick view that the
// held Space opened closes.
void on_key_up(window::QuillonWindow& w, const uikit::KeyUpEvent& key, KeyWindowCx& cx);

// The end of a pointer gesture on the window (a release of the left button): a setting
// changed by a drag is written once, and the keyboard goes back to the file list unless
// something else should keep it.
void refocus_window(window::QuillonWindow& w, uikit::Window& window, KeyWindowCx& cx);
// Writes the sizes a drag changed (sidebar, terminal panel, columns) to the saved
// settings, once; nothing when no drag changed one.
void save_dragged_sizes(window::QuillonWindow& w);

// The title-bar search field changed: the tab's query follows it, the quick filter ends,
// a non-empty text closes the settings page and makes the field the key target, and the
// search runs again.
void watch_search_text(window::QuillonWindow& w, const std::string& text, KeyWindowCx& cx);
// The settings page's filter changed: the page scrolls back to its top.
void watch_settings_input(window::QuillonWindow& w, KeyWindowCx& cx);
// Subscribes the window to its two text inputs' changes; made once, at opening.
void subscribe_text_inputs(window::QuillonWindow& w, KeyWindowCx& cx);

// Puts the root element's listeners on it, in their fixed order: keys, modifier changes,
// the Space release, the end of a click, close, menu commands, the pointer's back and
// forward buttons, the wheel, any press (capture), an items drag near the edge, minimize,
// zoom and quit.
void attach_root_listeners(uikit::Box& root, KeyWindowCx& cx);

}  // namespace quillon::app::window::keys
