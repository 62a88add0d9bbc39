#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Facts of the environment that do not change while the program runs, each computed
// once at first use and then shared by every thread. Every initialiser is a plain
// function of its inputs, so it can be checked directly.
namespace quillon::app::settings {

// The git executable for git status, or none.
const std::optional<std::filesystem::path>& git_program();

// Walks the absolute entries of a `PATH` value (a relative entry would find a program
// planted in whatever folder is current), skipping /usr/bin, for a regular file "git";
// /usr/bin/git comes last. `usr_bin` is that last folder (tests point it elsewhere).
std::optional<std::filesystem::path> find_git_program(const std::optional<std::string>& path_var,
                                                      const std::filesystem::path& usr_bin = "/usr/bin");

struct DesktopKind {
    bool gnome_like = false;
    bool kde = false;
    bool operator==(const DesktopKind&) const = default;
};

const DesktopKind& desktop_kind();
DesktopKind desktop_kind_of(std::string_view xdg_current_desktop);

// Which pictures the desktop lets the program set: the desktop picture on GNOME-like
// desktops and KDE, the lock screen picture on KDE.
struct WallpaperSupport {
    bool desktop = false;
    bool lock_screen = false;
    bool operator==(const WallpaperSupport&) const = default;
};

// The reading of the desktop kind for the wallpaper entries.
WallpaperSupport wallpaper_support_of(const DesktopKind& kind);
// The same for this process's desktop, read once.
WallpaperSupport wallpaper_support();

// Whether `QUILLON_SWIPE_LOG` was set (to anything, the empty value too) at first use.
bool swipe_trace_enabled();

}  // namespace quillon::app::settings
