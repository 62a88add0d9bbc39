#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The modifier flags of a key press, in the order the UI framework reports them.
struct KeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;  // the Super key
    bool function = false;
};

// One keystroke: a key and the modifiers held with it. The platform modifier ("cmd" and
// "super" in key strings) counts as ctrl; the function modifier is not kept.
struct Keystroke {
    std::string key;  // lower-case: "g", "1", "-", "`", "enter", "f2", "pageup"
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    // Parses a key string, modifiers and a key joined by "-" ("cmd-shift-g", "alt-1",
    // "cmd--" for ctrl with the minus key). Modifiers: "cmd", "ctrl", "super", "alt",
    // "shift" and "fn". Nothing when the text is not exactly one keystroke ("cmd-" names
    // no key; "cmd-a b" holds two).
    static std::optional<Keystroke> parse(std::string_view text);

    // The canonical key string: "ctrl-", "alt-", "shift-" as held, then the key.
    std::string to_string() const;

    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

}  // namespace quillon

template <>
struct std::hash<quillon::Keystroke> {
    std::size_t operator()(const quillon::Keystroke& k) const noexcept {
        const std::size_t flags = (k.ctrl ? 1u : 0u) | (k.alt ? 2u : 0u) | (k.shift ? 4u : 0u);
        return std::hash<std::string_view>{}(k.key) * 8 + flags;
    }
};
