/*
 * Works out facts of the process environment on first use and keeps them in three file-local
 * cells, which the public getters read. The compute functions take the environment's values and,
 * for git and the desktop, pass them to functions that depend on their arguments, so the same
 * rules can run on other inputs. The wallpaper answer has no cell of its own: it is derived from
 * the stored desktop kind at each call.
 */
#include "app/settings/process_cells.h"

#include "core/once.h"
#include "core/path.h"
#include "core/sys/environment.h"
#include "linux/system.h"

namespace quillon::app::settings {
namespace {

namespace stdfs = std::filesystem;

bool regular_file_at(const stdfs::path& path) {
    // The error_code form does not throw: a missing file or a folder that may not be read answers
    // false, and the search goes on to the next entry.
    std::error_code ignored;
    return stdfs::is_regular_file(path, ignored);  // follows symbolic links
}

std::optional<stdfs::path> compute_git_program() {
    return find_git_program(env_value("PATH"));
}

DesktopKind kind_of_names(const std::vector<std::string>& names) {
    // The flags are independent, so a list naming both "kde" and "gnome" sets both; names are
    // compared exactly, in lower case.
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

bool compute_swipe_trace() {
    return env_value("QUILLON_SWIPE_LOG").has_value();
}

const ComputedCell<std::optional<stdfs::path>> git_cell(compute_git_program);
const ComputedCell<DesktopKind> desktop_cell(compute_desktop_kind);
const ComputedCell<bool> swipe_cell(compute_swipe_trace);

}  // namespace

std::optional<stdfs::path> find_git_program(const std::optional<std::string>& path_var, const stdfs::path& usr_bin) {
    if (path_var) {
        std::string_view rest = *path_var;
        // "/a::b" yields "/a", "" and "b", of which only "/a" passes the test for a leading slash.
        // The last entry has no colon after it, so the loop must test it before leaving.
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

bool swipe_trace_enabled() {
    return swipe_cell.get();
}

}  // namespace quillon::app::settings
