#include "app/startup/launch_plan.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/path.h"
#include "core/percent.h"

namespace quillon::app::startup {
namespace {

namespace stdfs = std::filesystem;

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    return true;
}

bool is_folder(const stdfs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists_following_links(const stdfs::path& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0;
}

bool exists_without_following(const stdfs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The path's components without empty and "." ones, and whether it is absolute.
struct Components {
    bool absolute = false;
    std::vector<std::string_view> parts;
};

Components components_of(const std::string& bytes) {
    Components out;
    out.absolute = !bytes.empty() && bytes.front() == '/';
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('/');
        const std::string_view part = rest.substr(0, end);
        if (!part.empty() && part != ".") out.parts.push_back(part);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

void add_folder(std::vector<stdfs::path>& folders, stdfs::path folder) {
    const bool known = std::ranges::any_of(folders, [&](const stdfs::path& f) { return same_path(f, folder); });
    if (!known) folders.push_back(std::move(folder));
}

}  // namespace

LaunchArgs parse_launch_args(std::span<const std::string> args) {
    LaunchArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty()) {
            out.targets.push_back(arg);
        } else if (starts_with_ignoring_case(arg, "/select,")) {
            out.reveal.push_back(arg.substr(8));
        } else if (arg.starts_with("--select=")) {
            out.reveal.push_back(arg.substr(9));
        } else if (arg == "--select") {
            if (i + 1 < args.size()) out.reveal.push_back(args[++i]);
        } else if (!arg.starts_with('-')) {
            out.targets.push_back(arg);
        }
    }
    return out;
}

std::optional<stdfs::path> target_to_path(std::string_view target) {
    if (target.empty()) return std::nullopt;
    if (!starts_with_ignoring_case(target, "file:")) return stdfs::path(std::string(target));
    auto bytes = path_from_file_uri(target);
    if (!bytes) return std::nullopt;
    return stdfs::path(std::move(*bytes));
}

SplitTargets split_launch_targets(std::span<const std::string> targets) {
    SplitTargets out;
    for (const std::string& target : targets) {
        const auto path = target_to_path(target);
        if (path && !is_folder(*path) && exists_without_following(*path))
            out.items.push_back(target);
        else
            out.open.push_back(target);
    }
    return out;
}

std::vector<stdfs::path> target_folders(std::span<const std::string> targets) {
    std::vector<stdfs::path> folders;
    for (const std::string& target : targets) {
        if (!target.empty() && target.front() == '-') continue;
        const auto path = target_to_path(target);
        struct stat st {};
        if (!path || !exists_following_links(*path, st)) continue;
        if (S_ISDIR(st.st_mode)) {
            add_folder(folders, *path);
            continue;
        }
        const Components parts = components_of(path->native());
        if (parts.parts.empty()) continue;
        stdfs::path parent = parts.absolute ? "/" : "";
        for (std::size_t i = 0; i + 1 < parts.parts.size(); ++i) parent /= std::string(parts.parts[i]);
        if (parent.empty()) continue;
        add_folder(folders, std::move(parent));
    }
    return folders;
}

std::vector<RevealGroup> group_by_folder(std::span<const std::string> targets) {
    std::vector<RevealGroup> groups;
    for (const std::string& target : targets) {
        const auto path = target_to_path(target);
        if (!path || !exists_without_following(*path)) continue;
        const Components parts = components_of(path->native());
        stdfs::path folder = *path;
        std::optional<std::string> name;
        if (!parts.parts.empty() && parts.parts.back() != "..") {
            folder = parts.absolute ? "/" : "";
            for (std::size_t i = 0; i + 1 < parts.parts.size(); ++i) folder /= std::string(parts.parts[i]);
            name = std::string(parts.parts.back());
        }
        auto group = std::ranges::find_if(groups, [&](const RevealGroup& g) { return same_path(g.folder, folder); });
        if (group == groups.end()) {
            groups.push_back({std::move(folder), {}});
            group = std::prev(groups.end());
        }
        if (name && std::ranges::find(group->names, *name) == group->names.end()) group->names.push_back(*name);
    }
    return groups;
}

LaunchPlan make_launch_plan(std::span<const std::string> args) {
    LaunchArgs parsed = parse_launch_args(args);
    SplitTargets split = split_launch_targets(parsed.targets);
    LaunchPlan plan;
    plan.reveal = std::move(parsed.reveal);
    plan.reveal.insert(plan.reveal.end(), split.items.begin(), split.items.end());
    plan.folders = target_folders(split.open);
    return plan;
}

StartFolder choose_start_folder(const LaunchPlan& plan, const std::optional<stdfs::path>& start_dir,
                                const std::optional<stdfs::path>& settings_file, const settings::Settings& settings,
                                const stdfs::path& home) {
    const auto session_file = settings::session_path_for(settings_file);
    // A session that is not reopened is still read: a damaged file is kept aside and told
    // now rather than replaced by the save at close.
    const auto chosen = [&](stdfs::path folder) {
        if (session_file) settings::check_session_file(*session_file);
        return StartFolder{std::move(folder), std::nullopt};
    };
    if (start_dir) return chosen(*start_dir);
    if (!plan.folders.empty()) return chosen(plan.folders.front());
    if (const auto groups = group_by_folder(plan.reveal); !groups.empty()) return chosen(groups.front().folder);

    stdfs::path home_folder = home.empty() ? stdfs::path("/") : home;
    if (!settings.reopen_last_session || !session_file) return chosen(std::move(home_folder));
    StartFolder out{std::move(home_folder), std::nullopt};
    out.session = settings::restore_session(*session_file);
    if (out.session) {
        if (auto folder = settings::session_tab_path(*out.session, settings.reopen_last_tabs))
            out.folder = std::move(*folder);
    }
    return out;
}

}  // namespace quillon::app::startup
