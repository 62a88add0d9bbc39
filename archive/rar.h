#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "archive/error.h"
#include "archive/extract_records.h"

// RAR extraction (versions 4 and 5), through libarchive's readers. Encrypted RAR
// archives are not read: no library at hand can decrypt them.
namespace quillon::archive {

// Extracts the RAR archive of `context`, and the volumes that follow it, into the
// staging folder. Links are left out; a volume set whose next volume is absent fails
// with Io "Could not open next volume".
std::expected<ExtractRun, ArchiveError> extract_rar(const ExtractContext& context);

// The files of the volume set `first` begins: name.partN.rar followed by the next
// numbers of the same width, or, when `old_style`, name.rar followed by name.r00,
// name.r01, ...; as long as each exists.
std::vector<std::filesystem::path> rar_volume_set(const std::filesystem::path& first, bool old_style);

}  // namespace quillon::archive
