#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/settings/keybinding_types.h"
#include "uikit/input/events.h"

// What a recording on the keyboard page reads of a key press: the key string it stores
// as an action's override, and the other action that holds the keys already. The
// recording itself is the window's (app/window/keys/shortcut_editing.h).
namespace quillon::app::settings::shortcuts {

// The key string of a press: "ctrl", "alt", "shift" and "cmd" (Super) as held, in this
// order, then the key name, joined by "-"; Fn is not written.
std::string recorded_key_string(const uikit::KeyDownEvent& key);

// The first action of the table other than `action`, in its key space, whose keys now
// hold `stroke`: window and file-list actions share one key space, the search field's
// have theirs. None for an action outside the table.
std::optional<std::string_view> conflicting_action(const EffectiveBindings& bindings, std::string_view action,
                                                   const Keystroke& stroke);

}  // namespace quillon::app::settings::shortcuts
