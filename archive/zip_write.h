#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/byte_writer.h"
#include "archive/compress.h"
#include "archive/error.h"
#include "archive/zip.h"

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

// A ZIP archive built whole in memory, member by member: new members deflated from data
// in memory, and members of another archive copied as they are stored there.
class ZipBuilder {
public:
    ZipBuilder();
    ~ZipBuilder();
    ZipBuilder(const ZipBuilder&) = delete;
    ZipBuilder& operator=(const ZipBuilder&) = delete;

    // Adds a file member `name` holding `data`, deflated at level 6, dated at `modified`
    // (seconds since the epoch, UTC) and with the Unix mode rw-r--r--.
    std::expected<void, ArchiveError> add_deflated(std::string_view name, std::string_view data, std::int64_t modified);
    // Copies member `index` of `source` without decoding it: its stored data, name,
    // method, flags, CRC, sizes, attributes and time. A member without a valid MS-DOS time
    // takes `now` instead.
    std::expected<void, ZipError> copy_stored(ZipArchive& source, std::size_t index, std::int64_t now);
    // The finished archive, its central directory written; the builder is left empty.
    std::string finish();

private:
    struct Members;
    std::string out_;
    std::unique_ptr<Members> members_;
};

}  // namespace quillon::archive
