#pragma once

#include <string_view>
#include <vector>

#include "app/settings/keybinding_types.h"

// The rules for the user's changes to the key bindings. Installing the result in the
// window, the framework keymap and the menus, and saving the settings, are the window's.
namespace quillon::app::settings::shortcuts {

// Stores the keys the user chose for one action; keys equal to the action's defaults (in
// the same order) remove its override instead. An empty list is kept: no key.
void set_shortcut(KeyOverrides& keys, std::string_view action, std::vector<std::string> new_keys);

// Logs each warning of the bindings as "settings: {}" at warning level under `target`
// ("quillon::state" when a window opens, "quillon::shortcuts" after a change).
void log_binding_warnings(const EffectiveBindings& bindings, std::string_view target);

// The bindings for the current overrides, their warnings logged under "quillon::shortcuts".
EffectiveBindings apply_shortcuts(const KeyOverrides& keys);

}  // namespace quillon::app::settings::shortcuts
