#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sys/system_error.h"

// What a transfer job (copy, move, duplicate) shares with the job list and hands down
// to the work on each item.
namespace quillon::fs {

class TrashFacility;

// The progress of one job, shared between the job list and the engine. The counters
// only grow; readers load them at any time without a lock.
class JobProgress {
public:
    std::atomic<std::uint64_t> total_bytes{0};
    std::atomic<std::uint64_t> total_items{0};
    std::atomic<std::uint64_t> done_bytes{0};
    std::atomic<std::uint64_t> done_items{0};
    // True from the start of the job until every item has been measured.
    std::atomic<bool> measuring{false};

    // Names the item being transferred: the last component of `path` as UTF-8 (empty
    // when the path ends in no name).
    void set_current_item(const std::filesystem::path& path);
    std::string current_item() const;

private:
    mutable std::mutex mutex_;
    std::string current_item_;
};

// The run state of a pausable job. A writer sets a flag while holding `mutex` and then
// wakes every waiter on `changed`; the engine reads the flags without the lock for
// quick checks.
struct JobControl {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stopped{false};
    std::atomic<bool> paused{false};
};

// Blocks while the job is paused and not stopped; false when it is stopped, true when
// it may go on.
bool wait_while_paused(JobControl& control);

// A name conflict: the arriving item and the item already there.
struct ConflictFacts {
    std::filesystem::path source;
    std::filesystem::path existing;
    bool source_is_folder = false;
    bool existing_is_folder = false;
};

// The answer to a name conflict.
enum class ConflictChoice : std::uint8_t { KeepBoth = 0, Skip = 1, Replace = 2, Merge = 3 };

// Answers the name conflicts of one job, on the job's worker thread; may block until
// the user answers.
class ConflictResolver {
public:
    virtual ~ConflictResolver() = default;
    virtual ConflictChoice resolve(const ConflictFacts& facts) = 0;
};

// Answers keep both to every name conflict (the export of a workspace's items).
class KeepBothResolver final : public ConflictResolver {
public:
    ConflictChoice resolve(const ConflictFacts&) override { return ConflictChoice::KeepBoth; }
};

// Answers skip to every name conflict (undo of a move, a new folder from a selection,
// an organize plan): what is already there always stays.
class SkipResolver final : public ConflictResolver {
public:
    ConflictChoice resolve(const ConflictFacts&) override { return ConflictChoice::Skip; }
};

// One failure of a job: the item and the error's display text.
struct TransferProblem {
    std::filesystem::path path;
    std::string reason;
};

// The result of a transfer job.
struct TransferOutcome {
    // Each item that arrived, with the path it now has (for a merge, each child).
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> done;
    // Source paths of the items skipped at a name conflict.
    std::vector<std::filesystem::path> skipped;
    // Every failure, in the order they happened.
    std::vector<TransferProblem> problems;
    // Destination paths whose previous item went to the trash to make room.
    std::vector<std::filesystem::path> replaced;
    bool stopped = false;
};

// What the engine hands to the work on every item of one job.
struct TransferContext {
    std::shared_ptr<ConflictResolver> resolver;
    // 4, or 2 when the destination is on a network mount.
    std::size_t copy_workers = 4;
    std::shared_ptr<JobProgress> progress;
    std::shared_ptr<JobControl> control;
    bool is_move = false;
    // Where a replaced item goes; the user's trash when empty.
    std::shared_ptr<TrashFacility> trash;
};

// The size of an item: its entries (itself and everything below it) and their bytes.
struct ItemMeasure {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;

    bool operator==(const ItemMeasure&) const = default;
};

// Measures an item without following links: a link is 1 entry of 0 bytes, a folder 1
// entry of 0 bytes plus its contents, anything else 1 entry of its length. Any entry
// that cannot be read fails the whole count with its error.
std::expected<ItemMeasure, SystemError> measure_item(const std::filesystem::path& path);

}  // namespace quillon::fs
