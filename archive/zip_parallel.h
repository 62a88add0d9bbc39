#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/error.h"
#include "archive/extract_records.h"
#include "archive/zip.h"

// The file members of a ZIP archive are independent of each other, so they are written in
// parallel on the process-wide pool, largest first, each worker reading the archive
// through a copy of its own.
namespace quillon::archive {

// One file member to write.
struct ZipPlanEntry {
    std::string name;         // relative output path, as sanitize_entry_name made it
    std::uint64_t index = 0;  // position in the central directory
    std::uint64_t size = 0;   // declared uncompressed size
    bool encrypted = false;

    bool operator==(const ZipPlanEntry&) const = default;
};

// The left-out list of an extraction, appended to by several workers.
class SkippedList {
public:
    void add(SkippedItem item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    // The items, once no worker adds any more.
    std::vector<SkippedItem> take() {
        std::lock_guard lock(mutex_);
        return std::move(items_);
    }

private:
    std::mutex mutex_;
    std::vector<SkippedItem> items_;
};

// What the workers of one run share.
struct ZipRunContext {
    std::filesystem::path staging;
    SkippedList& skipped;
    ExtractProgress& progress;
    const std::atomic<bool>& cancel;
    std::optional<std::string> password;
    // Threads to use; 0 for the pool as it is.
    unsigned pool_width = 0;
    // Called after each member was written, with its relative path, on the worker's
    // thread. For tests.
    std::function<void(std::string_view rel)> after_member;
};

// Largest first; equal sizes by index.
void sort_zip_plan(std::vector<ZipPlanEntry>& plan);

// Writes the plan's members into the staging folder: the bytes written per plan entry,
// in plan order, or the first failure. A member whose name another one took at the same
// moment (letter case on a file system that ignores it) is listed as left out.
std::expected<std::vector<std::uint64_t>, ArchiveError> extract_zip_parallel(const std::vector<ZipPlanEntry>& plan,
                                                                             const ZipArchive& archive,
                                                                             const ZipRunContext& context);

// The error the user sees for a failure of the ZIP reader.
ArchiveError zip_read_error(const ZipError& failure);

}  // namespace quillon::archive
