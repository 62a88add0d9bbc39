#include "linux/system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <span>
#include <system_error>

#include "core/ascii.h"
#include "core/log.h"
#include "core/percent.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"
#include "linux/desktop_entry.h"
#include "linux/exec.h"
#include "linux/gio.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "quillon_linux::system";
constexpr unsigned kUsershareLimitSeconds = 2;

bool is_executable_file(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::optional<std::string_view> key(const DesktopGroup& group, std::string_view name) {
    const auto it = group.find(name);
    if (it == group.end()) return std::nullopt;
    return it->second;
}

// Items of the service-type keys that name types: a slash, and not a plugin marker.
bool names_a_type(std::string_view item) {
    return item.find('/') != std::string_view::npos && !item.ends_with("/Plugin");
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

// --- Service menus and scripts ---

ServiceMenuDirs service_menu_dirs(const EnvironmentView& env) {
    const XdgDataDirs data = xdg_data_dirs(env);
    ServiceMenuDirs dirs;
    const auto add = [&](const fs::path& base, bool trusted) {
        dirs.menus.push_back({base / "kio/servicemenus", trusted});
        dirs.menus.push_back({base / "kservices5/ServiceMenus", trusted});
    };
    add(data.data_home, false);
    for (const fs::path& dir : data.data_dirs) add(dir, true);
    dirs.scripts = data.data_home / "nautilus/scripts";
    return dirs;
}

bool has_service_menus(const EnvironmentView& env) {
    const ServiceMenuDirs dirs = service_menu_dirs(env);
    for (const ServiceMenuDir& dir : dirs.menus) {
        auto listing = quillon::fs::open_dir_at(AT_FDCWD, dir.path.c_str(), quillon::fs::FollowLinks::Yes);
        if (!listing) continue;
        if (!desktop_files_in_dir(dir.path, listing->get()).paths.empty()) return true;
    }
    auto scripts = quillon::fs::open_dir_at(AT_FDCWD, dirs.scripts.c_str(), quillon::fs::FollowLinks::Yes);
    if (!scripts) return false;
    for (const fs::path& path : dir_entry_paths(dirs.scripts, scripts->get()).paths) {
        if (is_executable_file(path)) return true;
    }
    return false;
}

EntryPaths dir_entry_paths(const fs::path& folder, int listing) {
    EntryPaths found;
    found.unreadable = quillon::fs::visit_entries(
        listing, [&](const quillon::fs::DirEntry& entry) { found.paths.push_back(folder / std::string(entry.name)); });
    if (found.unreadable > 0)
        QLOG_WARN(kLog, "{} read(s) of the folder {} failed; its other entries are listed", found.unreadable,
                  quillon::lossy_utf8(folder.native()));
    return found;
}

std::optional<ServiceMenu> parse_service_menu(const fs::path& path, bool trusted, const EnvironmentView& env) {
    if (!trusted && !is_executable_file(path)) return std::nullopt;
    const auto text = read_utf8_file(path);
    if (!text) return std::nullopt;
    const DesktopGroups groups = parse_desktop_file_groups(*text);
    const auto entry_it = groups.find("Desktop Entry");
    if (entry_it == groups.end()) return std::nullopt;
    const DesktopGroup& entry = entry_it->second;

    if (const auto hidden = key(entry, "Hidden"); hidden && quillon::ascii_lower(*hidden) == "true")
        return std::nullopt;
    if (const auto try_exec = key(entry, "TryExec"); try_exec && !command_exists(*try_exec, env)) return std::nullopt;

    ServiceMenu menu;
    menu.mime_types = split_desktop_list(key(entry, "MimeType"));
    for (std::string_view name : {"X-KDE-ServiceTypes", "ServiceTypes"}) {
        for (std::string& item : split_desktop_list(key(entry, name))) {
            if (names_a_type(item)) menu.mime_types.push_back(std::move(item));
        }
    }
    for (std::string& id : split_desktop_list(key(entry, "Actions"))) {
        const auto group = groups.find("Desktop Action " + id);
        if (group == groups.end()) continue;
        const auto name = key(group->second, "Name");
        const auto exec = key(group->second, "Exec");
        if (!name || !exec) continue;
        menu.actions.push_back({std::move(id), std::string(*name), std::string(*exec)});
    }
    if (menu.mime_types.empty() || menu.actions.empty()) return std::nullopt;
    return menu;
}

// --- Share targets ---

bool has_share_senders(const EnvironmentView& env) {
    for (std::string_view program : kShareSenders) {
        if (command_exists(program, env)) return true;
    }
    return false;
}

std::vector<KdeConnectDevice> parse_kdeconnect_devices(std::string_view text) {
    std::vector<KdeConnectDevice> devices;
    for (std::string_view line : lines_of(text)) {
        line = quillon::unicode::trim_white_space(line);
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        devices.emplace_back(std::string(line.substr(0, blank)),
                             std::string(quillon::unicode::trim_white_space(line.substr(blank + 1))));
    }
    return devices;
}

// --- Clipboard paths ---

std::optional<fs::path> local_path_of_uri_line(std::string_view line) {
    auto bytes = quillon::path_from_file_uri(line);
    if (!bytes) return std::nullopt;
    return fs::path(std::move(*bytes));
}

namespace {

// What the clipboard holds in `target`, read through wl-paste on Wayland, else xclip,
// within the helpers' time limit; kind timed out when the program holding the clipboard
// did not answer in it (a stalled one never does).
std::expected<std::string, SystemError> read_clipboard_target(std::string_view target, const EnvironmentView& env) {
    const auto wayland = env.get("WAYLAND_DISPLAY");
    const bool on_wayland = wayland && !wayland->empty();
    std::string program = on_wayland ? "wl-paste" : "xclip";
    std::vector<std::string> args =
        on_wayland ? std::vector<std::string>{"--no-newline", "--type", std::string(target)}
                   : std::vector<std::string>{"-selection", "clipboard", "-t", std::string(target), "-o"};
    if (!command_exists(program, env))
        return std::unexpected(SystemError::make(ErrorKind::NotFound, fmt::format("{} is not installed", program)));
    return run_capture_checked(std::move(program), std::move(args));
}

}  // namespace

std::optional<std::string> read_clipboard_as(std::string_view target, const EnvironmentView& env) {
    auto text = read_clipboard_target(target, env);
    if (!text) return std::nullopt;
    return std::move(*text);
}

namespace {

std::vector<fs::path> local_paths_of_lines(std::span<const std::string_view> lines) {
    std::vector<fs::path> paths;
    for (std::string_view line : lines) {
        line = quillon::unicode::trim_white_space(line);
        if (line.empty() || line.starts_with('#')) continue;
        if (auto path = local_path_of_uri_line(line)) paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace

std::vector<fs::path> read_clipboard_paths(const EnvironmentView& env) {
    const auto output = read_clipboard_as("text/uri-list", env);
    if (!output) return {};
    return local_paths_of_lines(lines_of(*output));
}

std::optional<ClipboardFiles> parse_copied_files(std::string_view text) {
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.empty()) return std::nullopt;
    const std::string_view word = quillon::unicode::trim_white_space(lines.front());
    if (word != "copy" && word != "cut") return std::nullopt;
    return ClipboardFiles{local_paths_of_lines(std::span(lines).subspan(1)), word == "cut"};
}

ClipboardFiles read_clipboard_files(const EnvironmentView& env) {
    const auto text = read_clipboard_target("x-special/gnome-copied-files", env);
    if (text) {
        if (std::optional<ClipboardFiles> files = parse_copied_files(*text); files && !files->paths.empty())
            return std::move(*files);
    } else if (text.error().kind == ErrorKind::TimedOut) {
        // Every other form would be asked of the same stalled holder.
        return {{}, false, true};
    }
    const auto list = read_clipboard_target("text/uri-list", env);
    if (!list) return {{}, false, list.error().kind == ErrorKind::TimedOut};
    return {local_paths_of_lines(lines_of(*list)), false};
}

std::string uri_list_line(const fs::path& path) {
    return file_uri(path) + "\r\n";
}

// --- Desktop facts ---

std::vector<std::string> desktop_names(std::string_view value) {
    std::vector<std::string> names;
    if (!quillon::is_valid_utf8(value)) return names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = value.find(':', start);
        const std::string_view name = value.substr(start, colon == std::string_view::npos ? colon : colon - start);
        names.push_back(quillon::ascii_lower(quillon::unicode::trim_white_space(name)));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return names;
}

std::vector<std::string> current_desktop_names(const EnvironmentView& env) {
    const auto value = env.get("XDG_CURRENT_DESKTOP");
    return value ? desktop_names(*value) : std::vector<std::string>{};
}

DesktopKind current_desktop(const EnvironmentView& env) {
    const std::vector<std::string> pieces = current_desktop_names(env);
    for (const std::string& piece : pieces) {
        if (piece == "kde") return DesktopKind::Kde;
    }
    for (const std::string& piece : pieces) {
        if (piece == "gnome" || piece == "ubuntu" || piece == "unity") return DesktopKind::Gnome;
    }
    return DesktopKind::Other;
}

std::optional<std::string> xml_attribute(std::string_view text, std::string_view name) {
    const std::string needle = std::string(name) + "=\"";
    const std::size_t at = text.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + needle.size();
    const std::size_t end = text.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(start, end - start));
}

std::optional<RecentBookmark> parse_recent_bookmark(std::string_view piece) {
    const auto href = xml_attribute(piece, "href");
    if (!href) return std::nullopt;
    auto path = local_path_of_uri_line(*href);
    if (!path) return std::nullopt;
    RecentBookmark bookmark;
    bookmark.path = std::move(*path);
    if (auto visited = xml_attribute(piece, "visited")) {
        bookmark.time = std::move(*visited);
    } else if (auto modified = xml_attribute(piece, "modified")) {
        bookmark.time = std::move(*modified);
    }
    return bookmark;
}

std::vector<std::string> parse_usershares(std::string_view output) {
    std::vector<std::string> paths;
    for (std::string_view line : lines_of(output)) {
        if (line.starts_with("path=")) paths.emplace_back(line.substr(5));
    }
    return paths;
}

std::vector<std::string> list_usershares() {
    // A hung net would hold the asking thread for good: it gets the time of the other
    // desktop probes.
    const auto output = run_with_timeout("net", {"usershare", "info"}, kUsershareLimitSeconds);
    if (!output) {
        if (output.error().kind == ErrorKind::TimedOut)
            QLOG_DEBUG(kLog, "net usershare info gave no answer in {} s; no shares listed", kUsershareLimitSeconds);
        return {};
    }
    return parse_usershares(*output);
}

}  // namespace quillon_linux
