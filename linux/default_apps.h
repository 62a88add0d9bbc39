#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linux/environment.h"
#include "linux/system_error.h"

// Which application opens a MIME type, which are offered for it and in what order,
// whether Quillon is the desktop's default file manager, and changing a default through
// xdg-mime. Every call reads the mimeapps.list files and application folders afresh;
// only parsed desktop files come from the entry cache.
namespace quillon_linux {

// The file name of the program's own desktop file.
inline constexpr std::string_view kOwnDesktopId = "quillon.desktop";

// MIME type to desktop id ("viewer.desktop"), one id per type.
using MimeDefaults = std::map<std::string, std::string, std::less<>>;

// The texts of the readable, valid UTF-8 "mimeapps.list" files in lookup order: the
// configuration home, the configuration folders, then the application folders.
std::vector<std::string> read_mimeapps_lists(const EnvironmentView& env = {});

// The "Default Applications" of `texts` (in lookup order): the earliest text naming a
// type decides it, and only its first listed id counts.
MimeDefaults mimeapps_defaults(std::span<const std::string> texts);

// The desktop file of the default application for `mime_type`: the default id found as a
// regular file in the first application folder holding it. The file is not parsed, so a
// hidden default is still returned.
std::optional<std::filesystem::path> default_app_for_mime(std::string_view mime_type, const EnvironmentView& env = {});

// The desktop files of the applications offered for `mime_type` (listed exactly, case
// and all): the default first, then by lower-cased name, then by path. A file name met
// in an earlier folder hides later files of that name, even when it was refused.
std::vector<std::filesystem::path> desktop_files_for_mime(std::string_view mime_type, const EnvironmentView& env = {});

// Whether the default application for "inode/directory" is the program's own desktop file.
bool is_default_file_manager(const EnvironmentView& env = {});

// The program's own desktop file as offered for "inode/directory".
std::optional<std::filesystem::path> own_desktop_file(const EnvironmentView& env = {});

// Where the desktop id of the file manager that was the default before Quillon is
// noted: "quillon/previous-folder-handler" under the configuration home; none with
// neither XDG_CONFIG_HOME nor HOME.
std::optional<std::filesystem::path> previous_folder_handler_path(const EnvironmentView& env = {});

// Makes the desktop file at `desktop_file` the default for `mime_type` by running
// "xdg-mime default <id> <type>" and waiting for it. Errors: "not an application" when
// the path has no final name, the start error when xdg-mime cannot be started, and
// "xdg-mime could not set the default" when it fails.
std::expected<void, SystemError> set_default_app(const std::filesystem::path& desktop_file, std::string_view mime_type);

}  // namespace quillon_linux
