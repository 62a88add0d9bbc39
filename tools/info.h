#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/tool_error.h"

// The info a file manager can edit in pictures (EXIF), songs (audio tags) and office
// documents (the package's core properties), read the same way for the dialog and the
// quick view.
namespace quillon::tools {

enum class InfoField : std::uint8_t {
    date_taken,
    artist,
    copyright,
    description,
    title,
    album,
    album_artist,
    year,
    genre,
    track,
    creator,
    subject,
    keywords
};

enum class InfoKind : std::uint8_t { Picture, Audio, Office };

struct FileInfo {
    std::map<InfoField, std::string> fields;
    bool remove_location = false;
    bool operator==(const FileInfo&) const = default;
};

std::optional<InfoKind> info_kind_of(const std::filesystem::path& path);
std::span<const InfoField> fields_of_kind(InfoKind kind);
std::expected<FileInfo, ToolError> read_file_info(const std::filesystem::path& path);

}  // namespace quillon::tools
