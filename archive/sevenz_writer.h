#pragma once

#include <atomic>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "archive/byte_writer.h"
#include "archive/compress.h"
#include "archive/error.h"

// Writing a 7z archive: every entry with data compressed with LZMA2 into a folder of its
// own; with a password, the data and the header (names included) encrypted with AES-256.
namespace quillon::archive {

// The cycles power our archives store: 2^19 SHA-256 rounds, the format's usual cost.
inline constexpr unsigned kSevenZCyclesPower = 19;

// Writes the entries of a walk as a 7z archive into `out`, which has taken nothing yet,
// and flushes it. A password, when given and not empty, encrypts the data and the header.
std::expected<void, ArchiveError> write_7z(const std::vector<ArchiveEntry>& entries, CompressProgress& progress,
                                           const std::atomic<bool>& cancel, const std::optional<std::string>& password,
                                           CompressLevel level, FileWriter& out);

}  // namespace quillon::archive
