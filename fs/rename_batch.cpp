/*
 * Checks a batch of renames by path text, looks up on disk which entries want a name that another
 * entry still holds, then renames from a queue of entries whose target should be free. An entry
 * that leaves its source name queues those waiting for it; when the queue runs dry with entries
 * left, one is moved to a temporary name. Successful renames are logged, and a failure during the
 * renaming walks that log backwards. The steps share arrays indexed like the batch, so the batch
 * must not change during a run.
 */
#include "fs/rename_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <fmt/core.h>

#include "fs/path_key.h"
#include "fs/rename.h"

namespace quillon::fs {
namespace {

constexpr std::uint32_t kMaxTemporaryNumber = 1000;

// Both numbers are needed, since inode numbers repeat between file systems. Comparing them
// recognises an item reached under another spelling of its name.
struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

struct IdentityHash {
    // Without the multiplication, device 1 with inode 2 and device 2 with inode 1 would both give
    // 3.
    std::size_t operator()(const Identity& identity) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(identity.device) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(identity.inode));
    }
};

// A link stands for itself here, so a dangling link at a target counts as an existing item, not as
// a free name.
std::expected<Identity, SystemError> identity_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(SystemError::last_os_error());
    return Identity{st.st_dev, st.st_ino};
}

// The stranded list starts empty and is filled by roll_back; `item` is nothing where no single
// entry is to blame, as after a stop.
BatchFailure failure(std::optional<std::filesystem::path> item, SystemError error) {
    return BatchFailure{{}, std::move(item), std::move(error)};
}

BatchFailure invalid(const std::filesystem::path& item, const char* text) {
    return failure(item, SystemError::make(ErrorKind::InvalidInput, text));
}

// The key of a path and the key of its folder part (nothing for a bare name).
struct SplitPath {
    std::string key;
    std::optional<std::string> parent;
    bool names_an_item = false;
};

SplitPath split(const std::filesystem::path& path) {
    SplitPath split;
    split.key = path_key(path.native());
    const std::string_view name = final_component(split.key);
    split.names_an_item = !name.empty() && one_directory_relative_name(name).has_value();
    std::string parent = split.key;
    if (parent_key(parent)) split.parent = std::move(parent);
    return split;
}

// Touches no file. Sources and targets go into separate sets, so a name may appear once in both: a
// to b with b to a passes, while a to c with b to c is refused at the second entry.
std::optional<BatchFailure> validate(const std::vector<RenameEntry>& entries) {
    std::unordered_set<std::string> sources;
    std::unordered_set<std::string> targets;
    for (const RenameEntry& entry : entries) {
        const SplitPath source = split(entry.source);
        const SplitPath target = split(entry.target);
        if (!source.names_an_item || !target.names_an_item)
            return invalid(entry.source, "entry identity must be one name");
        if (source.parent != target.parent) return invalid(entry.source, "a rename stays in its folder");
        if (source.key == target.key) return invalid(entry.source, "rename target must differ from the source");
        if (!sources.insert(source.key).second) return invalid(entry.source, "an item is in the batch twice");
        if (!targets.insert(target.key).second) return invalid(entry.target, "two items would get the same name");
    }
    return std::nullopt;
}

// An entry goes from Waiting to Done, or through Parked when it took a temporary name. Both later
// states mean that its source name has been given up.
enum class EntryState : std::uint8_t { Waiting = 0, Parked = 1, Done = 2 };

// One rename that succeeded, kept so that it can be undone; a parked entry that reaches its target
// has two.
struct Step {
    std::filesystem::path previous;
    std::filesystem::path next;
    std::size_t entry;
};

class BatchRun {
public:
    BatchRun(const std::vector<RenameEntry>& entries, const std::atomic<bool>& stop, const RenameProgress& progress)
        : entries_(entries),
          stop_(stop),
          progress_(progress),
          current_(entries.size()),
          state_(entries.size(), EntryState::Waiting),
          blocker_(entries.size()),
          dependents_(entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) current_[i] = entries[i].source;
    }

    RenameBatchOutcome run() {
        if (auto bad = validate(entries_)) return std::unexpected(std::move(*bad));
        // Failures up to this point need no roll back, because nothing has been renamed yet.
        if (auto bad = find_blockers()) return std::unexpected(std::move(*bad));
        if (auto bad = execute()) {
            roll_back(*bad);
            return std::unexpected(std::move(*bad));
        }
        return {};
    }

private:
    // Links each entry to the one holding its target. For a to b and b to c, blocker_[0] is 1 and
    // dependents_[1] is {0}, so b moves first. A missing source fails here, before the first
    // rename.
    std::optional<BatchFailure> find_blockers() {
        std::unordered_map<Identity, std::size_t, IdentityHash> by_identity;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            auto identity = identity_of(entries_[i].source);
            if (!identity) return failure(entries_[i].source, identity.error());
            by_identity[*identity] = i;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            auto identity = identity_of(entries_[i].target);
            if (!identity) {
                // A missing target is a free name; after another error it is unknown whether the
                // name is free, so the batch ends.
                if (identity.error().kind == ErrorKind::NotFound) continue;
                return failure(entries_[i].target, identity.error());
            }
            const auto found = by_identity.find(*identity);
            if (found == by_identity.end())
                return failure(entries_[i].target, SystemError::make(ErrorKind::AlreadyExists, "the name is taken"));
            // Also the entry itself, where only the letter case of its name changes on
            // a file system that ignores case: it then goes through a temporary name.
            blocker_[i] = found->second;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (blocker_[i]) dependents_[*blocker_[i]].push_back(i);
        return std::nullopt;
    }

    void queue_dependents(std::size_t entry) {
        for (const std::size_t dependent : dependents_[entry]) queue_.push_back(dependent);
    }

    // Called with an empty queue and entries left. For the swap a to b, b to a, it moves a to a
    // temporary name, which queues the second entry; once b has become a, the first goes on from
    // the temporary name to b.
    std::optional<BatchFailure> park() {
        while (scan_ < entries_.size() && state_[scan_] != EntryState::Waiting) ++scan_;
        if (scan_ == entries_.size())
            return failure(std::nullopt, SystemError::make(ErrorKind::Other, "the renames could not be ordered"));
        const std::size_t entry = scan_;
        const std::filesystem::path& source = entries_[entry].source;
        const std::string folder(parent_part(source.native()));
        for (;;) {
            // The number runs on through the whole batch. A taken name leads to the next number
            // until the limit is reached; other errors end the search at once.
            ++counter_;
            const std::string name = fmt::format(".quillon-rename-{}-{}", ::getpid(), counter_);
            std::filesystem::path temporary =
                folder.empty() ? std::filesystem::path(name) : std::filesystem::path(folder) / name;
            auto renamed = rename_no_replace(source, temporary);
            if (renamed) {
                log_.push_back({source, temporary, entry});
                current_[entry] = std::move(temporary);
                state_[entry] = EntryState::Parked;
                queue_dependents(entry);
                return std::nullopt;
            }
            if (renamed.error().kind != ErrorKind::AlreadyExists || counter_ >= kMaxTemporaryNumber)
                return failure(source, renamed.error());
        }
    }

    std::optional<BatchFailure> execute() {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (!blocker_[i]) queue_.push_back(i);
        while (done_ < entries_.size()) {
            // Read before a rename or a parking, not after the last one: a stop that comes once
            // the final entry is done leaves the batch a success, as does an empty batch.
            if (stop_.load(std::memory_order_relaxed)) return failure(std::nullopt, SystemError::stopped());
            if (queue_.empty()) {
                if (auto bad = park()) return bad;
                continue;
            }
            const std::size_t entry = queue_.front();
            queue_.pop_front();
            if (state_[entry] == EntryState::Done) continue;
            auto renamed = rename_no_replace(current_[entry], entries_[entry].target);
            if (!renamed) return failure(entries_[entry].source, renamed.error());
            // Logged before current_ changes, since the step needs the old location to go back to.
            log_.push_back({current_[entry], entries_[entry].target, entry});
            current_[entry] = entries_[entry].target;
            const bool was_waiting = state_[entry] == EntryState::Waiting;
            state_[entry] = EntryState::Done;
            ++done_;
            if (progress_) progress_(done_, entries_.size());
            // A parked entry queued its dependents when it left its source name; doing so again
            // would queue them twice.
            if (was_waiting) queue_dependents(entry);
        }
        return std::nullopt;
    }

    // Going backwards frees names in the right order: the swap's log a to temporary, b to a,
    // temporary to b is undone as b to temporary, a to b, temporary to a. The stop flag is not
    // read here.
    void roll_back(BatchFailure& outcome) {
        std::vector<bool> stranded(entries_.size(), false);
        for (auto step = log_.rbegin(); step != log_.rend(); ++step) {
            // After a failed undo the item is not where the entry's older steps expect it, so they
            // are skipped and current_ keeps its real place.
            if (stranded[step->entry]) continue;
            if (rename_no_replace(step->next, step->previous))
                current_[step->entry] = step->previous;
            else
                stranded[step->entry] = true;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (stranded[i]) outcome.stranded.push_back({current_[i], entries_[i].source});
    }

    const std::vector<RenameEntry>& entries_;
    const std::atomic<bool>& stop_;
    const RenameProgress& progress_;
    std::vector<std::filesystem::path> current_;
    std::vector<EntryState> state_;
    // The entry whose source is at this entry's target, possibly the entry itself; nothing when
    // the target was free.
    std::vector<std::optional<std::size_t>> blocker_;
    std::vector<std::vector<std::size_t>> dependents_;
    std::deque<std::size_t> queue_;
    std::vector<Step> log_;
    std::size_t done_ = 0;
    std::uint32_t counter_ = 0;
    // Moves only forward, which is enough because no entry returns to Waiting.
    std::size_t scan_ = 0;
};

}  // namespace

RenameBatchOutcome apply_rename_batch(const std::vector<RenameEntry>& entries, const std::atomic<bool>& stop,
                                      const RenameProgress& progress) {
    return BatchRun(entries, stop, progress).run();
}

void rename_batch_worker(std::vector<RenameEntry> entries, JobProgress& progress, const std::atomic<bool>& stop,
                         const std::function<void(RenameBatchOutcome)>& sink) {
    progress.total_items.store(entries.size(), std::memory_order_relaxed);
    progress.total_bytes.store(entries.size(), std::memory_order_relaxed);
    RenameBatchOutcome outcome = apply_rename_batch(entries, stop, [&progress](std::size_t done, std::size_t) {
        progress.done_bytes.store(done, std::memory_order_relaxed);
        progress.done_items.store(done, std::memory_order_relaxed);
    });
    // The outcome holds its own paths, so the entries can go before the sink runs. Clearing alone
    // would keep the vector's capacity.
    entries.clear();
    entries.shrink_to_fit();
    if (sink) sink(std::move(outcome));
}

}  // namespace quillon::fs
