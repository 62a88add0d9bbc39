#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The mount folders the desktop's virtual file system keeps under the user's runtime
// folder, one per mounted network location, named after what is mounted there.
namespace quillon_linux {

// One mounted location, read back from its folder's name.
struct GvfsMount {
    std::string protocol;              // "dav", "davs", "smb", "sftp", "ftp", "nfs" or "afp"
    std::string host;                  // never empty
    std::optional<std::string> share;  // an SMB share or an AFP volume
    std::optional<std::string> user;

    bool operator==(const GvfsMount&) const = default;
};

// A mount together with the folder it shows up in.
struct ListedGvfsMount {
    GvfsMount mount;
    std::filesystem::path path;

    bool operator==(const ListedGvfsMount&) const = default;
};

// XDG_RUNTIME_DIR/gvfs; nothing when the variable is unset or empty.
std::optional<std::filesystem::path> gvfs_root();

// The mount a folder name describes ("smb-share:server=nas,share=media"), or nothing.
std::optional<GvfsMount> parse_gvfs_mount_name(std::string_view name);

// Every "%" and two hex digits becomes that byte, then the bytes are read as UTF-8 with
// U+FFFD for invalid sequences. "+" stays.
std::string percent_decode(std::string_view text);

// The mount folders in `folder`, sorted by path; other entries are left out.
std::vector<ListedGvfsMount> list_gvfs_mounts(const std::filesystem::path& folder);

// Calls `each` with the name of every mount folder in `folder`, in listing order.
void gvfs_mount_names(const std::filesystem::path& folder, const std::function<void(std::string_view)>& each);

// Whether `path` is a mount folder: its last name parses and the folder above it is
// named "gvfs", wherever that lies.
bool gvfs_mount_of(const std::filesystem::path& path);

}  // namespace quillon_linux
