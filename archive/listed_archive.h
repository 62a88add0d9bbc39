#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/error.h"
#include "archive/extract_records.h"

// Extraction through libarchive's readers of the formats that keep a directory (RAR, and
// 7z archives whose methods our own reader lacks): the archive is read twice, once to
// list and check every member, once to write them, so an unsafe name or a declared size
// out of proportion stops the run before anything is written.
namespace quillon::archive {

// Which of libarchive's readers to use, and how links and encryption are handled.
enum class ListedFormat : std::uint8_t { Rar, SevenZ };

struct ListedArchive {
    ListedFormat format = ListedFormat::Rar;
    // The files that make up the archive, in order; read as one stream.
    std::vector<std::filesystem::path> volumes;
};

// Writes every member of `archive` into the staging folder of `context`, each file
// through copy_with_guard in 1 MiB steps, with its stored time and mode applied last.
// RAR links are left out with "links in RAR archives aren't extracted"; an encrypted
// RAR member is Unsupported "encrypted RAR archives".
std::expected<ExtractRun, ArchiveError> extract_listed_archive(const ExtractContext& context,
                                                               const ListedArchive& archive);

}  // namespace quillon::archive
