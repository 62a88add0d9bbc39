#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Who made an unfinished copy (a partial file or a staging folder), so that one left by a
// run that ended abruptly can be removed without ever touching an item that is not
// provably the program's own. Beside each partial ".{name}.quillon-partial" its maker
// keeps the owner file ".{name}.quillon-partial.owner": the process that made it and the
// partial's inode number. Only a partial whose owner file names it and whose process is
// no longer running is swept; a partial without one is never touched.
namespace quillon::fs {

// One process, told apart from any later process with the same id by its start time and
// by the boot it ran in.
struct PartialOwner {
    std::string boot_id;
    pid_t pid = 0;
    // The process's start time in clock ticks since boot, as /proc gives it.
    std::uint64_t start_ticks = 0;

    // This process; nothing when /proc cannot tell (then no partial is claimed or swept).
    static std::optional<PartialOwner> current();

    bool operator==(const PartialOwner&) const = default;
};

// The owner file of `partial`: the same folder, its name followed by ".owner".
std::filesystem::path owner_file_for(const std::filesystem::path& partial);

// Writes the owner file of `partial` (an item with the identity `made`) naming `owner`.
// Fails, leaving the partial unclaimed, when an owner file is already there or cannot be
// written.
bool write_partial_owner(const std::filesystem::path& partial, const struct stat& made, const PartialOwner& owner);

// This process's claim on one partial it created; the owner file goes with the claim.
// Move-only; the claim of a partial that was renamed into place or removed is released
// by the destructor.
class PartialClaim {
public:
    PartialClaim() = default;
    ~PartialClaim() { release(); }
    PartialClaim(PartialClaim&& other) noexcept : owner_file_(std::move(other.owner_file_)) {
        other.owner_file_.clear();
    }
    PartialClaim& operator=(PartialClaim&&) = delete;
    PartialClaim(const PartialClaim&) = delete;
    PartialClaim& operator=(const PartialClaim&) = delete;

    // Claims `partial`, just created by this process with the identity `made`. A claim
    // that cannot be written leaves the partial unclaimed; the copy goes on.
    void take(const std::filesystem::path& partial, const struct stat& made);
    // Removes the owner file, if this claim wrote one.
    void release();

private:
    std::filesystem::path owner_file_;
};

// Removes `partial` and its owner file when the owner file is this user's, names the
// item now at `partial`, and its process is no longer running (another boot, no such
// process, or a process with that id that started at another time). An owner file whose
// process is gone but that names another item, or none, goes alone. Answers whether
// `partial` was removed.
bool sweep_dead_partial(const std::filesystem::path& partial);

// Sweeps every partial in `folder` that has an owner file; answers how many were removed.
std::size_t sweep_dead_partials_in(const std::filesystem::path& folder);

}  // namespace quillon::fs
