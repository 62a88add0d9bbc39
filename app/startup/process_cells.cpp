/*
 * Works out facts about the user's system from the environment and from user-dirs.dirs: where git
 * is, which desktop runs, where the user's folders are and whether swipes are traced. Each fact
 * has a compute function that reads the system, a cell for the whole process, and an accessor that
 * asks the cell. The parsing and choosing sit in functions that take their input as arguments, so
 * they can be called without touching the process's environment.
 */
#include "app/startup/process_cells.h"

#include "core/ascii.h"
#include "core/once.h"
#include "core/path.h"
#include "core/sys/environment.h"
#include "core/sys/read_file.h"
#include "linux/system.h"

namespace quillon::app::startup {
namespace {

namespace stdfs = std::filesystem;

// The overload with an error code does not throw: a missing or unreadable path simply answers
// false.
bool regular_file_at(const stdfs::path& path) {
    std::error_code ignored;
    return stdfs::is_regular_file(path, ignored);  // follows symbolic links
}

std::optional<stdfs::path> compute_git_program() {
    return find_git_program(env_value("PATH"));
}

// The names must already be in lower case. Both flags can be set when the list names both
// desktops.
DesktopKind kind_of_names(const std::vector<std::string>& names) {
    DesktopKind kind;
    for (const std::string& name : names) {
        if (name == "ubuntu" || name == "gnome" || name == "unity") kind.gnome_like = true;
        if (name == "kde") kind.kde = true;
    }
    return kind;
}

DesktopKind compute_desktop_kind() {
    return kind_of_names(quillon_linux::current_desktop_names());
}

UserFolders compute_user_folders() {
    const auto home_text = home_folder();
    std::optional<stdfs::path> home;
    if (home_text) home = stdfs::path(*home_text);
    stdfs::path config;
    // An empty XDG_CONFIG_HOME counts as unset. With neither it nor a home folder there is no file
    // to look for, and the folders stay empty.
    if (auto xdg = env_value("XDG_CONFIG_HOME"); xdg && !xdg->empty())
        config = *xdg;
    else if (home)
        config = *home / ".config";
    else
        return UserFolders{home, {}, {}, {}, {}};
    // A file that cannot be read is parsed as empty text, which leaves only the home folder set.
    return parse_user_dirs(read_file(config / "user-dirs.dirs").value_or(std::string()), home);
}

bool compute_swipe_trace() {
    return env_value("QUILLON_SWIPE_LOG").has_value();
}

const ComputedCell<std::optional<stdfs::path>> git_cell(compute_git_program);
const ComputedCell<DesktopKind> desktop_cell(compute_desktop_kind);
const ComputedCell<UserFolders> user_folders_cell(compute_user_folders);
const ComputedCell<bool> swipe_cell(compute_swipe_trace);

// The value of one user-dirs.dirs entry: a double-quoted string with backslash escapes.
std::optional<std::string> unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        // Only blanks may follow the closing quote; `"/a" b` is refused as a whole.
        if (c == '"') return trim(value.substr(i + 1)).empty() ? std::optional(out) : std::nullopt;
        if (c == '\\' && i + 1 < value.size())
            out += value[++i];
        else
            out += c;
    }
    return std::nullopt;
}

}  // namespace

// Takes the first git along PATH, but leaves `usr_bin` for last wherever it stands: with
// /usr/bin:/opt/bin, /opt/bin/git wins if it exists. Empty and relative entries are skipped, so
// the current folder is not searched.
std::optional<stdfs::path> find_git_program(const std::optional<std::string>& path_var, const stdfs::path& usr_bin) {
    if (path_var) {
        std::string_view rest = *path_var;
        for (;;) {
            const auto colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (entry.starts_with('/') && !same_path(entry, std::string_view(usr_bin.native()))) {
                const stdfs::path candidate = stdfs::path(entry) / "git";
                if (regular_file_at(candidate)) return candidate;
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    const stdfs::path fallback = usr_bin / "git";
    if (regular_file_at(fallback)) return fallback;
    return std::nullopt;
}

const std::optional<stdfs::path>& git_program() {
    return git_cell.get();
}

DesktopKind desktop_kind_of(std::string_view xdg_current_desktop) {
    return kind_of_names(quillon_linux::desktop_names(xdg_current_desktop));
}

const DesktopKind& desktop_kind() {
    return desktop_cell.get();
}

WallpaperSupport wallpaper_support_of(const DesktopKind& kind) {
    return {kind.gnome_like || kind.kde, kind.kde};
}

WallpaperSupport wallpaper_support() {
    return wallpaper_support_of(desktop_kind());
}

// Lines that cannot be used are skipped and leave their folder as it was. When a key appears
// twice, the later usable line wins.
UserFolders parse_user_dirs(std::string_view text, const std::optional<stdfs::path>& home) {
    UserFolders folders;
    folders.home = home;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        std::optional<stdfs::path>* slot = key == "XDG_MUSIC_DIR"      ? &folders.music
                                           : key == "XDG_PICTURES_DIR" ? &folders.pictures
                                           : key == "XDG_VIDEOS_DIR"   ? &folders.videos
                                           : key == "XDG_DOWNLOAD_DIR" ? &folders.download
                                                                       : nullptr;
        if (!slot) continue;
        const auto value = unquote(trim(line.substr(eq + 1)));
        if (!value) continue;
        const std::string_view v = *value;
        if (v == "$HOME" || v.starts_with("$HOME/")) {
            if (!home) continue;
            // Cuts off "$HOME", so "$HOME/Music" leaves "/Music". Its slash must go too, since
            // joining an absolute path would replace the home folder. "$HOME" and "$HOME/" both
            // give the home folder itself.
            const std::string_view below = v.substr(5);
            *slot = below.size() > 1 ? *home / below.substr(1) : *home;
        } else if (v.starts_with('/')) {
            *slot = stdfs::path(v);
        }
    }
    return folders;
}

const UserFolders& user_folders() {
    return user_folders_cell.get();
}

bool swipe_trace_enabled() {
    return swipe_cell.get();
}

}  // namespace quillon::app::startup
