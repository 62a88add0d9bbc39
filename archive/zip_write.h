#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/byte_writer.h"
#include "archive/compress.h"
#include "archive/error.h"

// Writing a ZIP archive: members Stored or Deflated, optionally encrypted with WinZip
// AES-256, with Unix modes and ZIP64 records wherever sizes, offsets or the member count
// need them. Each local header is completed in place once its member's data is written,
// so no data descriptors are needed.
namespace quillon::archive {

// Writes the entries of a walk as a ZIP archive into `out` and flushes it. A password,
// when given and not empty, encrypts every file member.
std::expected<void, ArchiveError> write_zip(const std::vector<ArchiveEntry>& entries, CompressProgress& progress,
                                            const std::atomic<bool>& cancel, const std::optional<std::string>& password,
                                            CompressLevel level, FileWriter& out);

// An MS-DOS date and time (date in the high half) of a moment in UTC, seconds rounded down
// to even; a moment outside 1980-2107 takes `now` instead (1980-01-01 when `now` is
// outside too).
std::uint32_t dos_date_time(std::int64_t seconds, std::int64_t now);

}  // namespace quillon::archive
