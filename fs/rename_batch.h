#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "core/sys/system_error.h"
#include "fs/transfer_records.h"

// A batch of renames inside their folders carried out as one operation: every item gets
// its new name, or every item already renamed is put back.
namespace quillon::fs {

// One rename of a batch; the paths may be relative to the current folder.
struct RenameEntry {
    std::filesystem::path source;
    std::filesystem::path target;
};

// An item that could not be put back after a failed batch.
struct StrandedItem {
    std::filesystem::path location;  // where it is now: its target or a temporary name
    std::filesystem::path source;
    bool operator==(const StrandedItem&) const = default;
};

// Why a batch did not complete, and what it left behind.
struct BatchFailure {
    std::vector<StrandedItem> stranded;  // in entry order; empty when all was put back
    std::optional<std::filesystem::path> item;
    SystemError error;
};

using RenameBatchOutcome = std::expected<void, BatchFailure>;

// Called with (entries done, entries total) after every rename to a target.
using RenameProgress = std::function<void(std::size_t done, std::size_t total)>;

// Carries out the batch. Chains are ordered so that nothing is overwritten and each
// cycle is broken by parking one item under ".quillon-rename-<pid>-<n>". The stop flag is
// read before every step; a stop or a failure puts back what was done, newest first.
RenameBatchOutcome apply_rename_batch(const std::vector<RenameEntry>& entries, const std::atomic<bool>& stop,
                                      const RenameProgress& progress = {});

// The body of a batch-rename job: counts into `progress` (total and done items, and the
// same figures as bytes, which the job ticker samples for the speed) and hands the one
// outcome to `sink` after the entries are dropped.
void rename_batch_worker(std::vector<RenameEntry> entries, JobProgress& progress, const std::atomic<bool>& stop,
                         const std::function<void(RenameBatchOutcome)>& sink);

}  // namespace quillon::fs
