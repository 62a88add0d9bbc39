#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fs/trash.h"

// The one trash worker: the items of a trash job go to the trash folder by folder, in
// batches of at most 32 names, so that its progress advances batch by batch and a stop
// request takes effect between batches.
namespace quillon::app::window {

inline constexpr std::size_t kTrashBatchSize = 32;

// The items to trash by folder: a folder relative to the base (an absolute one stands
// for itself; empty: the base) to the names in it, each one name, in their given order.
using TrashGroups = std::map<std::filesystem::path, std::vector<std::string>>;

// Groups items (relative to the base or absolute) by the path in front of their last
// name. An item whose last part is no plain name (a root, "..") is kept whole as its
// name, so that the trash refuses it.
TrashGroups group_for_trash(const std::vector<std::filesystem::path>& items);

// The counters of the job that the run advances by each batch's size.
struct TrashProgress {
    std::atomic<std::uint64_t>& done;
    std::atomic<std::uint64_t>& items_done;
};

struct TrashBatchRun {
    // One outcome per name handed over, in group order: the name replaced by the item's
    // full path (a name beginning with "/" is its own path).
    std::vector<fs::TrashOutcome> outcomes;
    // The cancel flag ended the run before a batch.
    bool cancelled = false;
};

// Trashes the groups' names in batches of kTrashBatchSize, reading `cancel` before each
// batch; a batch under way always finishes.
TrashBatchRun trash_in_batches(const std::filesystem::path& base, const TrashGroups& groups,
                               const std::atomic<bool>& cancel, TrashProgress progress, fs::TrashFacility& trash);
TrashBatchRun trash_in_batches(const std::filesystem::path& base, const TrashGroups& groups,
                               const std::atomic<bool>& cancel, TrashProgress progress);

}  // namespace quillon::app::window
