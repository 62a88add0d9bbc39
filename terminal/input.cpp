#include "terminal/input.h"

#include <array>
#include <string_view>

#include "core/utf8.h"
#include "terminal/screen.h"
#include "terminal/session.h"

namespace quillon::terminal {
namespace {

constexpr char kEsc = '\x1b';

// The xterm modifier parameter: 1 + shift + 2 × alt + 4 × control; Super never counts.
int modifier_parameter(const KeyModifiers& m) {
    return 1 + (m.shift ? 1 : 0) + (m.alt ? 2 : 0) + (m.ctrl ? 4 : 0);
}

// The one character a key name consists of, or nothing when it is not exactly one.
std::optional<char32_t> single_character(std::string_view name) {
    const DecodedChar c = decode_utf8(name, 0);
    if (!c.valid || c.length != name.size()) return std::nullopt;
    return c.code_point;
}

struct CursorKey {
    std::string_view name;
    char letter;
};
constexpr std::array<CursorKey, 6> kCursorKeys{{
    {"up", 'A'},
    {"down", 'B'},
    {"right", 'C'},
    {"left", 'D'},
    {"home", 'H'},
    {"end", 'F'},
}};

struct TildeKey {
    std::string_view name;
    int number;
};
constexpr std::array<TildeKey, 12> kTildeKeys{{
    {"insert", 2},
    {"delete", 3},
    {"pageup", 5},
    {"pagedown", 6},
    {"f5", 15},
    {"f6", 17},
    {"f7", 18},
    {"f8", 19},
    {"f9", 20},
    {"f10", 21},
    {"f11", 23},
    {"f12", 24},
}};

constexpr std::array<CursorKey, 4> kLowFunctionKeys{{
    {"f1", 'P'},
    {"f2", 'Q'},
    {"f3", 'R'},
    {"f4", 'S'},
}};

// The bytes of a key that has a row of its own; nothing for any other key name.
std::optional<std::string> named_key_bytes(const TerminalKey& key, bool has_modifiers, bool app_cursor) {
    const KeyModifiers& m = key.modifiers;
    for (const CursorKey& k : kCursorKeys) {
        if (key.key == k.name) return cursor_key_sequence(has_modifiers, m, app_cursor, k.letter);
    }
    for (const CursorKey& k : kLowFunctionKeys) {
        // SS3 without modifiers whatever the cursor mode.
        if (key.key == k.name) return cursor_key_sequence(has_modifiers, m, true, k.letter);
    }
    for (const TildeKey& k : kTildeKeys) {
        if (key.key == k.name) return tilde_key_sequence(has_modifiers, m, k.number);
    }
    if (key.key == "enter") return std::string("\r");
    if (key.key == "tab") return std::string(m.shift ? "\x1b[Z" : "\t");
    if (key.key == "backspace") return std::string(m.alt ? "\x1b\x7f" : "\x7f");
    if (key.key == "escape") return std::string(1, kEsc);
    if (key.key == "space" && m.ctrl) return std::string(1, '\0');
    return std::nullopt;
}

// Control held: the control byte of a single character, ESC before it with Alt.
std::optional<std::string> control_bytes(const TerminalKey& key) {
    auto c = single_character(key.key);
    if (!c) return std::nullopt;
    if (*c >= U'A' && *c <= U'Z') *c += U'a' - U'A';
    char byte = 0;
    if (*c >= U'a' && *c <= U'z') {
        byte = static_cast<char>(*c - 0x60);
    } else {
        switch (*c) {
            case U'@':
            case U'2':
                byte = 0x00;
                break;
            case U'[':
                byte = 0x1B;
                break;
            case U'\\':
                byte = 0x1C;
                break;
            case U']':
                byte = 0x1D;
                break;
            case U'^':
            case U'6':
                byte = 0x1E;
                break;
            case U'_':
            case U'-':
                byte = 0x1F;
                break;
            default:
                return std::nullopt;
        }
    }
    std::string bytes;
    if (key.modifiers.alt) bytes += kEsc;
    bytes += byte;
    return bytes;
}

// Control not held: the text the key types, ESC before it with Alt. A key that types
// text without carrying it (Space, or a key named by its character) gives an empty text:
// its text arrives on its own, and the key name alone would lose what Shift or the layout
// made of it.
std::optional<std::string> text_bytes(const TerminalKey& key) {
    if (key.typed && !key.typed->empty()) {
        std::string text = *key.typed;
        if (key.modifiers.alt) text.insert(text.begin(), kEsc);
        return text;
    }
    if (key.key == "space" || single_character(key.key)) return std::string();
    return std::nullopt;
}

void write_to_shell(TerminalSession& session, std::string_view bytes) {
    clear_terminal_selection(session);
    scroll_to_bottom(session);
    (void)session_write(session, bytes);
}

}  // namespace

std::string cursor_key_sequence(bool has_modifiers, const KeyModifiers& modifiers, bool app_cursor, char letter) {
    if (has_modifiers) return "\x1b[1;" + std::to_string(modifier_parameter(modifiers)) + letter;
    return std::string(1, kEsc) + (app_cursor ? 'O' : '[') + letter;
}

std::string tilde_key_sequence(bool has_modifiers, const KeyModifiers& modifiers, int number) {
    std::string bytes = "\x1b[" + std::to_string(number);
    if (has_modifiers) bytes += ";" + std::to_string(modifier_parameter(modifiers));
    return bytes + '~';
}

KeyOutcome send_terminal_key(TerminalSession& session, const TerminalKey& key, const TerminalClipboard& clipboard) {
    const KeyModifiers& m = key.modifiers;
    if (m.ctrl && m.shift && single_character(key.key)) {
        if (key.key == "v") {
            if (clipboard.read_text) {
                if (auto text = clipboard.read_text()) (void)paste_text(session, *text);
            }
            return KeyOutcome::Taken;
        }
        if (key.key == "c") {
            if (auto text = selection_text(session); text && clipboard.write_text)
                clipboard.write_text(std::move(*text));
            return KeyOutcome::Taken;
        }
    }
    // Super combinations and Ctrl+` (the terminal's own toggle) belong to the window.
    if (m.platform || (m.ctrl && key.key == "`")) return KeyOutcome::NotTaken;

    const bool app_cursor = app_cursor_mode(session);
    const bool has_modifiers = m.ctrl || m.alt || m.shift;
    std::optional<std::string> bytes = named_key_bytes(key, has_modifiers, app_cursor);
    if (!bytes) bytes = m.ctrl ? control_bytes(key) : text_bytes(key);
    if (!bytes) return KeyOutcome::NotTaken;
    if (!bytes->empty()) write_to_shell(session, *bytes);
    return KeyOutcome::Taken;
}

void send_terminal_text(TerminalSession& session, std::string_view text) {
    if (!text.empty()) write_to_shell(session, text);
}

std::expected<void, quillon::SystemError> paste_text(TerminalSession& session, std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c != kEsc) cleaned += c;
    }
    std::string bytes;
    if (bracketed_paste_mode(session)) {
        bytes = "\x1b[200~" + cleaned + "\x1b[201~";
    } else {
        bytes.reserve(cleaned.size());
        for (std::size_t i = 0; i < cleaned.size(); ++i) {
            if (cleaned[i] == '\r' && i + 1 < cleaned.size() && cleaned[i + 1] == '\n') {
                bytes += '\r';
                ++i;
            } else {
                bytes += cleaned[i] == '\n' ? '\r' : cleaned[i];
            }
        }
    }
    return session_write(session, bytes);
}

}  // namespace quillon::terminal
