#pragma once

#include <string_view>

#include "app/window/fwd.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"

// How the user changes key bindings on the keyboard page: a click on a row's key area
// records the next key press for its action, which is stored as the action's override,
// clears it, or is refused (the system's keys, a key the bindings cannot take) or turned
// into a conflict that the user settles; a row's reset and reset all undo overrides. Every
// change rebuilds the bindings, relabels the menus and writes settings.toml at once. The
// key strings and conflicts are app/settings/shortcuts/shortcut_recording.h's.
namespace quillon::app::window::keys {

using WindowCx = uikit::Ctx<QuillonWindow>;

// Whether a recording goes on: one ends, unchanged, once the keyboard page is no longer
// shown, however it was left, so that a key typed elsewhere is never taken as a shortcut.
bool shortcut_recording(QuillonWindow& w);

// A key press while an action records (the window's key listener gives it nothing else).
void record_shortcut_key(QuillonWindow& w, const uikit::KeyDownEvent& key, WindowCx& cx);

// ---- Listener bodies of the editor.

// A row's key area: its action records, in place of any other; the notice goes.
void start_recording(QuillonWindow& w, std::string_view action, WindowCx& cx);
// "Use it here": the other action gives up the recorded keys, which become the action's.
void take_conflicting_keys(QuillonWindow& w, WindowCx& cx);
// "Keep both as they were": the notice goes; nothing changes.
void keep_both_shortcuts(QuillonWindow& w, WindowCx& cx);
// A row's reset: the action's override goes, and the notice.
void reset_shortcut(QuillonWindow& w, std::string_view action, WindowCx& cx);
// Reset all: every override goes, and the notice.
void reset_all_shortcuts(QuillonWindow& w, WindowCx& cx);
// The shortcut map button: the map opens over the page and takes the keys, so a
// recording ends.
void open_shortcut_map(QuillonWindow& w, uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::window::keys
