/*
 * Finds the icon file a desktop entry names and loads its bytes together with its format. The
 * entry's icon name is either an absolute path, taken as it is, or a bare name looked up first in
 * the hicolor theme folders and then among the pixmaps. The format comes from the file's extension
 * alone, and the content isn't checked against it. A step that finds nothing ends the search with
 * an empty result rather than an error.
 */
#include "linux/app_icon.h"

#include <sys/stat.h>

#include "core/sys/read_file.h"
#include "linux/desktop_entry.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;

// Listed in order of preference. Because scalable comes last, a 48x48 PNG wins over a scalable
// SVG.
constexpr std::string_view kThemeSizes[] = {"256x256", "128x128", "96x96", "64x64", "48x48", "scalable"};

// stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
// link doesn't.
bool regular_file_at(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Size is the outer loop, so a 256x256 icon in the last data folder beats a 128x128 one in the
// data home. Within one folder PNG comes before SVG.
std::optional<fs::path> find_theme_icon(std::string_view name, const EnvironmentView& env) {
    const XdgDataDirs data = xdg_data_dirs(env);
    std::vector<fs::path> folders = {data.data_home};
    folders.insert(folders.end(), data.data_dirs.begin(), data.data_dirs.end());
    for (std::string_view size : kThemeSizes) {
        for (const fs::path& folder : folders) {
            const fs::path apps = folder / "icons/hicolor" / size / "apps";
            for (std::string_view extension : {".png", ".svg"}) {
                fs::path candidate = apps / (std::string(name) + std::string(extension));
                if (regular_file_at(candidate)) return candidate;
            }
        }
    }
    return std::nullopt;
}

std::optional<IconFormat> format_of(const fs::path& path) {
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    // A name such as ".png" is a hidden file without an extension, so it has no format. The
    // comparison below is case-sensitive: "a.PNG" has none either.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (extension == "png") return IconFormat::Png;
    if (extension == "svg") return IconFormat::Svg;
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_pixmap_icon(std::string_view name, const fs::path& pixmaps) {
    for (std::string_view extension : {".png", ".svg", ".xpm"}) {
        fs::path candidate = pixmaps / (std::string(name) + std::string(extension));
        if (regular_file_at(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<AppIcon> find_app_icon(const fs::path& desktop_file, const EnvironmentView& env,
                                     const fs::path& pixmaps) {
    const auto entry = load_desktop_entry_cached(desktop_file);
    if (!entry || !entry->icon_name) return std::nullopt;
    const std::string& name = *entry->icon_name;
    std::optional<fs::path> candidate;
    if (name.starts_with('/')) {
        // An absolute path that isn't a regular file ends the search; the theme and pixmap folders
        // aren't tried for it.
        if (regular_file_at(name)) candidate = fs::path(name);
    } else if (!name.empty()) {
        candidate = find_theme_icon(name, env);
        if (!candidate) candidate = find_pixmap_icon(name, pixmaps);
    }
    if (!candidate) return std::nullopt;
    // find_pixmap_icon can return an .xpm file, which has no IconFormat, so such an icon ends here
    // as not found.
    const auto format = format_of(*candidate);
    if (!format) return std::nullopt;
    auto bytes = quillon::read_file(*candidate);
    if (!bytes) return std::nullopt;
    return AppIcon{*format, std::move(*bytes)};
}

}  // namespace quillon_linux
