#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/error.h"
#include "archive/extract_records.h"
#include "archive/sevenz_reader.h"

// 7z extraction: our own container reader, and libarchive's for the methods it lacks
// (PPMd, BCJ2) in archives that are not encrypted.
namespace quillon::archive {

// A 7z archive opened over its volume set, its directory read.
struct Opened7z {
    std::unique_ptr<sevenz::ArchiveSource> source;
    sevenz::Archive archive;
};

// Opens the archive and reads its directory with the password, when given.
std::expected<Opened7z, ArchiveError> open_7z(const std::filesystem::path& archive_path,
                                              const std::optional<std::string>& password,
                                              const std::atomic<bool>& cancel);

// Whether the archive's data or directory is encrypted.
bool seven_z_is_encrypted(const std::filesystem::path& archive_path);

// Extracts the 7z archive of `context`, over its volume set, into the staging folder.
std::expected<ExtractRun, ArchiveError> extract_7z(const ExtractContext& context);

// The files that make up one 7z archive: the archive, followed, when its name ends with
// ".001", by the same name with ".002", ".003", ... as long as each exists.
std::vector<std::filesystem::path> seven_z_volume_set(const std::filesystem::path& archive_path);

}  // namespace quillon::archive
