/*
 * Finds what other programs offer for the selected items and starts the one chosen.
 * discover_services and probe_senders hand out string ids; start_service and start_send get such
 * an id back later and build the commands for launch_desktop_app from it. Nothing is kept between
 * the two steps, so the prefixes and separators written into an id on one side must match the
 * parsing on the other. The start-up probes only ask whether such programs and services exist,
 * without listing the choices.
 */
#include "app/desktop/share_services.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/settings/state_file.h"
#include "core/ascii.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"
#include "linux/desktop_entry.h"
#include "linux/desktop_launch.h"
#include "linux/system.h"

namespace quillon::app::desktop {
namespace {

namespace fs = std::filesystem;
using quillon_linux::LaunchCommand;

constexpr std::string_view kMenuPrefix = "menu:";
constexpr std::string_view kScriptPrefix = "script:";
constexpr std::string_view kFolderType = "inode/directory";
// The cache key of names without an extension: no extension can hold a "/".
constexpr std::string_view kNoExtension = "/";

// A regular file with an execute bit, links followed.
bool is_executable_file(const fs::path& path) {
    struct stat st {};
    // Any one of the three execute bits is enough, whoever owns the file. A stat that fails, as on
    // a dangling link, gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// The lower-cased part after the last ".", or kNoExtension when the name has no "." or
// only a leading one.
std::string extension_key(const fs::path& item) {
    // Only the last path component is searched, so the "." in "/a.d/README" does not count as an
    // extension.
    const std::string name = item.filename().native();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string(kNoExtension);
    // "photo.tar.GZ" gives "gz". A name that ends in "." gives an empty key, which stays distinct
    // from kNoExtension.
    return ascii_lower(std::string_view(name).substr(dot + 1));
}

// One MIME type per item: folders are "inode/directory"; files share the answer of
// "xdg-mime" for their extension, asked at most kMaxMimeQueries times.
std::vector<std::string> item_types(const std::vector<fs::path>& items) {
    std::vector<std::string> types;
    std::unordered_map<std::string, std::string> by_key;
    std::size_t runs = 0;
    for (const fs::path& item : items) {
        std::error_code ec;
        // With the error code an item that cannot be examined counts as a file instead of
        // throwing.
        if (fs::is_directory(item, ec)) {
            types.emplace_back(kFolderType);
            continue;
        }
        const std::string key = extension_key(item);
        // The first file with an extension decides for the later ones. The lookup comes before the
        // limit check, so known extensions are still answered once the runs are used up.
        if (const auto hit = by_key.find(key); hit != by_key.end()) {
            types.push_back(hit->second);
            continue;
        }
        if (runs == kMaxMimeQueries) {
            types.emplace_back();
            continue;
        }
        ++runs;
        std::string type;
        // The trim drops the line end after the printed type. A query without an answer leaves the
        // type empty.
        if (const auto answer = quillon_linux::run_capture("xdg-mime", {"query", "filetype", item.native()}))
            type = std::string(unicode::trim_white_space(*answer));
        // An empty answer is stored too, so a failing extension is not asked again. The map takes
        // its copy before the string is moved away below.
        by_key.emplace(key, type);
        types.push_back(std::move(type));
    }
    return types;
}

// Every item needs at least one matching pattern, and different items may match different ones. A
// menu without patterns covers no item, while an empty list of types is covered by any menu.
bool applies_to_all(const std::vector<std::string>& patterns, const std::vector<std::string>& types) {
    return std::ranges::all_of(types, [&](const std::string& type) {
        return std::ranges::any_of(patterns,
                                   [&](const std::string& pattern) { return service_pattern_matches(pattern, type); });
    });
}

// The entries of a folder listing in path order; nothing when it cannot be listed.
std::vector<fs::path> sorted(std::vector<fs::path> paths) {
    std::ranges::sort(paths, [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
    return paths;
}

// Makes one command for the whole selection, which the script gets twice: as arguments and as a
// list in the environment. Each path in the list ends with a line break, so "/a/x" and "/a/y" give
// "/a/x\n/a/y\n".
std::vector<LaunchCommand> script_commands(const fs::path& script, const std::vector<fs::path>& paths) {
    LaunchCommand command;
    command.program = script.native();
    std::string selected;
    for (const fs::path& path : paths) {
        command.args.push_back(path.native());
        selected += path.native();
        selected += '\n';
    }
    // The first path's folder stands for the whole selection, even when the others lie elsewhere.
    fs::path folder = paths.empty() ? fs::path("/") : paths.front().parent_path();
    // A bare relative name such as "x" has an empty parent path.
    if (folder.empty()) folder = "/";
    command.env = {{"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", std::move(selected)},
                   {"NAUTILUS_SCRIPT_CURRENT_URI", quillon_linux::file_uri(folder)}};
    return {std::move(command)};
}

// The commands of a Services choice, or none when it cannot run now.
std::optional<std::vector<LaunchCommand>> service_commands(std::string_view id, const std::vector<fs::path>& paths) {
    // The folders are looked up and the files read again here, because a menu may have been open
    // for a while since discover_services made the id.
    const quillon_linux::ServiceMenuDirs dirs = quillon_linux::service_menu_dirs();
    if (id.starts_with(kScriptPrefix)) {
        const fs::path script(std::string(id.substr(kScriptPrefix.size())));
        // The id is only text, so the script must still lie directly in the scripts folder and
        // still be executable. A path anywhere else is refused.
        if (!same_path(script.parent_path(), dirs.scripts) || !is_executable_file(script)) return std::nullopt;
        return script_commands(script, paths);
    }
    if (!id.starts_with(kMenuPrefix)) return std::nullopt;
    const std::string_view rest = id.substr(kMenuPrefix.size());
    // The last "#" splits the id, so the file's path may hold one itself: "/m/a#b.desktop#Open"
    // gives "/m/a#b.desktop" and "Open".
    const std::size_t hash = rest.rfind('#');
    if (hash == std::string_view::npos) return std::nullopt;
    const fs::path file(std::string(rest.substr(0, hash)));
    const std::string_view action_name = rest.substr(hash + 1);
    // The file must lie directly in one of the menu folders. The match also supplies that folder's
    // flag, so the file is parsed under the same terms as in discover_services.
    const auto dir = std::ranges::find_if(dirs.menus, [&](const quillon_linux::ServiceMenuDir& candidate) {
        return same_path(candidate.path, file.parent_path());
    });
    if (dir == dirs.menus.end()) return std::nullopt;
    const auto menu = quillon_linux::parse_service_menu(file, dir->trusted);
    if (!menu) return std::nullopt;
    // The action is found by its id in the file as it is now, so a changed Exec line takes effect
    // without a new menu.
    const auto action = std::ranges::find_if(
        menu->actions, [&](const quillon_linux::ServiceAction& candidate) { return candidate.id == action_name; });
    if (action == menu->actions.end()) return std::nullopt;
    return quillon_linux::expand_exec_line(action->exec, paths);
}

}  // namespace

bool service_pattern_matches(std::string_view pattern, std::string_view type) {
    if (pattern == "all/all") return true;
    // An unknown, empty type counts as a file here; only folders are left out.
    if (pattern == "all/allfiles") return type != kFolderType;
    if (pattern.ends_with("/*")) return type.substr(0, type.find('/')) == pattern.substr(0, pattern.size() - 2);
    return pattern == type;
}

std::vector<ServiceChoice> discover_services(const std::vector<fs::path>& items) {
    // Without this return every parsed menu would apply, since applies_to_all is true for an empty
    // list of types.
    if (items.empty()) return {};
    const quillon_linux::ServiceMenuDirs dirs = quillon_linux::service_menu_dirs();
    // The types are found once for all menus, because each new extension may cost a process run.
    const std::vector<std::string> types = item_types(items);

    std::vector<ServiceChoice> found;
    for (const quillon_linux::ServiceMenuDir& dir : dirs.menus) {
        auto listing = quillon::fs::open_dir_at(AT_FDCWD, dir.path.c_str(), quillon::fs::FollowLinks::Yes);
        // A folder that is missing or cannot be opened is skipped and the others still count.
        if (!listing) continue;
        for (const fs::path& file : sorted(quillon_linux::desktop_files_in_dir(dir.path, listing->get()).paths)) {
            const auto menu = quillon_linux::parse_service_menu(file, dir.trusted);
            if (!menu || !applies_to_all(menu->mime_types, types)) continue;
            for (const quillon_linux::ServiceAction& action : menu->actions)
                found.push_back({std::string(kMenuPrefix) + file.native() + "#" + action.id, action.name});
        }
    }
    if (auto listing = quillon::fs::open_dir_at(AT_FDCWD, dirs.scripts.c_str(), quillon::fs::FollowLinks::Yes)) {
        // Scripts declare no MIME types, so each executable one is offered for any selection.
        for (const fs::path& script : sorted(quillon_linux::dir_entry_paths(dirs.scripts, listing->get()).paths)) {
            if (!is_executable_file(script)) continue;
            // The id keeps the file name's raw bytes so that start_service finds the file again;
            // only the label is made valid UTF-8.
            found.push_back({std::string(kScriptPrefix) + script.native(), lossy_utf8(script.filename().native())});
        }
    }

    // Each label is lowered once and paired with its index in `found`. Sorting looks at the label
    // alone, so equal labels keep the order found: menu folders first, by file path within each,
    // then scripts.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) keys.emplace_back(unicode::to_lower_full(found[i].label), i);
    std::ranges::stable_sort(keys, {}, &std::pair<std::string, std::size_t>::first);
    std::vector<ServiceChoice> choices;
    // The cut comes after sorting, so it keeps the first labels of the alphabet and not the first
    // files read. Each index occurs once, so no choice is moved from twice.
    for (std::size_t i = 0; i < keys.size() && i < kMaxServiceChoices; ++i)
        choices.push_back(std::move(found[keys[i].second]));
    return choices;
}

std::vector<ShareSender> probe_senders(const std::vector<fs::path>&, std::chrono::milliseconds kdeconnect_limit) {
    using quillon_linux::command_exists;
    std::vector<ShareSender> senders;
    if (command_exists("xdg-email")) senders.push_back({"email", ShareSender::Kind::Email, {}});
    if (command_exists("kdeconnect-cli")) {
        // A listing that gives no answer adds no devices, and the other senders are still
        // returned.
        if (const auto listing = quillon_linux::run_capture("kdeconnect-cli", {"--list-available", "--id-name-only"},
                                                            kdeconnect_limit)) {
            for (auto& [device, name] : quillon_linux::parse_kdeconnect_devices(*listing))
                senders.push_back({"kdeconnect:" + device, ShareSender::Kind::Device, std::move(name)});
        }
    }
    // One entry stands for both programs; start_send picks between them when it runs.
    if (command_exists("bluetooth-sendto") || command_exists("bluedevil-sendfile"))
        senders.push_back({"bluetooth", ShareSender::Kind::Bluetooth, {}});
    return senders;
}

StartupProbe probe_installed() {
    StartupProbe probe;
    probe.code_editors = quillon_linux::find_code_editor();
    probe.terminals = quillon_linux::installed_terminals();
    probe.share_senders_available = quillon_linux::has_share_senders();
    probe.services_available = quillon_linux::has_service_menus();
    return probe;
}

StartupProbe probe_share_targets(const std::optional<fs::path>& state_path) {
    std::optional<quillon::fs::TomlTable> document;
    if (state_path) document = settings::read_toml_file(*state_path);
    StartupProbe probe = probe_installed();
    probe.state_document = std::move(document);
    return probe;
}

bool start_service(std::string_view id, const std::vector<fs::path>& paths) {
    const auto commands = service_commands(id, paths);
    return commands && quillon_linux::launch_desktop_app(*commands).has_value();
}

bool start_send(std::string_view id, const std::vector<fs::path>& paths) {
    std::vector<LaunchCommand> commands;
    if (id == "email") {
        LaunchCommand email{"xdg-email", {}, {}};
        // All items go into one message: two paths give "--attach /a --attach /b".
        for (const fs::path& path : paths) {
            email.args.emplace_back("--attach");
            email.args.push_back(path.native());
        }
        commands.push_back(std::move(email));
    } else if (id.starts_with("kdeconnect:")) {
        const std::string device(id.substr(std::string_view("kdeconnect:").size()));
        // One command per item, since each carries a single "--share" path.
        for (const fs::path& path : paths)
            commands.push_back({"kdeconnect-cli", {"-d", device, "--share", path.native()}, {}});
    } else if (id == "bluetooth") {
        // Asked again because the id does not say which program was found. bluetooth-sendto comes
        // first and takes all paths in one command; bluedevil-sendfile gets one command per path.
        if (quillon_linux::command_exists("bluetooth-sendto")) {
            LaunchCommand send{"bluetooth-sendto", {}, {}};
            for (const fs::path& path : paths) send.args.push_back(path.native());
            commands.push_back(std::move(send));
        } else if (quillon_linux::command_exists("bluedevil-sendfile")) {
            for (const fs::path& path : paths) commands.push_back({"bluedevil-sendfile", {"-f", path.native()}, {}});
        } else {
            return false;
        }
    } else {
        return false;
    }
    // Without paths a device or bluedevil-sendfile has no command, and that is reported as false.
    return !commands.empty() && quillon_linux::launch_desktop_app(commands).has_value();
}

std::string service_shown_name(std::string_view id) {
    // "script:/s/Resize" gives "Resize", and "menu:/m/a.desktop#Open" gives "a.desktop#Open".
    const std::size_t slash = id.rfind('/');
    return std::string(slash == std::string_view::npos ? id : id.substr(slash + 1));
}

}  // namespace quillon::app::desktop
