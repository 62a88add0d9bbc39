#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/keystroke.h"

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

// One row of the built-in key table. Its action name is also its label key in catalogue
// section `shortcuts` and the name of a user override.
struct DefaultBinding {
    std::string_view action;
    std::array<std::string_view, 2> key_slots;  // one or two key strings; an unused slot is empty
    BindingCode code;

    std::span<const std::string_view> keys() const { return {key_slots.data(), key_slots[1].empty() ? 1u : 2u}; }
    BindingScope scope() const { return binding_scope(code); }
    BindingCommand command() const { return binding_command(code); }
};

inline constexpr std::size_t kDefaultBindingCount = 127;

// The 127 built-in rows in table order (menus, the shortcut map and the palette walk it so).
std::span<const DefaultBinding> default_binding_table();

// The row of that exact action name, or null.
const DefaultBinding* find_default_binding(std::string_view action);

// Hashes strings and string views alike, so maps keyed by std::string take a view.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Action name to its key strings.
using ActionKeys = std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>>;

// Every row's action name with copies of its default key strings.
ActionKeys default_bindings();

// A key string as a keystroke, or nothing when it is empty, holds white space or is not
// exactly one keystroke. "cmd", "ctrl" and "super" all give ctrl.
std::optional<Keystroke> parse_binding_keys(std::string_view key_string);

// Whether the key string is the quit keystroke (ctrl-q however the modifier is written),
// which no window command may take.
bool is_reserved_keystroke(std::string_view key_string);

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

// Enters one key of one row unless an earlier binding holds the keystroke in a clashing
// scope; then records `[keys] action: "key" is already in use` and answers false.
bool bind_one_key(BindingKeyMap& key_map, std::vector<std::string>& warnings, const DefaultBinding& row,
                  std::string_view key_string);

// The window's bindings: the built-in table merged with the user's overrides.
struct EffectiveBindings {
    BindingKeyMap key_map;
    ActionKeys action_map;              // every table action, with the keys it kept
    std::vector<std::string> warnings;  // "[keys] …" lines, in the order they arose
};

// Merges the overrides (in name order) into the defaults; a bad override is refused
// with a warning and the action keeps its default keys.
EffectiveBindings effective_bindings(const KeyOverrides& overrides);

// The command a key press runs: with the search field (or another text input) focused
// the search-field keys, then the window keys; otherwise the window keys, then the
// file-list keys. The Super modifier counts as ctrl. None gives command kNoCommand.
BindingCommand binding_for(const EffectiveBindings& bindings, std::string_view key, KeyModifiers modifiers,
                           bool search_focused);

// The keys an action has now; empty when it is unbound or not in the table.
const std::vector<std::string>& keys_for_action(const EffectiveBindings& bindings, std::string_view action);

// The keys to show for a command: those of the first table row outside the search field
// that runs it and has a key.
const std::vector<std::string>& keys_for_command(const EffectiveBindings& bindings, BindingCommand command);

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
