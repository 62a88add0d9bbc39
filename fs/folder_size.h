#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "fs/network_mount.h"

// The total size of the files below a folder, as the file list shows it.
namespace quillon::fs {

enum class FolderSizeStatus : std::uint8_t {
    Complete,  // every entry below the folder was seen and no read failed
    Partial,   // stopped early (stop flag, time limit) or some entry could not be read
    Skipped,   // the folder lies on a network mount; nothing was read
};

struct FolderSize {
    std::uint64_t bytes = 0;  // meaningless when skipped
    FolderSizeStatus status = FolderSizeStatus::Complete;

    bool operator==(const FolderSize&) const = default;
};

// What count_folder_size asks of its surroundings, replaceable for tests; every member
// must be set.
struct FolderSizeEnvironment {
    std::function<bool(const std::filesystem::path&)> is_on_network_mount;
    MonotonicClock clock;
    std::function<std::optional<std::size_t>()> processors;
};

// The real surroundings: the shared mount-table cache, the steady clock and the
// processors available to the process.
FolderSizeEnvironment system_folder_size_environment();

// Adds up the apparent sizes of the regular files below `folder` on several threads:
// a file with several hard links counts once, links are not followed, other drives
// mounted inside are not entered, and the count gives up after 8 seconds or once
// `stop` is set (both looked at every 256 entries per thread). Blocks until done.
FolderSize count_folder_size(const std::filesystem::path& folder, const std::atomic<bool>& stop);
FolderSize count_folder_size(const std::filesystem::path& folder, const std::atomic<bool>& stop,
                             const FolderSizeEnvironment& environment);

}  // namespace quillon::fs
