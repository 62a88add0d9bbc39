#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "archive/byte_writer.h"
#include "archive/compress.h"
#include "archive/detect.h"
#include "archive/error.h"

// The archives that are one stream: tar, plain or inside gzip, XZ, Zstandard or bzip2,
// and one file compressed on its own as gzip, XZ or Zstandard.
namespace quillon::archive {

inline constexpr std::size_t kTarBlockSize = 512;

// The fields of one GNU tar header block.
struct TarHeader {
    std::string_view name;  // the first 100 bytes are kept
    char type = '0';        // '0' file, '5' folder, '2' link, 'L' long name, 'K' long link
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;   // seconds since 1970; earlier times are written 0
    std::string_view link_name;  // the first 100 bytes are kept
};

// The 512 bytes of `header`, checksum included. Numbers are octal; a size or time of
// 2^33 or more takes the GNU base-256 form.
std::array<char, kTarBlockSize> tar_header_block(const TarHeader& header);

// The threads of the XZ encoder at `preset`: one per processor, fewer when their memory
// would pass a quarter of the machine's `memory` (0 when unknown), at least one. At the
// highest presets every thread needs about 1 GiB.
std::uint32_t xz_thread_count(std::uint32_t preset, std::uint32_t processors, std::uint64_t memory);

// Writes the entries of a walk as `format` (a tar form, or Gz, Xz, Zst with exactly one
// File entry) into `out` and flushes it.
std::expected<void, ArchiveError> write_stream_archive(const std::vector<ArchiveEntry>& entries,
                                                       CompressProgress& progress, const std::atomic<bool>& cancel,
                                                       ArchiveFormat format, CompressLevel level, FileWriter& out);

}  // namespace quillon::archive
