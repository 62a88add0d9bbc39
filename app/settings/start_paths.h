#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where the program starts: the home folder, the start folder and the settings file,
// and the thirteen standard places of the sidebar, the palette and the settings.
namespace quillon::app::settings {

struct StartPaths {
    std::filesystem::path home;                          // `HOME`, or "/" when unset or empty
    std::optional<std::filesystem::path> start_dir;      // `QUILLON_START_DIR` as set
    std::optional<std::filesystem::path> settings_file;  // `QUILLON_SETTINGS_PATH` as set, else settings_path()
    bool refresh_network_mounts = true;                  // read by the main window's construction
    bool run_window_start_step = true;                   // likewise
};

// Reads the environment anew on each call; never fails.
StartPaths start_paths();

// The default settings file: <config>/quillon/settings.toml with <config> being
// `XDG_CONFIG_HOME` when set and not empty, else $HOME/.config; none when `HOME` is
// unset or empty.
std::optional<std::filesystem::path> settings_path();
std::optional<std::filesystem::path> settings_path_from(const std::optional<std::string>& home,
                                                        const std::optional<std::string>& xdg_config_home);

enum class StandardPlace : std::uint8_t {
    Recents = 0,
    Shared = 1,
    Home = 2,
    Desktop = 3,
    Documents = 4,
    Downloads = 5,
    Music = 6,
    Pictures = 7,
    Videos = 8,
    Applications = 9,
    Airdrop = 10,
    Network = 11,
    Trash = 12,
};
using PlaceKind = StandardPlace;

inline constexpr int standard_place_count = 13;

// The place's key in the settings and the catalogue ("recents" … "trash").
std::string_view place_key(StandardPlace place);

struct PlaceTarget {
    enum class Kind : std::uint8_t {
        Folder,   // a folder to browse
        Recents,  // virtual views, no path
        Shared,
        Network,
        SidebarView,  // produced by the sidebar only, never by standard_folder_path
        Launch,       // a path opened as a program rather than browsed
    };
    Kind kind = Kind::Folder;
    std::filesystem::path path;  // Folder and Launch only
    bool operator==(const PlaceTarget&) const = default;
};

// What opening a place means for this home folder; the paths are composed, never tested.
PlaceTarget standard_folder_path(StandardPlace place, const std::filesystem::path& home);

// The standard place from Recents to Network whose folder is `path` (compared by
// components); nothing when there is none.
std::optional<StandardPlace> standard_place_kind(const std::filesystem::path& path, const std::filesystem::path& home);

// The home folder the list was read for and the user's configured media and download
// folders.
struct UserFolders {
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> music;
    std::optional<std::filesystem::path> pictures;
    std::optional<std::filesystem::path> videos;
    std::optional<std::filesystem::path> download;
};

const UserFolders& user_folders();
// Reads the entries of a user-dirs.dirs text: a value is "$HOME/…" or an absolute path
// in double quotes; other values are ignored.
UserFolders parse_user_dirs(std::string_view text, const std::optional<std::filesystem::path>& home);

enum class UserMedia : std::uint8_t { Music = 0, Pictures = 1, Videos = 2 };

// The user's configured folder of that kind when the user folder list was read for the
// same home folder and the folder differs from the home folder, else home/Music,
// home/Pictures or home/Videos.
std::filesystem::path user_dir(UserMedia kind, const std::filesystem::path& home);
inline std::filesystem::path user_media_folder(UserMedia kind, const std::filesystem::path& home) {
    return user_dir(kind, home);
}

}  // namespace quillon::app::settings
