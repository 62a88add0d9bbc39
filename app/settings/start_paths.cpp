/*
 * Works out where the process starts, where its settings file lies and which folders the standard
 * places stand for. The environment supplies the home and configuration folders, and
 * parse_user_dirs reads the user's media folders from user-dirs.dirs into a record that
 * user_folders() shares. user_dir consults that record and falls back to fixed names below the
 * home folder. standard_folder_path maps a place to its target, and standard_place_kind inverts it
 * by trying the places in turn.
 */
#include "app/settings/start_paths.h"

#include "core/ascii.h"
#include "core/once.h"
#include "core/path.h"
#include "core/sys/environment.h"
#include "core/sys/read_file.h"
#include "fs/trash_dir.h"

namespace quillon::app::settings {

namespace stdfs = std::filesystem;

namespace {

UserFolders compute_user_folders() {
    const auto home_text = home_folder();
    std::optional<stdfs::path> home;
    if (home_text) home = stdfs::path(*home_text);
    stdfs::path config;
    // A set but empty XDG_CONFIG_HOME counts as unset. With neither it nor a home folder there is
    // nowhere to look, and a record without any folders is returned.
    if (auto xdg = env_value("XDG_CONFIG_HOME"); xdg && !xdg->empty())
        config = *xdg;
    else if (home)
        config = *home / ".config";
    else
        return UserFolders{home, {}, {}, {}, {}};
    // A file that cannot be read is treated as empty text, which leaves only the home folder
    // filled in.
    return parse_user_dirs(read_file(config / "user-dirs.dirs").value_or(std::string()), home);
}

const ComputedCell<UserFolders> user_folders_cell(compute_user_folders);

// The value of one user-dirs.dirs entry: a double-quoted string with backslash escapes.
std::optional<std::string> unquote(std::string_view value) {
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        // Only white space may follow the closing quote: a value such as "a" with more text after
        // it is rejected whole, not cut short.
        if (c == '"') return trim(value.substr(i + 1)).empty() ? std::optional(out) : std::nullopt;
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value.
        if (c == '\\' && i + 1 < value.size())
            out += value[++i];
        else
            out += c;
    }
    // No closing quote was found, so the entry is unusable.
    return std::nullopt;
}

}  // namespace

UserFolders parse_user_dirs(std::string_view text, const std::optional<stdfs::path>& home) {
    UserFolders folders;
    folders.home = home;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // The text shrinks before any continue below, so a skipped line cannot stall the loop. A
        // last line without a newline leaves it empty.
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
        // Unknown keys are passed over. For a known key that occurs twice, the later usable line
        // overwrites the earlier one.
        if (!slot) continue;
        const auto value = unquote(trim(line.substr(eq + 1)));
        if (!value) continue;
        const std::string_view v = *value;
        if (v == "$HOME" || v.starts_with("$HOME/")) {
            if (!home) continue;
            // "$HOME/Music" leaves "/Music", and its slash is dropped before joining because
            // appending an absolute path would discard the home folder. "$HOME" and "$HOME/" both
            // give the home folder itself. A relative value matches neither branch and leaves the
            // slot as it was.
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

std::optional<stdfs::path> settings_path_from(const std::optional<std::string>& home,
                                              const std::optional<std::string>& xdg_config_home) {
    // A home folder is required even when XDG_CONFIG_HOME is set; without one there is no settings
    // path.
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
    // Unlike the settings path, the home folder always gets a value, with the root folder as the
    // last resort.
    paths.home = home && !home->empty() ? stdfs::path(*home) : stdfs::path("/");
    if (auto start = env_value("QUILLON_START_DIR")) paths.start_dir = stdfs::path(*start);
    // This variable names the file itself and takes precedence over the path derived from HOME and
    // XDG_CONFIG_HOME.
    if (auto settings = env_value("QUILLON_SETTINGS_PATH"))
        paths.settings_file = stdfs::path(*settings);
    else
        paths.settings_file = settings_path();
    return paths;
}

std::string_view place_key(StandardPlace place) {
    // Indexed by the enumerator's value, so the order here must follow StandardPlace. A value past
    // the end gives an empty key.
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
    // The entries belong to the process's own home folder, so they are ignored when another home
    // is asked for. An entry equal to the home folder is how user-dirs.dirs marks a folder as
    // disabled; using it would make Music and Home the same place.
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
    // Reached only by a value outside the enumerators, which is shown as the home folder.
    return {Kind::Folder, home};
}

std::optional<StandardPlace> standard_place_kind(const stdfs::path& path, const stdfs::path& home) {
    // The loop stops before Trash, so a path in the trash folder's place is never reported as a
    // standard place. Enumerators numbered after Trash would be left out too.
    for (int kind = 0; kind < static_cast<int>(StandardPlace::Trash); ++kind) {
        const auto place = static_cast<StandardPlace>(kind);
        const PlaceTarget target = standard_folder_path(place, home);
        // Places that are not plain folders carry no comparable path and are skipped by kind. If
        // two places share a folder, the one with the lower number wins.
        if (target.kind == PlaceTarget::Kind::Folder && same_path(target.path, path)) return place;
    }
    return std::nullopt;
}

}  // namespace quillon::app::settings
