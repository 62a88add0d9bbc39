#pragma once

#include <expected>
#include <string>
#include <string_view>

// Making Quillon the desktop's folder handler and the owner of
// org.freedesktop.FileManager1, and handing folders back to the handler that was the
// default before. Everything here blocks on files and helper programs: background only.
namespace quillon::app::desktop {

// How the program is started from outside: APPIMAGE when it is set to an absolute path
// (a portable copy runs from a temporary mount of its image), else the running
// executable; the error is the reason text.
std::expected<std::string, std::string> program_path();

// The program path in double quotes, a backslash before each '"', '`', '$' and '\':
// the form a D-Bus activation file's Exec line takes.
std::string quote_program_path(std::string_view path);

// The program's desktop entry with its Exec line naming `program_path`. A desktop
// entry's values escape backslashes once more, so the quoted path's backslashes are
// doubled. Fails when the path holds a line break or another control character.
std::expected<std::string, std::string> quillon_desktop_entry(std::string_view program_path);

// The three lines of the D-Bus activation file for `program_path`.
std::string file_manager_activation_file(std::string_view program_path);

// Turns the switch on or off; the error is the reason text shown to the user.
std::expected<void, std::string> make_default_file_manager(bool on);

// Whether the start-up offer can be made: Quillon is not the default and its entry is
// installed or can be.
bool can_offer_default_manager();

}  // namespace quillon::app::desktop
