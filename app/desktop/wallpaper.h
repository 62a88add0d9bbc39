#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "linux/exec.h"
#include "linux/system.h"

// Setting a picture as the desktop or lock-screen picture: a copy named by the
// picture's content is kept in Quillon's wallpaper folder, and the desktop's own tools
// are pointed at it.
namespace quillon::app::desktop {

// "Quillon/wallpaper" under the user's data folder; "no home folder" without one.
std::expected<std::filesystem::path, std::string> wallpaper_folder();

// Copies (or converts to PNG) `picture` into `folder` under a name made of its content's
// digest, refreshes the copy's modification time, and keeps only the copy and the two
// most recently used others. Blocks: background only.
std::expected<std::filesystem::path, std::string> prepare_wallpaper_copy(const std::filesystem::path& picture,
                                                                         const std::filesystem::path& folder);

// The commands that make the file at `uri` the picture on `desktop`; none where the
// desktop cannot be told.
std::vector<quillon_linux::ProgramCall> wallpaper_commands(quillon_linux::DesktopKind desktop, bool lock_screen,
                                                           std::string_view uri);

// Points the running desktop at `copy`.
std::expected<void, SystemError> apply_wallpaper(const std::filesystem::path& copy, bool lock_screen);

// The result line for a request on `item` that ended with `outcome`. `refused` marks a
// failure the system's policy caused.
std::string wallpaper_report(const settings::CopyCatalog& catalog, std::string_view item, bool lock_screen,
                             const std::expected<void, std::string>& outcome, bool refused);

}  // namespace quillon::app::desktop
