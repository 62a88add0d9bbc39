#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/command_table.h"
#include "app/settings/keybinding_types.h"
#include "core/keystroke.h"

// The operations on key bindings: merging the user's overrides into the command table's
// keys, looking up a key press, the keys of an action and their labels. The commands'
// rows are in command_table.h and the window's merged bindings in keybinding_types.h.
namespace quillon::app::settings {

// The row with default keys of that exact name, or null.
const CommandRow* find_default_binding(std::string_view action);

// Every row's action name with copies of its default key strings.
ActionKeys default_bindings();

// A key string as a keystroke, or nothing when it is empty, holds white space or is not
// exactly one keystroke. "cmd", "ctrl" and "super" all give ctrl.
std::optional<Keystroke> parse_binding_keys(std::string_view key_string);

// Whether the key string is the quit keystroke (ctrl-q however the modifier is written),
// which no window command may take.
bool is_reserved_keystroke(std::string_view key_string);

// Enters one key of one row unless an earlier binding holds the keystroke in a clashing
// scope; then records `[keys] action: "key" is already in use` and answers false.
bool bind_one_key(BindingKeyMap& key_map, std::vector<std::string>& warnings, const CommandRow& row,
                  std::string_view key_string);

// Merges the overrides (in name order) into the defaults; a bad override is refused
// with a warning and the action keeps its default keys.
EffectiveBindings effective_bindings(const KeyOverrides& overrides);

// The command a key press runs: with the search field (or another text input) focused
// the search-field keys, then the window keys; otherwise the window keys, then the
// file-list keys. The Super modifier counts as ctrl. Another key row of a command gives
// that command.
std::optional<CommandId> binding_for(const EffectiveBindings& bindings, std::string_view key, KeyModifiers modifiers,
                                     bool search_focused);

// The keys an action has now; empty when it is unbound or not in the table.
const std::vector<std::string>& keys_for_action(const EffectiveBindings& bindings, std::string_view action);

// The keys to show for a command: those of the first table row outside the search field
// that runs it and has a key.
const std::vector<std::string>& keys_for_command(const EffectiveBindings& bindings, CommandId command);

// The label of a key string: "cmd-shift-g" is "Ctrl+Shift+G", "cmd--" is "Ctrl++".
std::string keystroke_label(std::string_view key_string);

// A placeholder that names the user's current key for an action: "{first}" and the
// key string it shows, or nothing when the action has no key.
struct KeyPlaceholder {
    std::string_view name;
    std::optional<std::string_view> key;
};

// The first key of a list, the form a KeyPlaceholder takes.
std::optional<std::string_view> first_key(const std::vector<std::string>& keys);

// Fills each "{name}" with its key's label; when one key is missing the text is cut to
// its lead (before the first ". ", else without a final ".").
std::string fill_key_placeholders(std::string_view text, std::span<const KeyPlaceholder> placeholders);

}  // namespace quillon::app::settings
