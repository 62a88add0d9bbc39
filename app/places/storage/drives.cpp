#include "app/places/storage/drives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "app/settings/copy.h"
#include "core/ascii.h"
#include "core/path.h"
#include "core/sys/environment.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/mounts.h"
#include "fs/path_key.h"
#include "linux/exec.h"
#include "linux/gvfs.h"

namespace quillon::app::places::storage {
namespace {

namespace stdfs = std::filesystem;

std::mutex& sources_mutex() {
    static std::mutex mutex;
    return mutex;
}

StorageSources& sources_cell() {
    static StorageSources sources;
    return sources;
}

// One folder entry that is a folder: its name and path.
struct FolderEntry {
    std::string name;
    stdfs::path path;
};

// The folders in `root`, links never taken; a missing root has none. An entry of no given
// type whose metadata cannot be read is skipped, or fails the listing when `strict`.
std::expected<std::vector<FolderEntry>, SystemError> list_folders(const stdfs::path& root, bool strict) {
    std::vector<FolderEntry> out;
    DIR* dir = ::opendir(root.c_str());
    if (!dir) {
        const int error = errno;
        if (error == ENOENT) return out;
        return std::unexpected(SystemError::from_errno(error));
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) return std::unexpected(SystemError::last_os_error());
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat((root / std::string(name)).c_str(), &st) != 0) {
                if (strict) return std::unexpected(SystemError::last_os_error());
                continue;
            }
            is_folder = S_ISDIR(st.st_mode);
        }
        if (is_folder) out.push_back({lossy_utf8(name), root / std::string(name)});
    }
    return out;
}

const fs::MountEntry* mount_at(const fs::MountMap& table, const stdfs::path& path) {
    const auto found = table.find(fs::path_key(path.native()));
    return found == table.end() ? nullptr : &found->second;
}

std::string last_name(const stdfs::path& path) {
    return lossy_utf8(last_path_name(path.native()));
}

// Kind and eject flag of a local mount, from lsblk's removable, hotplug and transport.
void classify_block(DriveInfo& drive, const StorageSources& sources, const std::string& device) {
    // "--" keeps a device named like an option from being read as one.
    auto output = quillon_linux::run_output("lsblk", {"-ndo", "RM,HOTPLUG,TRAN", "--", device});
    if (!output) {
        drive.kind = DriveKind::External;
        drive.ejectable = false;
        return;
    }
    const std::vector<std::string_view> pieces = unicode::split_at_white_space(*output);
    const auto piece = [&](std::size_t i) { return i < pieces.size() ? pieces[i] : std::string_view(); };
    const bool removable = piece(0) == "1";
    const bool hotplug = piece(1) == "1";
    const std::string transport = ascii_lower(piece(2));
    drive.ejectable =
        removable || hotplug || path_within(drive.path, sources.media) || path_within(drive.path, sources.run_media);
    if (transport.find("virtual") != std::string::npos)
        drive.kind = DriveKind::DiskImage;
    else if (transport == "sd" || transport.find("mmc") != std::string::npos)
        drive.kind = DriveKind::MemoryCard;
    else if (transport.find("usb") != std::string::npos)
        drive.kind = DriveKind::Usb;
    else
        drive.kind = removable || hotplug ? DriveKind::External : DriveKind::Internal;
}

std::optional<stdfs::path> user_folder(const stdfs::path& base) {
    const auto user = env_value("USER");
    if (!user) return std::nullopt;
    return base / *user;
}

}  // namespace

std::string_view drive_icon(DriveKind kind) {
    switch (kind) {
        case DriveKind::Internal:
            return "hard-drive";
        case DriveKind::External:
            return "hard-drives";
        case DriveKind::Usb:
            return "usb";
        case DriveKind::MemoryCard:
            return "sd-card";
        case DriveKind::Network:
            return "network";
        case DriveKind::DiskImage:
            return "disc";
    }
    return "hard-drives";
}

StorageSources default_storage_sources() {
    std::lock_guard lock(sources_mutex());
    return sources_cell();
}

void set_default_storage_sources(StorageSources sources) {
    std::lock_guard lock(sources_mutex());
    sources_cell() = std::move(sources);
}

std::vector<stdfs::path> removable_media_roots(const StorageSources& sources) {
    std::vector<stdfs::path> roots{sources.mnt};
    if (auto media = user_folder(sources.media)) roots.push_back(std::move(*media));
    if (auto run_media = user_folder(sources.run_media)) roots.push_back(std::move(*run_media));
    if (auto gvfs = quillon_linux::gvfs_root()) roots.push_back(std::move(*gvfs));
    return roots;
}

std::optional<std::string> share_label(const stdfs::path& path, std::string_view share_template) {
    if (!quillon_linux::gvfs_mount_of(path)) return std::nullopt;
    const auto mount = quillon_linux::parse_gvfs_mount_name(last_path_name(path.native()));
    if (!mount) return std::nullopt;
    if (!mount->share) return mount->host;
    return settings::fill_placeholder(settings::fill_placeholder(share_template, "{share}", *mount->share), "{host}",
                                      mount->host);
}

std::expected<std::vector<DriveInfo>, SystemError> discover_volumes(const StorageSources& sources,
                                                                    std::string_view share_template) {
    std::vector<stdfs::path> roots;
    if (auto media = user_folder(sources.media)) roots.push_back(std::move(*media));
    if (auto run_media = user_folder(sources.run_media)) roots.push_back(std::move(*run_media));
    roots.push_back(sources.mnt);

    std::vector<DriveInfo> drives;
    for (const stdfs::path& root : roots) {
        if (same_path(root, stdfs::path("/"))) continue;
        auto entries = list_folders(root, false);
        if (!entries) return std::unexpected(std::move(entries.error()));
        for (FolderEntry& entry : *entries) {
            if (entry.name.starts_with('.')) continue;
            drives.push_back({std::move(entry.name), std::move(entry.path), false, DriveKind::External, std::nullopt});
        }
    }
    std::stable_sort(drives.begin(), drives.end(), [](const DriveInfo& a, const DriveInfo& b) {
        if (a.label != b.label) return a.label < b.label;
        return a.path.compare(b.path) < 0;
    });
    drives.erase(std::unique(drives.begin(), drives.end(),
                             [](const DriveInfo& a, const DriveInfo& b) { return same_path(a.path, b.path); }),
                 drives.end());

    if (const fs::MountMap table = fs::read_mounts(sources.mounts); !table.empty())
        std::erase_if(drives, [&](const DriveInfo& drive) { return !fs::is_mounted(drive.path, table); });

    if (auto gvfs = quillon_linux::gvfs_root()) {
        for (quillon_linux::ListedGvfsMount& mount : quillon_linux::list_gvfs_mounts(*gvfs)) {
            std::string name = last_name(mount.path);
            if (name.empty()) continue;
            drives.push_back({std::move(name), std::move(mount.path), false, DriveKind::External, std::nullopt});
        }
    }

    const fs::MountMap table = fs::read_mounts(sources.mounts);
    for (DriveInfo& drive : drives) {
        if (quillon_linux::gvfs_mount_of(drive.path)) {
            drive.kind = DriveKind::Network;
            drive.ejectable = true;
        } else if (const fs::MountEntry* mount = mount_at(table, drive.path); !mount) {
            drive.kind = DriveKind::External;
            drive.ejectable = false;
        } else if (fs::is_network_fs_type(mount->fs_type) || mount->fs_type.starts_with("fuse.gvfs")) {
            drive.kind = DriveKind::Network;
            drive.ejectable = true;
        } else {
            classify_block(drive, sources, mount->device);
        }
        if (auto label = share_label(drive.path, share_template)) drive.label = std::move(*label);
        // A share whose server went away can hold a statfs for minutes, so only local
        // volumes are measured.
        if (drive.kind != DriveKind::Network) drive.capacity = fs::volume_space(drive.path);
    }
    return drives;
}

std::expected<std::vector<ConnectedStorage>, SystemError> list_connected_storage(
    const std::optional<std::string>& runtime_dir) {
    if (!runtime_dir || runtime_dir->empty()) return std::vector<ConnectedStorage>{};
    const stdfs::path gvfs = stdfs::path(*runtime_dir) / "gvfs";
    auto entries = list_folders(gvfs, true);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::vector<ConnectedStorage> out;
    for (FolderEntry& entry : *entries) out.push_back({std::move(entry.name), std::move(entry.path)});
    std::stable_sort(out.begin(), out.end(), [](const ConnectedStorage& a, const ConnectedStorage& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.path.compare(b.path) < 0;
    });
    out.erase(
        std::unique(out.begin(), out.end(),
                    [](const ConnectedStorage& a, const ConnectedStorage& b) { return same_path(a.path, b.path); }),
        out.end());
    std::erase_if(out, [](const ConnectedStorage& entry) {
        const std::string_view name = last_path_name(entry.path.native());
        return is_valid_utf8(name) && quillon_linux::parse_gvfs_mount_name(name).has_value();
    });
    return out;
}

VolumeSnapshot list_mounted_volumes(const StorageSources& sources) {
    VolumeSnapshot snapshot;
    if (auto gvfs = quillon_linux::gvfs_root()) {
        quillon_linux::gvfs_mount_names(*gvfs,
                                        [&](std::string_view name) { snapshot.network_mounts.emplace_back(name); });
        std::sort(snapshot.network_mounts.begin(), snapshot.network_mounts.end());
    }
    const std::vector<stdfs::path> roots = removable_media_roots(sources);
    const fs::MountMap table = fs::read_mounts(sources.mounts);
    for (const auto& item : table) {
        const std::string& point = item.first;
        const stdfs::path mount_point(point);
        const stdfs::path parent = mount_point.parent_path();
        const bool under_root =
            std::any_of(roots.begin(), roots.end(), [&](const stdfs::path& root) { return same_path(parent, root); });
        if (under_root && fs::is_mounted(mount_point, table)) snapshot.mount_texts.push_back(lossy_utf8(point));
    }
    for (const quillon_linux::DriveListEntry& idle : quillon_linux::read_fstab(sources.fstab))
        snapshot.mount_texts.push_back("idle " + idle.path);
    std::sort(snapshot.mount_texts.begin(), snapshot.mount_texts.end());
    return snapshot;
}

}  // namespace quillon::app::places::storage
