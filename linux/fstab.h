#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/mounts.h"

// The network shares of the system's static mount table that the user may mount now.
namespace quillon_linux {

// One network line of /etc/fstab. Device and mount point are bytes, like paths.
struct FstabEntry {
    std::string device;
    std::string mount_point;
    bool user_mountable = false;  // "user" or "users" among the options

    bool operator==(const FstabEntry&) const = default;
};

// The kinds of volume in the drive list.
enum class DriveListKind : std::uint8_t { FstabNetwork = 0, UnmountedFilesystem = 1, LockedEncrypted = 2 };

// One volume the user can mount and that is not mounted yet.
struct DriveListEntry {
    std::string path;    // the mount point, or a UDisks2 object path
    std::string name;    // for display
    std::string detail;  // the second text of the entry
    DriveListKind kind = DriveListKind::FstabNetwork;

    bool operator==(const DriveListEntry&) const = default;
};

// The SMB address of an fstab share ("//host/share"): "smb://host/share", or nothing.
std::optional<std::string> split_network_path(const DriveListEntry& entry);

// One line of /etc/fstab as a network entry, or nothing.
std::optional<FstabEntry> parse_fstab_line(std::string_view line);

// Where read_fstab reads its facts; the defaults are the system's.
struct FstabSources {
    std::filesystem::path fstab = "/etc/fstab";
    std::filesystem::path mounts = "/proc/mounts";
    std::optional<std::filesystem::path> gvfs_folder;  // nothing: gvfs_root()
};

// The network shares of /etc/fstab that are not mounted and that the user may mount
// (or that sit on an automount point), less those gvfs has mounted already. Never fails.
std::vector<DriveListEntry> read_fstab();
std::vector<DriveListEntry> read_fstab(const FstabSources& sources);

}  // namespace quillon_linux
