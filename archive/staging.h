#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/byte_reader.h"
#include "archive/error.h"
#include "fs/dir_fd.h"

// Nothing an archive operation makes is visible under its final name before it is
// complete: an extraction writes into a hidden staging folder inside its destination,
// a new archive is written under a hidden partial name. This is what both share, and
// the only way anything is created inside a staging folder: relative to open folder
// descriptors, never through a symbolic link.
namespace quillon::archive {

// Every partial name holds it, after a leading ".".
inline constexpr std::string_view kPartialMarker = ".quillon-partial-";

// "." + label + ".quillon-partial-" + process id + "-" + nanoseconds since 1970. A label
// too long for one file name is cut between characters so that the name fits.
std::string partial_name(std::string_view label);

// The wall clock of partial names and of the stale sweep; an empty function restores
// the system's. For tests; set it only while no archive operation runs.
void set_partial_clock(std::function<std::chrono::system_clock::time_point()> clock);

// Creates and removes a probe file in `dest`: CantWrite(dest) when the folder is
// missing, not writable or read-only, Io for any other failure.
std::expected<void, ArchiveError> probe_destination(const std::filesystem::path& dest);

// Removes the hidden partial items in `dest` last changed more than a day ago, left by
// runs that were interrupted (a folder with everything in it, a link as a link). Silent;
// a part of the listing that cannot be read is skipped, and the reads that failed are
// counted in the answer.
std::size_t remove_stale_partials(const std::filesystem::path& dest);

// Owns the staging folder of one extraction: removes it with everything in it when
// dropped, unless it was kept.
class StagingGuard {
public:
    StagingGuard(std::filesystem::path destination, std::filesystem::path staging, std::string label);
    ~StagingGuard();
    StagingGuard(StagingGuard&& other) noexcept;
    StagingGuard& operator=(StagingGuard&&) = delete;
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;

    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& staging() const { return staging_; }
    // The archive's file name, or "archive"; the result is named after it.
    const std::string& label() const { return label_; }
    bool kept() const { return kept_; }
    void keep() { kept_ = true; }

private:
    std::filesystem::path destination_;
    std::filesystem::path staging_;
    std::string label_;
    bool kept_ = false;
};

// Creates the staging folder of an extraction of `archive_path` in `dest`, readable by
// its owner alone while the extraction runs.
std::expected<StagingGuard, ArchiveError> create_staging_folder(const std::filesystem::path& dest,
                                                                const std::filesystem::path& archive_path);

// Whether a walk inside the staging folder creates the folders it lacks.
enum class CreateFolders : std::uint8_t { No, Yes };

// Opens the folder `root`/`rel` level by level, never through a link, creating missing
// levels when asked: OutsideDestination(rel) when a level is anything but a folder (a
// link even to a folder) or `rel` is not made of plain names, Io otherwise.
std::expected<UniqueFd, ArchiveError> open_folder_within(const std::filesystem::path& root, std::string_view rel,
                                                         CreateFolders create);

// The folders of one run's members, opened as open_folder_within does, the last one kept
// open: members of a stream archive come folder by folder, and walking from the root for
// each of them costs more than writing most. Only for runs that make no links before all
// data is written, so that no folder can have become a link while it is held.
class FolderCache {
public:
    explicit FolderCache(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    // The descriptor of `root`/`rel`, valid until the next call.
    std::expected<int, ArchiveError> open(std::string_view rel, CreateFolders create);

private:
    std::filesystem::path root_;
    std::string rel_;
    UniqueFd fd_;
};

// Creates every missing folder of `rel` inside `root` and gives `root`/`rel`.
std::expected<std::filesystem::path, ArchiveError> make_dirs_within(const std::filesystem::path& root,
                                                                    std::string_view rel);

// Creates the new output file `root`/`rel` for writing. A regular file of that name is
// replaced (a later member of the same name wins); anything else there is
// OutsideDestination(rel); a name created by another writer meanwhile fails with Io of
// kind already-exists.
std::expected<UniqueFd, ArchiveError> create_output_file(const std::filesystem::path& root, std::string_view rel);
// The same, its folder opened through `folders`.
std::expected<UniqueFd, ArchiveError> create_output_file(FolderCache& folders, std::string_view rel);

// Writes all of `data` to `fd`; false with errno set on a failure.
bool write_all(int fd, const char* data, std::size_t size);

// Turns a failed read of a member's data into the error the user sees.
using ReadErrorMapper = std::function<ArchiveError(const ReadError&)>;

// Writes one member's data from `reader` into the new file `root`/`rel` in steps of
// 1 MiB, adding each step to `progress` when given and looking at `cancel` before each.
// A failed read removes the file and gives what `map_error` makes of the failure; a
// cancel leaves the file for the staging folder's removal. Gives the bytes written.
std::expected<std::uint64_t, ArchiveError> copy_with_guard(const std::filesystem::path& root, std::string_view rel,
                                                           ByteReader& reader, std::atomic<std::uint64_t>* progress,
                                                           const std::atomic<bool>& cancel,
                                                           const ReadErrorMapper& map_error);

// The process's file-creation mask, read without changing it.
mode_t current_umask();

// The mask the "Umask:" line of a /proc/<pid>/status text gives: 022 when the text has no
// such line or its value is not an octal number of at most 0777.
mode_t umask_from_status(std::string_view status);

// Removes the file `root`/`rel`.
std::expected<void, SystemError> remove_output(const std::filesystem::path& root, std::string_view rel);

// The names in `folder`, in the order the system gives them.
std::expected<std::vector<std::string>, SystemError> list_folder(const std::filesystem::path& folder);

}  // namespace quillon::archive
