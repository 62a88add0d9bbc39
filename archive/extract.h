#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "archive/error.h"
#include "archive/extract_records.h"

// Taking one archive apart into a folder, as one blocking call: what is not an archive is
// refused before anything is written; everything is written into a hidden staging folder
// inside the destination and moved into place under a free name only when complete.
namespace quillon::archive {

// Extracts `archive_path` into `destination`, or into the folder that holds the archive.
// `progress` and `cancel` are shared with the caller's thread, which reads the one and
// may raise the other at any time; a cancel seen at the end wins over every outcome.
// On Truncated carrying RecoveredItems the staging folder named there stays, with the
// items that came out whole, for the caller to keep or remove; on every other failure
// nothing of the run is left.
std::expected<ExtractOutcome, ArchiveError> extract_archive(const std::filesystem::path& archive_path,
                                                            const std::optional<std::filesystem::path>& destination,
                                                            const ExtractOptions& options, ExtractProgress& progress,
                                                            const std::atomic<bool>& cancel);

// Refuses a container that declares more than the decompression guard would let a stream
// expand to, for the archive file's size: SuspiciousRatio with the factor. Otherwise
// sets `bytes_total` to the declared total.
std::expected<void, ArchiveError> check_declared_size(std::uint64_t declared_total,
                                                      const std::filesystem::path& archive_path,
                                                      bool skip_expansion_check, ExtractProgress& progress);

// For tests: points inside an extraction where a test may act. Set them only while no
// extraction runs.
struct ExtractSeams {
    // Threads that write ZIP members; 0 for the process-wide pool as it is.
    unsigned zip_pool_width = 0;
    // After each ZIP member is written, on the worker's thread, with the staging folder
    // and the member's relative path.
    std::function<void(const std::filesystem::path& staging, std::string_view rel)> after_zip_member;
    // Right before the result is moved to `target`, which was free when chosen.
    std::function<void(const std::filesystem::path& target)> before_placing;
    // Taken as the archive file's size by the declared-size test.
    std::optional<std::uint64_t> archive_size;
};

// Replaces the seams; an empty record restores the ordinary run.
void set_extract_seams(ExtractSeams seams);

}  // namespace quillon::archive
