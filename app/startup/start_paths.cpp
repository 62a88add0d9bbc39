/*
 * Works out where the program's settings live, which folder it starts in and what each standard
 * place of the sidebar stands for. Environment variables are read first, with fixed fallbacks
 * under the home folder. Places map to targets in one function, and the reverse lookup calls that
 * same function for each candidate, so the two directions can't disagree.
 */
#include "app/startup/start_paths.h"

#include "app/startup/process_cells.h"
#include "core/path.h"
#include "core/sys/environment.h"
#include "fs/trash_dir.h"

namespace quillon::app::startup {

namespace stdfs = std::filesystem;

std::optional<stdfs::path> settings_path_from(const std::optional<std::string>& home,
                                              const std::optional<std::string>& xdg_config_home) {
    // The home decides first: without one there is no settings path, even when the configuration
    // folder is given. An empty variable counts as unset. With home "/home/a" and no configuration
    // folder the result is "/home/a/.config/quillon/settings.toml".
    if (!home || home->empty()) return std::nullopt;
    const stdfs::path config =
        xdg_config_home && !xdg_config_home->empty() ? stdfs::path(*xdg_config_home) : stdfs::path(*home) / ".config";
    return config / "quillon" / "settings.toml";
}

std::optional<stdfs::path> settings_path() {
    return settings_path_from(env_value("HOME"), env_value("XDG_CONFIG_HOME"));
}

StartPaths start_paths() {
    StartPaths paths;
    const auto home = env_value("HOME");
    // The home is never left empty, since the place paths are built by appending to it.
    paths.home = home && !home->empty() ? stdfs::path(*home) : stdfs::path("/");
    if (auto start = env_value("QUILLON_START_DIR")) paths.start_dir = stdfs::path(*start);
    // An explicit settings path replaces the derived one whole and also works without a home.
    if (auto settings = env_value("QUILLON_SETTINGS_PATH"))
        paths.settings_file = stdfs::path(*settings);
    else
        paths.settings_file = settings_path();
    return paths;
}

std::string_view place_key(StandardPlace place) {
    // Indexed by the enumerator's value, so the order here must follow the enumeration. A value
    // out of range gives an empty key.
    static constexpr std::string_view keys[standard_place_count] = {
        "recents",  "shared", "home",         "desktop", "documents", "downloads", "music",
        "pictures", "videos", "applications", "airdrop", "network",   "trash"};
    const auto index = static_cast<std::size_t>(place);
    return index < standard_place_count ? keys[index] : std::string_view();
}

stdfs::path user_dir(UserMedia kind, const stdfs::path& home) {
    const UserFolders& folders = user_folders();
    const std::optional<stdfs::path>& entry = kind == UserMedia::Music      ? folders.music
                                              : kind == UserMedia::Pictures ? folders.pictures
                                                                            : folders.videos;
    // The configured folder counts only when it was read for this same home, and not when it is
    // the home itself. With home "/home/a" and music set to "/home/a", the result is
    // "/home/a/Music".
    if (entry && folders.home && same_path(*folders.home, home) && !same_path(*entry, home)) return *entry;
    return home / (kind == UserMedia::Music ? "Music" : kind == UserMedia::Pictures ? "Pictures" : "Videos");
}

PlaceTarget standard_folder_path(StandardPlace place, const stdfs::path& home) {
    using Kind = PlaceTarget::Kind;
    switch (place) {
        case StandardPlace::Recents:
            return {Kind::Recents, {}};
        case StandardPlace::Shared:
            return {Kind::Shared, {}};
        case StandardPlace::Home:
            return {Kind::Folder, home};
        case StandardPlace::Desktop:
            return {Kind::Folder, home / "Desktop"};
        case StandardPlace::Documents:
            return {Kind::Folder, home / "Documents"};
        case StandardPlace::Downloads:
            return {Kind::Folder, home / "Downloads"};
        case StandardPlace::Music:
            return {Kind::Folder, user_dir(UserMedia::Music, home)};
        case StandardPlace::Pictures:
            return {Kind::Folder, user_dir(UserMedia::Pictures, home)};
        case StandardPlace::Videos:
            return {Kind::Folder, user_dir(UserMedia::Videos, home)};
        case StandardPlace::Applications:
            return {Kind::Folder, "/Applications"};
        case StandardPlace::Airdrop:
            return {Kind::Launch, "/System/Library/CoreServices/Finder.app/Contents/Applications/AirDrop.app"};
        case StandardPlace::Network:
            return {Kind::Network, {}};
        case StandardPlace::Trash:
            return {Kind::Folder, fs::trash_files_dir(home)};
    }
    // Reached only by a value outside the enumerators, which is treated as the home.
    return {Kind::Folder, home};
}

std::optional<StandardPlace> standard_place_kind(const stdfs::path& path, const stdfs::path& home) {
    // Places are tried in enumerator order and the first match wins. The bound leaves Trash out of
    // the search, and targets that are not folders are passed over because they have no path to
    // compare.
    for (int kind = 0; kind < static_cast<int>(StandardPlace::Trash); ++kind) {
        const auto place = static_cast<StandardPlace>(kind);
        const PlaceTarget target = standard_folder_path(place, home);
        if (target.kind == PlaceTarget::Kind::Folder && same_path(target.path, path)) return place;
    }
    return std::nullopt;
}

}  // namespace quillon::app::startup
