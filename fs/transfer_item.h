#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "core/sys/system_error.h"
#include "fs/transfer_records.h"

// Taking one item of a transfer job into a folder: its target name, the question about a
// taken name, merging folders, and moving by one rename or, across drives, by copying,
// checking and removing the original.
namespace quillon::fs {

// What a transfer job does with its items.
enum class TransferOperation : std::uint8_t {
    Copy = 0,
    Move = 1,
    // A copy of each item beside it, under a free copy name.
    Duplicate = 2,
};

// Transfers `source` into `folder`. Answers the item's new path; nothing when it was
// skipped or merged, or its result is already in `outcome`; or the error that failed it.
// A taken name is put to the context's resolver; a stop set while it answers fails the
// item with interrupted "stopped".
std::expected<std::optional<std::filesystem::path>, SystemError> transfer_item(const TransferContext& context,
                                                                               TransferOperation operation,
                                                                               const std::filesystem::path& source,
                                                                               const std::filesystem::path& folder,
                                                                               TransferOutcome& outcome);

// Transfers every entry of `source_folder` into `existing_folder`, asking again for each
// taken name. Children that fail are recorded in `outcome` and the rest go on; a stop
// fails the merge, leaving what was transferred. A move then removes the source folder
// when it is empty.
std::expected<void, SystemError> merge_into_folder(const TransferContext& context, TransferOperation operation,
                                                   const std::filesystem::path& source_folder,
                                                   const std::filesystem::path& existing_folder,
                                                   TransferOutcome& outcome);

// Moves `source` to the free path `target`: one rename on the same drive; across drives
// a copy whose sizes are checked before the original is removed. A copy that misses any
// file never stands at `target`: it is removed and the original kept. What could not be
// removed is recorded in `outcome` while the item still counts as moved.
std::expected<void, SystemError> move_item(const TransferContext& context, const std::filesystem::path& source,
                                           const std::filesystem::path& target, TransferOutcome& outcome);

}  // namespace quillon::fs
