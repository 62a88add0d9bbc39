#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/sys/system_error.h"
#include "fs/partial_owner.h"
#include "fs/transfer_records.h"

// Copying one item, file or folder tree, to a new path: a file is written under its
// partial name and a folder is built under a staging folder beside its target, and each
// is renamed into place only when complete, never over an item that is there.
namespace quillon::fs {

// Which end of a file copy failed: reading the original or writing the copy.
enum class CopySide : std::uint8_t { Source, Target };

// One file the copy workers could not copy.
struct CopyFailure {
    std::filesystem::path source;
    std::string reason;
    // Where the copy was to go, under its final name once the copy is placed.
    std::filesystem::path target;
    CopySide side = CopySide::Source;
    ErrorKind kind = ErrorKind::Other;
    int os_error = 0;

    // The path of the end that failed.
    const std::filesystem::path& failed_path() const { return side == CopySide::Target ? target : source; }
};

// What a tree copy made.
struct CopyPlan {
    // Files the copy workers could not copy, in the order they failed.
    std::vector<CopyFailure> failures;
    // Every entry that is neither folder nor link (source, destination), in planning order.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files;
    // Every folder created (source, destination), parents before children.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> folders;
    // The source of every link recreated.
    std::vector<std::filesystem::path> links;
};

// Whether the copy workers write inside a staging folder (a folder copy) or place a
// single file themselves.
enum class CopyPlacement : std::uint8_t { InStagingFolder, SingleItem };

// What the copy workers of one tree copy share: the files still to copy, the failures
// met, and the single item a worker renamed into place.
class CopyWork {
public:
    explicit CopyWork(std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files);

    // The next (source, destination) in planning order, nothing when all are taken.
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> take();
    void add_failure(CopyFailure failure);
    std::vector<CopyFailure> take_failures();
    void mark_placed() { placed_.store(true); }
    bool placed() const { return placed_.load(); }

private:
    std::mutex queue_mutex_;
    std::deque<std::pair<std::filesystem::path, std::filesystem::path>> queue_;
    std::mutex failures_mutex_;
    std::vector<CopyFailure> failures_;
    std::atomic<bool> placed_{false};
};

// Copies `source` to `target`; a failed file inside a folder fails the copy with
// "{count} of the items inside could not be copied; the rest were. First: {path}:
// {reason}" while the rest stays copied, {path} being the end that failed. A single file
// that cannot be copied fails with its own error, the target's path before the reason
// when writing the copy failed.
std::expected<void, SystemError> copy_item(const TransferContext& context, const std::filesystem::path& source,
                                           const std::filesystem::path& target);

// Which folder copies take their target's name: whatever arrived (a copy keeps the files
// that could be copied), or only a copy without failures (a move, whose original is kept
// when anything is missing).
enum class CopyPlacing : std::uint8_t { WhatArrived, OnlyWhole };

// Plans the copy of `source` to `target`, copies its files on the context's copy workers
// and places the result; answers the plan with the final paths, whose failures list the
// files that could not be copied. With OnlyWhole, a folder copy with failures is removed
// instead of placed and the plan answered with its failures. A partial of the target
// left by a run that ended abruptly is swept first; any other item under the partial
// name fails the copy and stays.
std::expected<CopyPlan, SystemError> copy_tree(const TransferContext& context, const std::filesystem::path& source,
                                               const std::filesystem::path& destination,
                                               CopyPlacing placing = CopyPlacing::WhatArrived);

// Creates the folders and links of `source` under `destination` (folders readable by
// their owner alone until the copy ends) and lists its files in `plan`, depth first.
// Given a claim, the folder `destination` is claimed for this process once created.
std::expected<void, SystemError> plan_copy_tree(const TransferContext& context, const std::filesystem::path& source,
                                                const std::filesystem::path& destination, CopyPlan& plan,
                                                PartialClaim* claim = nullptr);

// The body of one copy worker: copies files taken from `work` until none is left, the job
// stops, or a file is interrupted.
void copy_worker(const TransferContext& context, CopyWork& work, CopyPlacement placement);

// Removes `path` if it exists, a folder with everything in it (links removed, never
// followed; other drives mounted inside left alone). Failures are ignored.
void remove_path(const std::filesystem::path& path);

// The bytes `measure_item` counts for `path`, 0 when it cannot count them.
std::uint64_t item_bytes(const std::filesystem::path& path);

}  // namespace quillon::fs
