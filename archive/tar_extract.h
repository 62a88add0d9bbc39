#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "archive/detect.h"
#include "archive/error.h"
#include "archive/extract_records.h"

// The format code of the stream formats: a tar archive, bare or inside a gzip, XZ,
// Zstandard or bzip2 stream, and a single gzip, XZ or Zstandard file. Each is read once,
// front to back, through the decompression guard into the run's staging folder.
namespace quillon::archive {

// Extracts the archive of `context` into its staging folder. A tar archive that ends
// early fails with Truncated carrying the staging folder and the items made whole
// before the cut; links, times and modes are applied only after every member is read.
std::expected<ExtractRun, ArchiveError> extract_tar_or_stream(const ExtractContext& context, ArchiveFormat format);

// The name of the one file a gz, xz or zst archive holds: the archive's stem
// (notes.txt.gz gives notes.txt), "Archive" when that is not a usable name.
std::string stream_output_name(const std::filesystem::path& archive_path);

}  // namespace quillon::archive
