#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/tool_error.h"

// The pieces the metadata cleaner builds on: which pictures it rewrites byte by byte, the
// EXIF orientation it carries across, the JPEG segments it writes anew, and its one
// answer for a picture it cannot follow.
namespace quillon::tools {

inline constexpr std::string_view kLayoutUnreadable = "The picture's layout couldn't be read";

// Whether the path names a JPEG, PNG or WebP picture by its extension ("jpg", "jpeg",
// "png", "webp", in any ASCII letter case). Every other picture is cleaned by a JPEG copy.
bool picture_format_of(const std::filesystem::path& path);

// The EXIF Orientation of a TIFF structure, with or without the "Exif\0\0" header before
// it, when it says the picture is turned or mirrored (2 to 8); nothing for 1, for values
// outside 1 to 8 and for a block that is short, malformed or foreign. Only the first
// Orientation entry of the first directory counts, and at most 512 entries are looked at.
std::optional<std::uint16_t> exif_orientation(std::string_view block);

// The 26 bytes of a little-endian TIFF structure whose one entry is Orientation `value`.
std::string orientation_only_exif(std::uint16_t value);

// Appends the marker segment 0xFF `marker`, big-endian length (payload + 2), payload.
// The payload is at most 65,533 bytes.
void push_jpeg_segment(std::string& buffer, std::uint8_t marker, std::string_view payload);

// Failed "The picture's layout couldn't be read".
ToolError layout_error();

}  // namespace quillon::tools
