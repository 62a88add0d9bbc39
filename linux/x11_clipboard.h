#pragma once

#include <optional>
#include <string>
#include <vector>

// The X server's clipboard offered in several formats at once, as file managers offer
// copied files: the program owns the selection on a connection and a thread of its own
// and answers every other program's request until one of them takes the clipboard over
// (or the program offers something else, or ends).
namespace quillon_linux {

// One form of what is offered: its target name ("text/uri-list") and its bytes.
struct ClipboardFormat {
    std::string target;
    std::string bytes;
};

// Takes the clipboard of the X server named by DISPLAY for `formats`, in place of what
// this program offered before; the text targets (UTF8_STRING, STRING, TEXT) are answered
// with the "text/plain" form when there is one. False, and nothing changed for other
// programs, when no server can be reached or the selection could not be taken.
bool offer_x11_clipboard(std::vector<ClipboardFormat> formats);

// Whether this program's offer still holds the clipboard: none when it offers nothing
// (no offer made, or withdrawn), else true until another program takes the clipboard.
std::optional<bool> x11_clipboard_held();

// Stops answering: the clipboard goes empty when this program still owns it. Nothing when
// it offers nothing.
void withdraw_x11_clipboard();

}  // namespace quillon_linux
