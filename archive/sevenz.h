#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "archive/error.h"
#include "archive/extract_records.h"

// 7z extraction.
namespace quillon::archive {

// Extracts the 7z archive of `context`, over its volume set, into the staging folder.
std::expected<ExtractRun, ArchiveError> extract_7z(const ExtractContext& context);

// The files that make up one 7z archive: the archive, followed, when its name ends with
// ".001", by the same name with ".002", ".003", ... as long as each exists.
std::vector<std::filesystem::path> seven_z_volume_set(const std::filesystem::path& archive_path);

}  // namespace quillon::archive
