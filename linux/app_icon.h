#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "linux/environment.h"

// The icon of an installed application, for the lists that offer applications.
namespace quillon_linux {

enum class IconFormat : std::uint8_t { Png, Svg };

// An icon file's format and its whole content.
struct AppIcon {
    IconFormat format = IconFormat::Png;
    std::string bytes;

    bool operator==(const AppIcon&) const = default;
};

// The folder of icons outside any theme.
inline constexpr std::string_view kPixmapFolder = "/usr/share/pixmaps";

// `{name}.png`, `.svg` or `.xpm` in `pixmaps`, the first that is a regular file.
std::optional<std::filesystem::path> find_pixmap_icon(std::string_view name,
                                                      const std::filesystem::path& pixmaps = kPixmapFolder);

// The icon named by the desktop file at `desktop_file`: an absolute Icon path, else the
// largest in the hicolor theme of the data folders (data home first at each size), else
// a pixmap. Only PNG and SVG files count.
std::optional<AppIcon> find_app_icon(const std::filesystem::path& desktop_file, const EnvironmentView& env = {},
                                     const std::filesystem::path& pixmaps = kPixmapFolder);

}  // namespace quillon_linux
