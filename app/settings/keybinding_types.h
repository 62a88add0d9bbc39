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

// The vocabulary of key bindings: the command value a binding carries, the user's
// overrides and the window's merged bindings. The built-in table and the operations on
// bindings are in keybindings.h.
namespace quillon::app::settings {

// The user's key overrides (settings `keys`): action name to the key strings chosen, in
// the user's order. An empty list leaves the action without a key.
using KeyOverrides = std::map<std::string, std::vector<std::string>>;

// Where a binding works; the scope takes part only in the lookup.
enum class BindingScope : std::uint8_t { Window = 0, FileList = 1, SearchField = 2 };

// A binding's packed command: command number in bits 0-7, parameter in 8-15, the
// extend-selection flag in 16-23 and the scope in 24-31.
using BindingCode = std::uint32_t;

inline constexpr std::uint8_t kNoCommand = 255;

// The command value that keys, menu items and the palette hand to the dispatcher: the
// low three bytes of a BindingCode. Command kNoCommand means no binding.
struct BindingCommand {
    std::uint8_t command = kNoCommand;
    std::uint8_t param = 0;
    std::uint8_t extend = 0;

    bool is_none() const { return command == kNoCommand; }
    friend bool operator==(const BindingCommand&, const BindingCommand&) = default;
};

constexpr BindingCode make_binding_code(BindingScope scope, std::uint8_t extend, std::uint8_t param,
                                        std::uint8_t command) {
    return static_cast<BindingCode>(scope) << 24 | BindingCode{extend} << 16 | BindingCode{param} << 8 | command;
}
constexpr BindingScope binding_scope(BindingCode code) {
    return static_cast<BindingScope>(code >> 24);
}
constexpr BindingCommand binding_command(BindingCode code) {
    return {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
            static_cast<std::uint8_t>(code >> 16)};
}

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

using BindingKeyMap = std::unordered_map<BindingKey, BindingCommand, BindingKeyHash>;

// The window's bindings: the built-in table merged with the user's overrides.
struct EffectiveBindings {
    BindingKeyMap key_map;
    ActionKeys action_map;              // every table action, with the keys it kept
    std::vector<std::string> warnings;  // "[keys] …" lines, in the order they arose
};

}  // namespace quillon::app::settings
