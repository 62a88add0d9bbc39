#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/keystroke.h"
#include "linux/system_error.h"

// What keys and pastes send to a terminal's shell: xterm key sequences, control bytes and
// pasted text, with the clipboard shortcuts of the terminal view.
namespace quillon::terminal {

class TerminalSession;

// A key press as the view receives it.
struct TerminalKey {
    std::string key;                   // lower-case named key ("up", "f5", "space") or the character
    std::optional<std::string> typed;  // what the key types with the layout and modifiers held
    KeyModifiers modifiers;
};

// Whether the terminal used a key; one it did not take goes on to the window.
enum class KeyOutcome : std::uint8_t { NotTaken, Taken };

// The system clipboard as the view reaches it.
struct TerminalClipboard {
    std::function<std::optional<std::string>()> read_text;
    std::function<void(std::string)> write_text;
};

// Sends the bytes of `key` to the shell, after clearing the selection and returning to the
// live screen; Ctrl+Shift+C copies the selection and Ctrl+Shift+V pastes. A write that
// fails is dropped: the key is taken all the same. Keys held with Super, Ctrl+` and keys
// that send nothing are not taken. A key that types text sends the text the layout made
// of it (Shift+a gives "A"); when that text does not come with the key (an input method
// commits it later), the key is taken and sends nothing, and the text follows through
// `send_terminal_text`.
KeyOutcome send_terminal_key(TerminalSession& session, const TerminalKey& key, const TerminalClipboard& clipboard);

// Sends text the keyboard layout or an input method produced apart from a key press, as
// typed, after clearing the selection and returning to the live screen. Empty text sends
// nothing; a write that fails is dropped.
void send_terminal_text(TerminalSession& session, std::string_view text);

// Up, Down, Right, Left, Home and End: CSI 1;m letter with modifiers, else SS3 letter in
// application cursor mode, else CSI letter.
std::string cursor_key_sequence(bool has_modifiers, const KeyModifiers& modifiers, bool app_cursor, char letter);

// Insert, Delete, Page Up, Page Down and F5 to F12: CSI number;m~ with modifiers, else
// CSI number~.
std::string tilde_key_sequence(bool has_modifiers, const KeyModifiers& modifiers, int number);

// Writes `text` to the shell as a paste: without any ESC, so it cannot end a bracketed
// paste early, between the paste markers when the shell asked for them, else with its line
// ends turned into CR.
std::expected<void, quillon::SystemError> paste_text(TerminalSession& session, std::string_view text);

}  // namespace quillon::terminal
