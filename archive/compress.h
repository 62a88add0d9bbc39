#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/byte_writer.h"
#include "archive/detect.h"
#include "archive/error.h"

// Making one new archive out of items the user chose, as one blocking call on a job's
// worker thread: the items are walked first (links stored as links, pipes and devices
// left out), the archive is written under a hidden partial name in the destination and
// renamed to a free name only when complete; any failure or stop removes the partial
// file.
namespace quillon::archive {

// How hard to compress; the order is the numbering.
enum class CompressLevel : std::uint8_t { Store, Fast, Normal, Best, Ultra };

// What a compress job asks for.
struct CompressRequest {
    std::vector<std::filesystem::path> items;  // in the order given
    std::filesystem::path destination;         // the folder that receives the archive
    std::string name;                          // as typed; may be empty or end with the suffix
    ArchiveFormat format = ArchiveFormat::Zip;
    CompressLevel level = CompressLevel::Normal;
    std::optional<std::string> password;  // Zip and SevenZ only; an empty text is none
};

// The counters the window reads while an archive is made.
struct CompressProgress {
    std::atomic<std::uint64_t> bytes_done{0};   // read from the source files so far
    std::atomic<std::uint64_t> bytes_total{0};  // the sizes of all files to write, set after the walk
    std::atomic<std::uint64_t> items_done{0};   // entries written: files, folders and links
};

enum class ArchiveEntryKind : std::uint8_t { File, Folder, Symlink };

// A moment as seconds and nanoseconds since 1970-01-01 UTC.
struct EntryTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    bool operator==(const EntryTime&) const = default;
};

// One item of the walk, as it goes into the archive.
struct ArchiveEntry {
    std::filesystem::path source;
    // The name in the archive: components joined by "/", never starting with "/". The
    // bytes of the names on disk, also where they are not UTF-8, so that no two names
    // become one.
    std::string name;
    ArchiveEntryKind kind = ArchiveEntryKind::File;
    std::uint64_t size = 0;  // File: the size the walk found
    std::string target;      // Symlink: the target's bytes
    std::optional<EntryTime> modified;
    std::uint32_t permissions = 0;  // the nine permission bits

    bool operator==(const ArchiveEntry&) const = default;
};

// The format's extension without its dot ("zip", "tar.gz", ...); empty for Rar.
std::string_view format_extension(ArchiveFormat format);

// Makes the archive and answers its full path. `progress` and `cancel` are shared with
// the caller's thread, which reads the one and may raise the other at any time; a stop
// seen at any point wins over every other outcome.
std::expected<std::filesystem::path, ArchiveError> create_archive(const CompressRequest& request,
                                                                  CompressProgress& progress,
                                                                  const std::atomic<bool>& cancel);

// Appends the entries of `source` (and of everything below it, children in byte order of
// their names, a folder before its content) named `name` in the archive.
std::expected<void, ArchiveError> collect_entries(const std::filesystem::path& source, const std::string& name,
                                                  std::vector<ArchiveEntry>& entries);

// The hidden name under which the archive `file_name` is written.
std::string partial_archive_name(std::string_view file_name);

// The last step: renames the finished `partial`, already synced to the disk, to the free
// name `stem` + `ext` in `destination` (never over an item that is there), then syncs the
// folder (a failure there is ignored) and answers it; Cancelled when the stop flag is up.
std::expected<std::filesystem::path, ArchiveError> finish_archive(const std::atomic<bool>& cancel,
                                                                  const std::filesystem::path& destination,
                                                                  std::string_view stem, std::string_view ext,
                                                                  const std::filesystem::path& partial);

// Copies the open file `fd` to its end into `out` in 1 MiB reads, adding each read to
// the bytes done; answers the bytes copied, or the failure (kind Interrupted "cancelled"
// once the stop flag is up).
std::expected<std::uint64_t, SystemError> copy_with_cancel(int fd, ByteWriter& out, CompressProgress& progress,
                                                           const std::atomic<bool>& cancel,
                                                           const std::filesystem::path& source = {});

// The error of a read refused because the stop flag is up.
SystemError cancelled_error();

// For tests: points inside archive creation where a test may act. Set them only while
// no archive is being made.
struct CompressSeams {
    // After each read from a source file, with the file and the bytes read from it so far.
    std::function<void(const std::filesystem::path& source, std::uint64_t read)> after_read{};
    // Right before the finished archive is renamed to `target`, which was free when chosen.
    std::function<void(const std::filesystem::path& target)> before_placing{};
};

// Replaces the seams; an empty record restores the ordinary run.
void set_compress_seams(CompressSeams seams);

// The after-read seam, for the writers' own copy loops.
void notify_after_read(const std::filesystem::path& source, std::uint64_t read);

}  // namespace quillon::archive
