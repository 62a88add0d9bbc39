/*
 * Turns desktop-entry text into groups of keys and those into application entries, and works out
 * the folders and files such text comes from. A file passes through read_utf8_file,
 * parse_desktop_file_groups and parse_desktop_entry in that order, each working on what the one
 * before accepted. load_desktop_entry_cached puts a stat check and a map in front of that path;
 * the map is the shared mutable state here, and one mutex guards it. The folder functions just
 * build paths from the environment, so a folder they return may not exist.
 */
#include "linux/desktop_entry.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "core/log.h"
#include "core/sys/read_file.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "quillon_linux::desktop_entry";

// The file's stamp and what parsing gave at that stamp. An empty `entry` under a matching stamp is
// an answer, not a miss.
struct CacheRecord {
    std::int64_t mtime_sec = 0;
    std::uint32_t mtime_nsec = 0;
    std::uint64_t size = 0;
    std::optional<DesktopEntry> entry;
};

// `lock` guards `records` and is held for map operations alone, so a slow file does not hold up
// other threads.
struct EntryCache {
    std::mutex lock;
    std::map<std::string, CacheRecord, std::less<>> records;
};

// A function-local static is built on first use, and the language makes that first use safe from
// several threads.
EntryCache& entry_cache() {
    static EntryCache cache;
    return cache;
}

// The cache key of a path: its components joined by single "/", without empty and "."
// components, so spellings of one path share a record. ".." is kept as it stands.
std::string cache_key(std::string_view path) {
    // "/usr//share/./a.desktop" becomes "/usr/share/a.desktop". Folding ".." by text could name a
    // different file when the folder before it is a link.
    std::string key;
    if (path.starts_with('/')) key = "/";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") {
            if (!key.empty() && !key.ends_with('/')) key += '/';
            key += part;
        }
        start = slash + 1;
    }
    return key;
}

// The view points into `group` and must not outlive it. An absent key gives none, which differs
// from a key with an empty value.
std::optional<std::string_view> value_of(const DesktopGroup& group, std::string_view key) {
    const auto found = group.find(key);
    if (found == group.end()) return std::nullopt;
    return found->second;
}

// The leading run of letters and digits of any script.
std::string_view letter_digit_prefix(std::string_view text) {
    // Advances by whole characters, so the cut cannot split a multi-byte one; an invalid byte ends
    // the run. "Foo-Bar" gives "Foo".
    std::size_t end = 0;
    while (end < text.size()) {
        const quillon::DecodedChar c = quillon::decode_utf8(text, end);
        if (!c.valid ||
            !(quillon::unicode::is_alphabetic(c.code_point) || quillon::unicode::is_numeric(c.code_point))) {
            break;
        }
        end += c.length;
    }
    return text.substr(0, end);
}

// `key` must already be lower-cased, since only the entry names are lowered here. A folder that
// cannot be opened counts as no match.
bool folder_has_name_starting_with(const fs::path& folder, std::string_view key) {
    auto listing = quillon::fs::open_dir_at(AT_FDCWD, folder.c_str(), quillon::fs::FollowLinks::Yes);
    if (!listing) return false;
    bool found = false;
    // A read of the listing that fails is passed over like any entry that does not match.
    (void)quillon::fs::visit_entries(listing->get(), [&](const quillon::fs::DirEntry& entry) {
        if (!found) found = quillon::unicode::to_lower_full(quillon::lossy_utf8(entry.name)).starts_with(key);
    });
    return found;
}

}  // namespace

DesktopGroups parse_desktop_file_groups(std::string_view text) {
    DesktopGroups groups;
    // Points into `groups`; std::map keeps its elements in place, so the pointer stays valid as
    // more groups are added.
    DesktopGroup* current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = quillon::unicode::trim_white_space(text.substr(start, end - start));
        // Advanced before the checks below, because each `continue` relies on it to reach the next
        // line.
        start = end + 1;

        if (line.empty() || line.front() == '#') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string_view name = line.substr(1, line.size() - 2);
            current = &groups.try_emplace(std::string(name)).first->second;
            continue;
        }
        // The first "=" splits the line, so "Exec=env A=b app" keeps "env A=b app" as its value.
        const std::size_t eq = line.find('=');
        // Keys above the first group header belong to no group and are dropped.
        if (eq == std::string_view::npos || current == nullptr) continue;
        const std::string_view key = quillon::unicode::trim_white_space(line.substr(0, eq));
        // Tests the key alone, so a "[" in a value does no harm.
        if (key.find('[') != std::string_view::npos) continue;
        current->try_emplace(std::string(key), std::string(quillon::unicode::trim_white_space(line.substr(eq + 1))));
    }
    return groups;
}

std::vector<std::string> split_desktop_list(std::optional<std::string_view> value) {
    std::vector<std::string> items;
    if (!value) return items;
    std::size_t start = 0;
    // "<=" allows a last pass at the very end, where the empty piece is skipped: "a;b, c;" gives
    // a, b and c.
    while (start <= value->size()) {
        std::size_t end = value->find_first_of(";,", start);
        if (end == std::string_view::npos) end = value->size();
        const std::string_view item = quillon::unicode::trim_white_space(value->substr(start, end - start));
        if (!item.empty()) items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
    const DesktopGroups groups = parse_desktop_file_groups(text);
    const auto found = groups.find(std::string_view("Desktop Entry"));
    if (found == groups.end() || found->second.empty()) return std::nullopt;
    const DesktopGroup& group = found->second;

    // An absent key compares unequal to any text, so a missing "Type" refuses the entry, while a
    // missing "NoDisplay" or "Hidden" lets it through.
    if (value_of(group, "Type") != "Application") return std::nullopt;
    if (value_of(group, "NoDisplay") == "true" || value_of(group, "Hidden") == "true") return std::nullopt;
    const auto name = value_of(group, "Name");
    const auto exec = value_of(group, "Exec");
    // Presence is what counts: "Exec=" with nothing after it is accepted and gives an empty
    // `exec`.
    if (!name || !exec) return std::nullopt;

    DesktopEntry entry;
    entry.name = std::string(*name);
    entry.exec = std::string(*exec);
    if (const auto icon = value_of(group, "Icon")) entry.icon_name = std::string(*icon);
    entry.mime_types = split_desktop_list(value_of(group, "MimeType"));
    return entry;
}

std::optional<DesktopEntry> load_desktop_entry_cached(const fs::path& path) {
    // The stamp is taken before the file is read. If the file changes in between, the record pairs
    // the old stamp with newer text, and the next load sees a different stamp and reads again; the
    // other order could keep old text under a new stamp.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const auto mtime_sec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    const auto mtime_nsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::string key = cache_key(path.native());

    EntryCache& cache = entry_cache();
    {
        const std::lock_guard guard(cache.lock);
        const auto found = cache.records.find(key);
        if (found != cache.records.end() && found->second.mtime_sec == mtime_sec &&
            found->second.mtime_nsec == mtime_nsec && found->second.size == size) {
            // The copy is made while the lock is held, so another thread replacing the record
            // cannot disturb it.
            return found->second.entry;
        }
    }

    // Read and parsed without the lock: two threads missing on one path both parse it,
    // and the later store wins.
    std::optional<DesktopEntry> entry;
    if (const auto text = read_utf8_file(path)) entry = parse_desktop_entry(*text);

    const std::lock_guard guard(cache.lock);
    // Must overwrite: a plain insert would keep the record with the old stamp, and each later load
    // of a changed file would parse it again.
    cache.records.insert_or_assign(key, CacheRecord{mtime_sec, mtime_nsec, size, entry});
    return entry;
}

// "/a::/b" gives "/a", "" and "/b", and an empty `value` gives one empty path, so callers here
// test for an empty variable first.
std::vector<fs::path> split_folder_list(std::string_view value) {
    std::vector<fs::path> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = value.find(':', start);
        if (colon == std::string_view::npos) {
            entries.emplace_back(std::string(value.substr(start)));
            return entries;
        }
        entries.emplace_back(std::string(value.substr(start, colon - start)));
        start = colon + 1;
    }
}

// One invalid byte rejects the whole file, so the parsers do not get half-usable text.
std::optional<std::string> read_utf8_file(const fs::path& path) {
    auto text = quillon::read_file(path);
    if (!text || !quillon::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

XdgDataDirs xdg_data_dirs(const EnvironmentView& env) {
    const fs::path home(std::string(env.get("HOME").value_or("")));
    XdgDataDirs dirs;
    const auto data_home = env.get("XDG_DATA_HOME");
    dirs.data_home = data_home && !data_home->empty() ? fs::path(std::string(*data_home)) : home / ".local/share";
    const auto data_dirs = env.get("XDG_DATA_DIRS");
    if (data_dirs && !data_dirs->empty()) {
        dirs.data_dirs = split_folder_list(*data_dirs);
    } else {
        dirs.data_dirs = {"/usr/local/share", "/usr/share"};
    }
    return dirs;
}

// The order is a precedence: lookups take the first file of a name, so the data home must stay in
// front for a user's files to override the system's.
std::vector<fs::path> application_dirs(const EnvironmentView& env) {
    const XdgDataDirs dirs = xdg_data_dirs(env);
    std::vector<fs::path> folders;
    folders.reserve(dirs.data_dirs.size() + 1);
    folders.push_back(dirs.data_home / "applications");
    for (const fs::path& dir : dirs.data_dirs) folders.push_back(dir / "applications");
    return folders;
}

// `folder` only prefixes the names found, so it must be the path of the folder opened as
// `listing`.
DesktopFileListing desktop_files_in_dir(const fs::path& folder, int listing) {
    DesktopFileListing found;
    found.unreadable = quillon::fs::visit_entries(listing, [&](const quillon::fs::DirEntry& entry) {
        const std::string_view name = entry.name;
        const std::size_t dot = name.rfind('.');
        // A leading dot alone is not an extension, so ".desktop" is skipped; "a.b.desktop" is
        // taken and "a.desktop.bak" is not.
        if (dot == std::string_view::npos || dot == 0) return;
        if (name.substr(dot + 1) == "desktop") found.paths.push_back(folder / std::string(name));
    });
    if (found.unreadable > 0)
        QLOG_WARN(kLog, "{} read(s) of the folder {} failed; its other desktop files are listed", found.unreadable,
                  quillon::lossy_utf8(folder.native()));
    return found;
}

// A guess by name prefix: "Paint Pro" gives the key "paint", which matches "paint-2.desktop" but
// also "painter.desktop".
bool app_seems_installed(std::string_view name, const EnvironmentView& env,
                         std::span<const std::string_view> fixed_dirs) {
    const std::string key = quillon::unicode::to_lower_full(letter_digit_prefix(name));
    // Very short keys would match unrelated entries. The limit counts bytes, so a single character
    // of three bytes passes.
    if (key.size() < 3) return false;
    for (std::string_view folder : fixed_dirs) {
        if (folder_has_name_starting_with(fs::path(std::string(folder)), key)) return true;
    }
    const auto home = env.get("HOME");
    // Without this test an empty HOME would turn the folder into one relative to the working
    // directory.
    return home && !home->empty() &&
           folder_has_name_starting_with(fs::path(std::string(*home)) / ".local/share/applications", key);
}

std::size_t desktop_entry_cache_size_for_testing() {
    EntryCache& cache = entry_cache();
    const std::lock_guard guard(cache.lock);
    return cache.records.size();
}

// Takes the same lock as the loader; the next load of any path then reads its file again.
void clear_desktop_entry_cache_for_testing() {
    EntryCache& cache = entry_cache();
    const std::lock_guard guard(cache.lock);
    cache.records.clear();
}

}  // namespace quillon_linux
