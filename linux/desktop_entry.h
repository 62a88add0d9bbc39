#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linux/environment.h"

// The desktop's key files and application entries: one reader for every file written in
// the desktop-entry style (application entries, mimeapps.list, service menus), the
// acceptance of an application entry, a process-wide cache of parsed entries, and the
// XDG data and application folders. Nothing here fails or logs: what cannot be read or
// does not qualify is absent from the result.
namespace quillon_linux {

// The keys of one group of a desktop-entry style text, by name.
using DesktopGroup = std::map<std::string, std::string, std::less<>>;
// The groups of a desktop-entry style text, by name; repeated headers are merged.
using DesktopGroups = std::map<std::string, DesktopGroup, std::less<>>;

// One accepted application entry. The path and desktop id stay with the caller.
struct DesktopEntry {
    std::string name;                      // the unlocalised "Name"
    std::string exec;                      // "Exec" exactly as written
    std::optional<std::string> icon_name;  // "Icon", when the key is present (even empty)
    std::vector<std::string> mime_types;   // "MimeType" as split_desktop_list gives it

    bool operator==(const DesktopEntry&) const = default;
};

// The groups of `text`. Lines are trimmed of White_Space; "#" starts a comment only as a
// line's first character; localised keys ("Name[de]") are dropped; within a group the
// first value of a key is kept; nothing is unescaped.
DesktopGroups parse_desktop_file_groups(std::string_view text);

// The non-empty items of a list value split at ";" and ",", each trimmed; none when absent.
std::vector<std::string> split_desktop_list(std::optional<std::string_view> value);

// The application entry of a .desktop file's text, or none when it is not a shown
// application ("Type" exactly "Application", "NoDisplay" and "Hidden" not "true") or
// lacks "Name" or "Exec".
std::optional<DesktopEntry> parse_desktop_entry(std::string_view text);

// The entry of the desktop file at `path`, read again only when its modification time
// (to the nanosecond) or size changed since the last load; refusals are remembered too.
// A path whose status cannot be read gives none and is not remembered.
std::optional<DesktopEntry> load_desktop_entry_cached(const std::filesystem::path& path);

// The data home and the data folders, from HOME, XDG_DATA_HOME and XDG_DATA_DIRS.
struct XdgDataDirs {
    std::filesystem::path data_home;
    std::vector<std::filesystem::path> data_dirs;
};

XdgDataDirs xdg_data_dirs(const EnvironmentView& env = {});

// The folders of a ":"-separated list, unchanged and in order; an empty entry stays an
// empty path.
std::vector<std::filesystem::path> split_folder_list(std::string_view value);

// The whole file at `path` as text, when it can be read and is valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

// "applications" under the data home, then under each data folder; duplicates are kept.
std::vector<std::filesystem::path> application_dirs(const EnvironmentView& env = {});

// The desktop files of one folder listing, and how many reads of the listing failed.
struct DesktopFileListing {
    std::vector<std::filesystem::path> paths;
    std::size_t unreadable = 0;
};

// The entries of the opened folder `listing`, whose path is `folder`, whose extension is
// exactly "desktop", in listing order, of any kind (file, folder, link). A read of the
// listing that fails is skipped, counted and logged, and the listing goes on
// (quillon::fs::visit_entries).
DesktopFileListing desktop_files_in_dir(const std::filesystem::path& folder, int listing);

// The folders where installed applications leave a trace, before the user's own.
inline constexpr std::string_view kApplicationTraceFolders[] = {"/usr/share/applications",
                                                                "/var/lib/flatpak/exports/share/applications", "/opt"};

// Whether an application called `name` seems installed: the leading run of letters and
// digits of `name`, lower-cased, at least 3 bytes long, begins the lower-cased name of an
// entry of `fixed_dirs` or of HOME's ".local/share/applications".
bool app_seems_installed(std::string_view name, const EnvironmentView& env = {},
                         std::span<const std::string_view> fixed_dirs = kApplicationTraceFolders);

// Test hooks: the number of records in the entry cache, and emptying it.
std::size_t desktop_entry_cache_size_for_testing();
void clear_desktop_entry_cache_for_testing();

}  // namespace quillon_linux
