#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sys/system_error.h"
#include "fs/file_job.h"
#include "linux/fstab.h"

// The volumes mounted for the user (sticks, cards and disks under the media folders,
// anything under /mnt, the network shares gvfs mounted) and the connected storage gvfs
// keeps beside them (phones, cameras, online accounts). Everything here runs on the
// background executor and never touches a window.
namespace quillon::app::places::storage {

// What kind of volume a row shows; the byte is stored and compared as it is.
enum class DriveKind : std::uint8_t {
    Internal = 0,
    External = 1,
    Usb = 2,
    MemoryCard = 3,
    Network = 5,
    DiskImage = 6,
};

// The row icon of a kind.
std::string_view drive_icon(DriveKind kind);

// One mounted volume of the Devices section.
struct DriveInfo {
    std::string label;           // the mount folder's name, or a network share's label; aliases come later
    std::filesystem::path path;  // the mount point: the record's identity
    bool ejectable = false;
    DriveKind kind = DriveKind::External;
    std::optional<fs::VolumeSpace> capacity;  // none for network shares, which may not answer

    bool operator==(const DriveInfo&) const = default;
};

// One folder of the Storage section.
struct ConnectedStorage {
    std::string name;  // its name under the gvfs folder
    std::filesystem::path path;

    bool operator==(const ConnectedStorage&) const = default;
};

// Where discovery looks; the defaults are the system's. The user's name and the gvfs
// folder come from USER and XDG_RUNTIME_DIR.
struct StorageSources {
    std::filesystem::path media = "/media";
    std::filesystem::path run_media = "/run/media";
    std::filesystem::path mnt = "/mnt";
    std::filesystem::path mounts = "/proc/mounts";
    quillon_linux::FstabSources fstab;
};

// The sources windows opened from now on take; tests point them at fixture folders.
StorageSources default_storage_sources();
void set_default_storage_sources(StorageSources sources);

// The folders under which volumes are mounted: /mnt, the user's folders under /media and
// /run/media (without USER neither) and the gvfs folder (without XDG_RUNTIME_DIR none).
std::vector<std::filesystem::path> removable_media_roots(const StorageSources& sources);

// The label of a gvfs network mount folder: the template ("{share} on {host}") filled
// for a share or volume mount, else the host; nothing for any other folder.
std::optional<std::string> share_label(const std::filesystem::path& path, std::string_view share_template);

// The mounted volumes, local ones by label and then mount point, gvfs network mounts
// after them; an error only when a media folder or its entries cannot be read.
std::expected<std::vector<DriveInfo>, SystemError> discover_volumes(const StorageSources& sources,
                                                                    std::string_view share_template);

// The gvfs folders that are no network mounts, by name; empty without XDG_RUNTIME_DIR
// (`runtime_dir` as read when the refresh started) or without a gvfs folder.
std::expected<std::vector<ConnectedStorage>, SystemError> list_connected_storage(
    const std::optional<std::string>& runtime_dir);

// What the mounted volumes watch compares: the gvfs network mount names, and the mounts
// under the media roots together with the idle fstab entries ("idle " and the point).
struct VolumeSnapshot {
    std::vector<std::string> network_mounts;
    std::vector<std::string> mount_texts;

    bool operator==(const VolumeSnapshot&) const = default;
};

VolumeSnapshot list_mounted_volumes(const StorageSources& sources);

}  // namespace quillon::app::places::storage
