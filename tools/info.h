#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
// The field's key in the catalogue's [edit_info], which also names its label.
std::string_view info_field_key(InfoField field);
std::expected<FileInfo, ToolError> read_file_info(const std::filesystem::path& path);

// The texts of a file without info, and of a picture whose container holds no EXIF here.
inline constexpr std::string_view kNoInfoText = "This file has no info Quillon can edit";
inline constexpr std::string_view kNoExifText = "This picture type can't hold EXIF here";

// The container of a picture's bytes, as the EXIF reader and writer take them.
enum class ExifContainer : std::uint8_t { Png, Jpeg, Jxl, JxlCodestream, Tiff, Webp, Heif };

// The container told by the first bytes of `bytes` (past a short file's end count as
// zero), or none for any other content and for fewer than 4 bytes.
std::optional<ExifContainer> exif_container_of(std::span<const std::uint8_t> bytes);

struct ExifBytes {
    std::vector<std::uint8_t> bytes;
    ExifContainer container = ExifContainer::Jpeg;
};

// The whole file and its container; Unsupported kNoExifText for content of no container
// that can carry EXIF.
std::expected<ExifBytes, ToolError> can_hold_exif(const std::filesystem::path& path);

}  // namespace quillon::tools
