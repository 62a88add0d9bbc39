/*
 * Recognises GVfs mounts by the names of their folders, such as "smb-share:server=nas,share=docs".
 * parse_gvfs_mount_name decides what counts as a mount name; the directory walk behind both
 * listing functions uses it, and so does gvfs_mount_of, which judges a path by its text without
 * touching the file system. Names that are not UTF-8 are refused on both ways, so a listed entry
 * and a checked path follow the same rule.
 */
#include "linux/gvfs.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>

#include "core/percent.h"
#include "core/utf8.h"

namespace quillon_linux {
namespace {

struct Prefix {
    // The text before the colon of a mount name, compared exactly.
    std::string_view name;
    std::string_view protocol;
    std::string_view share_key;  // empty: the kind has no share
};

constexpr Prefix kPrefixes[] = {
    {"ftp", "ftp", ""},
    {"nfs", "nfs", ""},
    {"dav", "dav", ""},
    {"sftp", "sftp", ""},
    {"smb-share", "smb", "share"},
    {"smb-server", "smb", ""},
    {"afp-volume", "afp", "volume"},
};

// Calls `each` with every entry name of `folder` that is UTF-8 and a mount name.
template <typename Each>
void walk_mount_names(const std::filesystem::path& folder, Each&& each) {
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened is treated like an empty one.
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!quillon::is_valid_utf8(name)) continue;
        // `name` points into the directory entry and is valid only during the call, so `each` must
        // copy what it keeps.
        if (auto mount = parse_gvfs_mount_name(name)) each(name, std::move(*mount));
    }
    ::closedir(dir);
}

}  // namespace

// An empty variable counts as unset. Whether the folder exists is not checked.
std::optional<std::filesystem::path> gvfs_root() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    return std::filesystem::path(runtime) / "gvfs";
}

std::string percent_decode(std::string_view text) {
    return quillon::lossy_utf8(quillon::percent_decode_bytes(text));
}

// Splits "kind:key=value,key=value" at the colon, then at the commas.
// "smb-share:server=nas,share=my%20docs" gives protocol "smb", host "nas" and share "my docs";
// unknown keys and parts without "=" are passed over.
std::optional<GvfsMount> parse_gvfs_mount_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view prefix_name = name.substr(0, colon);
    const auto prefix = std::ranges::find(kPrefixes, prefix_name, &Prefix::name);
    if (prefix == std::end(kPrefixes)) return std::nullopt;

    GvfsMount mount;
    bool ssl = false;
    std::string_view rest = name.substr(colon + 1);
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view part = rest.substr(0, comma);
        const std::size_t equals = part.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view key = part.substr(0, equals);
            // Decoded only after the splitting, so an encoded comma ("%2C") stays inside its
            // value. If a key is repeated, the last value wins.
            std::string value = percent_decode(part.substr(equals + 1));
            if (key == "host" || key == "server") {
                mount.host = std::move(value);
            } else if (key == "user") {
                mount.user = std::move(value);
            } else if (key == "ssl") {
                ssl = value == "true";
            } else if (!prefix->share_key.empty() && key == prefix->share_key) {
                mount.share = std::move(value);
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // A host is required, while an empty share is the same as none.
    if (mount.host.empty()) return std::nullopt;
    if (mount.share && mount.share->empty()) mount.share.reset();
    // "ssl=true" matters for "dav" alone and turns it into "davs".
    mount.protocol = prefix->name == "dav" && ssl ? "davs" : std::string(prefix->protocol);
    return mount;
}

std::vector<ListedGvfsMount> list_gvfs_mounts(const std::filesystem::path& folder) {
    std::vector<ListedGvfsMount> mounts;
    walk_mount_names(folder, [&](std::string_view name, GvfsMount mount) {
        mounts.push_back({std::move(mount), folder / std::string(name)});
    });
    // Within one folder, component order is the byte order of the names.
    std::ranges::sort(mounts, {}, [](const ListedGvfsMount& m) { return m.path.filename().native(); });
    return mounts;
}

// Names come in the order the folder yields them, unsorted, unlike list_gvfs_mounts.
void gvfs_mount_names(const std::filesystem::path& folder, const std::function<void(std::string_view)>& each) {
    walk_mount_names(folder, [&](std::string_view name, const GvfsMount&) { each(name); });
}

// True for the mount folder itself, with or without trailing slashes:
// "/run/user/1000/gvfs/sftp:host=nas" passes. A folder inside that mount does not, since its
// parent is not named "gvfs".
bool gvfs_mount_of(const std::filesystem::path& path) {
    std::string_view text = path.native();
    while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    // A bare name has no parent to check.
    if (slash == std::string_view::npos) return false;
    const std::string_view name = text.substr(slash + 1);
    std::string_view parent = text.substr(0, slash);
    while (parent.ends_with('/')) parent.remove_suffix(1);
    const std::string_view parent_name =
        parent.substr(parent.rfind('/') == std::string_view::npos ? 0 : parent.rfind('/') + 1);
    if (parent_name != "gvfs" || name.empty()) return false;
    return quillon::is_valid_utf8(name) && parse_gvfs_mount_name(name).has_value();
}

}  // namespace quillon_linux
