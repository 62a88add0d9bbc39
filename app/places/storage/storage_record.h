#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/places/storage/drives.h"
#include "linux/fstab.h"
#include "uikit/exec/task.h"

namespace quillon::app::places::storage {

// Drives and storage as the window knows them, written only by the storage refresh
// (app/places/storage/storage.h) and the mounts.
struct StorageRecord {
    // The connected-storage folders (phones, cameras, online accounts): a search inside
    // one filters the open folder only.
    std::vector<ConnectedStorage> connected;
    std::vector<DriveInfo> drives;
    std::vector<quillon_linux::DriveListEntry> mountable_drives;
    std::uint64_t generation = 0;
    uikit::Task<void> task;  // the running refresh; replacing it cancels the old one
    bool pending = false;    // a refresh runs and nothing is known yet
    bool volumes_failed = false;
    bool connected_failed = false;
    // Where discovery looks, taken from the process's default when the window opens.
    StorageSources sources;
    // The watches that start refreshes, living as long as the window; and how many
    // snapshots the mounted volumes watch has taken.
    std::vector<uikit::Task<void>> watches;
    std::uint64_t volume_snapshots = 0;
    // The ids of mountable drives whose mount is running: one mount per entry at a time.
    std::set<std::string> mounts_in_flight;
};

}  // namespace quillon::app::places::storage
