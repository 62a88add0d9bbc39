#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux/environment.h"

// Small facts the desktop keeps for the user and the file manager: service menus and
// scripts for the Services menu, share senders and KDE Connect devices, local paths on
// the clipboard, the desktop family, recent-file bookmarks and Samba user shares.
// Nothing here reports an error: what cannot be read is absent from the answer.
namespace quillon_linux {

// --- Service menus and scripts ---

// One folder that may hold service-menu files. Files in untrusted folders (the user's
// own data home) count only when they are executable.
struct ServiceMenuDir {
    std::filesystem::path path;
    bool trusted = false;

    bool operator==(const ServiceMenuDir&) const = default;
};

struct ServiceMenuDirs {
    std::vector<ServiceMenuDir> menus;  // the data home's first, then XDG_DATA_DIRS'
    std::filesystem::path scripts;      // "nautilus/scripts" under the data home
};

ServiceMenuDirs service_menu_dirs(const EnvironmentView& env = {});

// Whether some service-menu folder holds an entry named "*.desktop" (not opened or
// examined) or the scripts folder holds an executable file (links followed).
bool has_service_menus(const EnvironmentView& env = {});

struct EntryPaths {
    std::vector<std::filesystem::path> paths;
    std::size_t unreadable = 0;  // reads of the listing that failed
};

// The paths of the entries of the opened folder `listing`, whose path is `folder`, in
// listing order. A read of the listing that fails is skipped, counted and logged, and the
// listing goes on (quillon::fs::visit_entries).
EntryPaths dir_entry_paths(const std::filesystem::path& folder, int listing);

struct ServiceAction {
    std::string id;
    std::string name;  // the unlocalised "Name"
    std::string exec;  // unexpanded; expand_exec_line makes the commands

    bool operator==(const ServiceAction&) const = default;
};

struct ServiceMenu {
    std::vector<std::string> mime_types;  // never empty
    std::vector<ServiceAction> actions;   // never empty, in "Actions" order

    bool operator==(const ServiceMenu&) const = default;
};

// The service menu at `path`, or none when it is not a usable one: not executable in an
// untrusted folder, unreadable, hidden, its TryExec missing, or without types or actions.
std::optional<ServiceMenu> parse_service_menu(const std::filesystem::path& path, bool trusted,
                                              const EnvironmentView& env = {});

// --- Share targets ---

// The programs that can send items elsewhere, in probe order.
inline constexpr std::string_view kShareSenders[] = {"xdg-email", "kdeconnect-cli", "bluetooth-sendto",
                                                     "bluedevil-sendfile"};

// Whether any sender program is installed.
bool has_share_senders(const EnvironmentView& env = {});

// A device KDE Connect can reach: its id and its name.
using KdeConnectDevice = std::pair<std::string, std::string>;

// The devices of "kdeconnect-cli --list-available --id-name-only" output, in line order.
std::vector<KdeConnectDevice> parse_kdeconnect_devices(std::string_view text);

// --- Clipboard paths ---

// The local paths the clipboard holds as "text/uri-list" (through wl-paste on Wayland,
// else xclip), in order and as raw bytes; empty when nothing can be read.
std::vector<std::filesystem::path> read_clipboard_paths(const EnvironmentView& env = {});

// What the clipboard holds in `target` ("text/plain"), read through wl-paste on Wayland,
// else xclip; nothing when it holds no such form or cannot be read.
std::optional<std::string> read_clipboard_as(std::string_view target, const EnvironmentView& env = {});

// Files another program copied or cut: their local paths and whether they were cut.
struct ClipboardFiles {
    std::vector<std::filesystem::path> paths;
    bool cut = false;
    // The program holding the clipboard did not answer in time: no form could be read,
    // and none will be while it stays stalled.
    bool unanswered = false;
    bool operator==(const ClipboardFiles&) const = default;
};

// The files of the form file managers offer, "x-special/gnome-copied-files": "copy" or
// "cut" on the first line, then one file URI a line; none without that first word.
std::optional<ClipboardFiles> parse_copied_files(std::string_view text);

// The files on the clipboard: that form when the clipboard offers it with local files,
// else its URI list (as copied); empty when it offers neither, and marked unanswered when
// the program holding it did not answer in time.
ClipboardFiles read_clipboard_files(const EnvironmentView& env = {});

// The path of one line of a URI list when it is a local file URI (the one reader in
// core: the scheme in any letter case, an empty or "localhost" host, an absolute path,
// whole escapes and no zero byte), percent-decoded to bytes.
std::optional<std::filesystem::path> local_path_of_uri_line(std::string_view line);

// One line of a URI list: file_uri of `path`, then CR LF.
std::string uri_list_line(const std::filesystem::path& path);

// --- Desktop facts ---

enum class DesktopKind : std::uint8_t { Gnome = 0, Kde = 1, Other = 2 };

// The names in an XDG_CURRENT_DESKTOP value: split at ':', each trimmed and ASCII
// lower-cased; a value that is not UTF-8 names none.
std::vector<std::string> desktop_names(std::string_view value);

// The names XDG_CURRENT_DESKTOP lists (none when it is unset); the program's one
// reader of the variable.
std::vector<std::string> current_desktop_names(const EnvironmentView& env = {});

// The desktop family named by XDG_CURRENT_DESKTOP: KDE when any name is "kde", else
// the GNOME family when any is "gnome", "ubuntu" or "unity".
DesktopKind current_desktop(const EnvironmentView& env = {});

// One file entry of "recently-used.xbel".
struct RecentBookmark {
    std::string time;            // "visited", else "modified", else empty; verbatim
    std::filesystem::path path;  // raw bytes

    bool operator==(const RecentBookmark&) const = default;
};

// The value of the first `name="..."` in `text`, verbatim (references not decoded).
std::optional<std::string> xml_attribute(std::string_view text, std::string_view name);

// The entry of one piece of the list, from after a "<bookmark " to the next one; none
// unless its href is a local file URI.
std::optional<RecentBookmark> parse_recent_bookmark(std::string_view piece);

// The folders of "net usershare info", in printed order; empty when net fails.
std::vector<std::string> list_usershares();

// The "path=" lines of "net usershare info" output.
std::vector<std::string> parse_usershares(std::string_view output);

}  // namespace quillon_linux
