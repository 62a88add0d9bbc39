#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/keystroke.h"

// The vocabulary of key bindings: the command a binding runs, the user's overrides and the
// window's merged bindings. The command table is in command_table.h and the operations on
// bindings are in keybindings.h.
namespace quillon::app::settings {

// The user's key overrides (settings `keys`): action name to the key strings chosen, in
// the user's order. An empty list leaves the action without a key.
using KeyOverrides = std::map<std::string, std::vector<std::string>>;

// Where a binding works; the scope takes part only in the lookup.
enum class BindingScope : std::uint8_t { Window = 0, FileList = 1, SearchField = 2 };

// A named command: keys, menus, the palette, the assistant and the window's buttons all
// name the command they run by one of these. The names are listed in command_ids.h and the
// rows that describe them in command_table.h; most code only passes them on.
enum class CommandId : std::uint8_t;

// Hashes strings and string views alike, so maps keyed by std::string take a view.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Action name to its key strings.
using ActionKeys = std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>>;

// A key of the window's key map. Window and file-list bindings share one key space.
struct BindingKey {
    BindingScope scope = BindingScope::Window;
    Keystroke stroke;
    friend bool operator==(const BindingKey&, const BindingKey&) = default;
};

struct BindingKeyHash {
    std::size_t operator()(const BindingKey& key) const noexcept {
        return std::hash<Keystroke>{}(key.stroke) * 3 + static_cast<std::size_t>(key.scope);
    }
};

using BindingKeyMap = std::unordered_map<BindingKey, CommandId, BindingKeyHash>;

// The window's bindings: the built-in table merged with the user's overrides.
struct EffectiveBindings {
    BindingKeyMap key_map;
    ActionKeys action_map;              // every table action, with the keys it kept
    std::vector<std::string> warnings;  // "[keys] …" lines, in the order they arose
};

}  // namespace quillon::app::settings
