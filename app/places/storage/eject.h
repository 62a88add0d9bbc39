#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/sys/system_error.h"

// Ejecting a mounted volume so that it can be unplugged: a disk is unmounted, then its
// encrypted container locked or its drive powered off; a network share or another gvfs
// location is unmounted through gio, with `umount` as the last resort. The work runs in
// the background; the window shows one line for its outcome and refreshes the drives.
namespace quillon::app::places::storage {

class StorageHost;

// What the worker is given.
struct EjectRequest {
    std::filesystem::path path;  // the volume's mount point
    bool network = false;        // a network share or other gvfs mount: no disk steps
    std::filesystem::path mounts_table = "/proc/mounts";
    unsigned gio_limit_seconds = 15;  // each gio unmount's limit
};

// The eject command on the volume mounted at `path`; a path that is no listed volume
// does nothing.
void eject_volume(StorageHost& host, const std::filesystem::path& path);

// The steps in order until one succeeds; the error of the last resort when none does.
std::expected<void, SystemError> eject_worker(const EjectRequest& request);

// Applies the outcome for the volume shown as `name`, refreshes the drive lists and
// reloads a shown Network view.
void eject_finished(StorageHost& host, std::expected<void, SystemError> result, const std::string& name);

}  // namespace quillon::app::places::storage
