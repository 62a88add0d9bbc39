#include "core/keystroke.h"

#include <algorithm>
#include <array>

#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon {
namespace {

constexpr std::array<std::string_view, 15> kNamedKeys = {
    "escape", "enter", "space", "tab",  "backspace", "delete", "insert",   "up",
    "down",   "left",  "right", "home", "end",       "pageup", "pagedown",
};

bool is_function_key(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f') return false;
    int number = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return name[1] != '0' && number >= 1 && number <= 24;
}

// A key named by one printable character; white space has names of its own ("space").
std::optional<std::string> character_key(std::string_view text) {
    const DecodedChar c = decode_utf8(text, 0);
    if (!c.valid || c.length != text.size()) return std::nullopt;
    const char32_t cp = c.code_point;
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || unicode::is_white_space(cp)) return std::nullopt;
    // A key stays one character: where the full lower case is longer ("İ" gives "i" and a
    // combining dot), the simple one is taken, so the key's string reads back as itself.
    std::string lower = unicode::to_lower_full(text);
    if (decode_utf8(lower, 0).length == lower.size()) return lower;
    std::string simple;
    append_utf8(simple, unicode::simple_lower(cp));
    return simple;
}

// Applies one modifier word; false when the word is not a modifier.
bool apply_modifier(std::string_view word, Keystroke& stroke) {
    if (word == "cmd" || word == "ctrl" || word == "super")
        stroke.ctrl = true;
    else if (word == "alt")
        stroke.alt = true;
    else if (word == "shift")
        stroke.shift = true;
    else if (word != "fn")
        return false;
    return true;
}

}  // namespace

std::optional<Keystroke> Keystroke::parse(std::string_view text) {
    Keystroke stroke;
    std::string_view rest = text;
    // Each "modifier-" prefix is taken off; the remainder is the key, which may itself be
    // "-" ("cmd--") but never empty ("cmd-").
    while (true) {
        const std::size_t dash = rest.find('-');
        if (dash == std::string_view::npos || dash == 0) break;
        if (!apply_modifier(rest.substr(0, dash), stroke)) break;
        rest.remove_prefix(dash + 1);
    }
    if (rest.empty()) return std::nullopt;
    if (std::find(kNamedKeys.begin(), kNamedKeys.end(), rest) != kNamedKeys.end() || is_function_key(rest)) {
        stroke.key = std::string(rest);
        return stroke;
    }
    std::optional<std::string> key = character_key(rest);
    if (!key) return std::nullopt;
    stroke.key = std::move(*key);
    return stroke;
}

std::string Keystroke::to_string() const {
    std::string out;
    if (ctrl) out += "ctrl-";
    if (alt) out += "alt-";
    if (shift) out += "shift-";
    out += key;
    return out;
}

}  // namespace quillon
