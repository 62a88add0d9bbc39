#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/transfer_item.h"
#include "fs/transfer_records.h"

// One copy, move or duplicate job from start to end: measuring, the checks of the
// destination and its free space, and the items one after another.
namespace quillon::fs {

class MountTableCache;

// What a job reaches beyond its files; empty members take the real ones. Tests put in
// a trash that fails or a mount table that names a network drive.
struct FileJobServices {
    std::shared_ptr<TrashFacility> trash;
    MountTableCache* mounts = nullptr;
};

// The room a file system offers to an unprivileged user: available blocks times the
// fragment size (the block size when that is 0); nothing when it cannot be asked or the
// product does not fit in 64 bits.
std::optional<std::uint64_t> available_bytes(const std::filesystem::path& path);

// The room of the file system holding `path`: what an unprivileged user may still fill,
// and its whole size; none when the file system cannot be asked.
struct VolumeSpace {
    std::uint64_t free = 0;
    std::uint64_t total = 0;
    bool operator==(const VolumeSpace&) const = default;
};
std::optional<VolumeSpace> volume_space(const std::filesystem::path& path);

// The copy workers for a job into `destination`: 2 on a network mount, else 4.
std::size_t copy_workers_for(const std::filesystem::path& destination, MountTableCache* mounts = nullptr);

// Runs one job on the calling thread (the job's worker) and answers what happened; it
// never fails as a whole: every failure is a problem of the outcome, and a stop shows as
// the outcome's stopped flag. Items go into `destination`, except for a duplicate, whose
// copies land beside their sources.
TransferOutcome run_file_job(TransferOperation operation, const std::vector<std::filesystem::path>& sources,
                             const std::filesystem::path& destination, std::shared_ptr<JobProgress> progress,
                             std::shared_ptr<JobControl> control, std::shared_ptr<ConflictResolver> resolver,
                             const FileJobServices& services = {});

}  // namespace quillon::fs
