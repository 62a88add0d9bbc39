/*
 * Answers which application opens a type by a chain of lookups: environment variables give the
 * folders, the mimeapps.list texts found there merge into one map from type to desktop id, and
 * that id is matched against file names in the application folders. No result is kept here between
 * calls, so two queries in a row can differ when files change in between. The questions about the
 * file manager are these same queries asked with kFolderType. A change of default is handed to an
 * xdg-mime child process, and later queries notice it by reading the lists again.
 */
#include "linux/default_apps.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "core/path.h"
#include "core/unicode.h"
#include "fs/dir_fd.h"
#include "linux/desktop_entry.h"
#include "linux/process.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderType = "inode/directory";

// A variable set to the empty string counts as unset here, so callers reach their fallback instead
// of building paths from "".
std::optional<std::string_view> non_empty(std::optional<std::string_view> value) {
    if (value && !value->empty()) return value;
    return std::nullopt;
}

fs::path config_home(const EnvironmentView& env) {
    if (const auto dir = non_empty(env.get("XDG_CONFIG_HOME"))) return fs::path(std::string(*dir));
    return fs::path(std::string(env.get("HOME").value_or(""))) / ".config";
}

// stat follows links, so a link to a regular file counts, while a dangling link, a folder or a
// failed stat gives false.
bool is_regular_status(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct Candidate {
    fs::path path;
    std::string sort_name;  // the entry's name, fully lower-cased
    bool is_default = false;
};

}  // namespace

// The texts carry no path, so their position is their precedence: mimeapps_defaults lets earlier
// ones win, and reordering the folders changes which default applies.
std::vector<std::string> read_mimeapps_lists(const EnvironmentView& env) {
    std::vector<fs::path> folders{config_home(env)};
    if (const auto dirs = non_empty(env.get("XDG_CONFIG_DIRS"))) {
        for (fs::path& dir : split_folder_list(*dirs)) folders.push_back(std::move(dir));
    } else {
        folders.emplace_back("/etc/xdg");
    }
    for (fs::path& dir : application_dirs(env)) folders.push_back(std::move(dir));

    std::vector<std::string> texts;
    for (const fs::path& folder : folders) {
        if (auto text = read_utf8_file(folder / "mimeapps.list")) texts.push_back(std::move(*text));
    }
    return texts;
}

MimeDefaults mimeapps_defaults(std::span<const std::string> texts) {
    MimeDefaults defaults;
    for (const std::string& text : texts) {
        const DesktopGroups groups = parse_desktop_file_groups(text);
        const auto group = groups.find(std::string_view("Default Applications"));
        if (group == groups.end()) continue;
        for (const auto& [mime_type, value] : group->second) {
            std::vector<std::string> ids = split_desktop_list(value);
            // A value without ids, such as ";", does not claim the type, so a later text can still
            // set it.
            if (ids.empty()) continue;
            // try_emplace leaves an existing type alone. With "text/plain=a.desktop;b.desktop" in
            // the first text and "text/plain=c.desktop" in the second, the result is a.desktop.
            defaults.try_emplace(mime_type, std::move(ids.front()));
        }
    }
    return defaults;
}

namespace {

std::optional<std::string> default_id_for(std::string_view mime_type, const EnvironmentView& env) {
    const MimeDefaults defaults = mimeapps_defaults(read_mimeapps_lists(env));
    const auto found = defaults.find(mime_type);
    if (found == defaults.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// When no application folder holds the chosen id the answer is none; neither the next id in the
// list nor a later mimeapps.list is tried.
std::optional<fs::path> default_app_for_mime(std::string_view mime_type, const EnvironmentView& env) {
    const auto id = default_id_for(mime_type, env);
    if (!id) return std::nullopt;
    for (const fs::path& folder : application_dirs(env)) {
        fs::path candidate = folder / *id;
        if (is_regular_status(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<fs::path> desktop_files_for_mime(std::string_view mime_type, const EnvironmentView& env) {
    const auto default_id = default_id_for(mime_type, env);
    // Shared by all folders of the walk, which makes the order of application_dirs decide between
    // files of the same name.
    std::set<std::string, std::less<>> seen;
    std::vector<Candidate> candidates;
    for (const fs::path& folder : application_dirs(env)) {
        auto listing = quillon::fs::open_dir_at(AT_FDCWD, folder.c_str(), quillon::fs::FollowLinks::Yes);
        if (!listing) continue;
        for (fs::path& path : desktop_files_in_dir(folder, listing->get()).paths) {
            const std::string name = path.filename().native();
            // A refused file still claims its name, so a user's hidden copy hides the system's.
            if (!seen.insert(name).second) continue;
            const auto entry = load_desktop_entry_cached(path);
            // The name is already in `seen` here, so a user's copy that no longer lists the type
            // also takes the system's file out of the result.
            if (!entry ||
                std::find(entry->mime_types.begin(), entry->mime_types.end(), mime_type) == entry->mime_types.end()) {
                continue;
            }
            // Names are unique after the `seen` check, so at most one candidate is marked. A
            // default that does not list the type was dropped above and is not offered.
            const bool is_default = default_id && name == *default_id;
            candidates.push_back({std::move(path), quillon::unicode::to_lower_full(entry->name), is_default});
        }
    }
    // With "Beta", "alpha" and the default "Viewer", the order is Viewer, alpha, Beta. The path
    // settles equal names, so the result does not depend on listing order.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.is_default != b.is_default) return a.is_default;
        if (a.sort_name != b.sort_name) return a.sort_name < b.sort_name;
        return a.path.compare(b.path) < 0;
    });
    std::vector<fs::path> paths;
    paths.reserve(candidates.size());
    for (Candidate& candidate : candidates) paths.push_back(std::move(candidate.path));
    return paths;
}

// Compares the file name alone, so a copy of the desktop file in any application folder counts. A
// default whose file is missing gives false.
bool is_default_file_manager(const EnvironmentView& env) {
    const auto path = default_app_for_mime(kFolderType, env);
    return path && path->filename() == kOwnDesktopId;
}

// Unlike is_default_file_manager, this goes through the parsed entries, so a hidden file or one
// that does not list the folder type gives none.
std::optional<fs::path> own_desktop_file(const EnvironmentView& env) {
    for (fs::path& path : desktop_files_for_mime(kFolderType, env)) {
        if (path.filename() == kOwnDesktopId) return std::move(path);
    }
    return std::nullopt;
}

std::optional<fs::path> previous_folder_handler_path(const EnvironmentView& env) {
    fs::path base;
    if (const auto dir = non_empty(env.get("XDG_CONFIG_HOME"))) {
        base = std::string(*dir);
    } else if (const auto home = env.get("HOME")) {
        base = fs::path(std::string(*home)) / ".config";
    } else {
        return std::nullopt;
    }
    return base / "quillon/previous-folder-handler";
}

// Just the file name is passed on: "/opt/x/viewer.desktop" becomes "viewer.desktop". A later
// lookup takes the first application folder holding that name, which need not be the path given
// here.
std::expected<void, SystemError> set_default_app(const fs::path& desktop_file, std::string_view mime_type) {
    // ".." or the root alone names no application.
    const std::string id(quillon::last_path_name(desktop_file.native()));
    if (id.empty() || id == "..")
        return std::unexpected(SystemError::make(ErrorKind::InvalidInput, "not an application"));

    // A helper, not a program for the user: it inherits the environment unchanged.
    Command command("xdg-mime");
    command.arg("default").arg(id).arg(std::string(mime_type));
    command.in = Stdio::Null;
    auto child = spawn(command);
    if (!child) return std::unexpected(child.error());
    // Blocks the calling thread until xdg-mime ends; a failed wait and an unsuccessful exit are
    // reported as different errors.
    const auto status = child->wait();
    if (!status) return std::unexpected(status.error());
    if (!status->success())
        return std::unexpected(SystemError::make(ErrorKind::Other, "xdg-mime could not set the default"));
    return {};
}

}  // namespace quillon_linux
