#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lumenforge-core/lf-providers/text_request.h"

// Pictures handed to a vision model: which files count as pictures, reading one within a
// fixed size, and preparing its bytes (unchanged when small, else shrunk and re-encoded).
namespace quillon::ai {

// A picture ready for a request: its MIME type and its bytes as standard base64.
using AiPicture = lumenforge::providers::Picture;

// Larger files and buffers are refused before any byte is read.
inline constexpr std::uint64_t kAiPictureSizeLimit = 15 * 1'048'576;

// "image/png", "image/jpeg", "image/gif" or "image/webp" by the name's extension (ASCII
// letter case folded); none for any other name. Reads nothing.
std::optional<std::string_view> picture_mime_type(const std::filesystem::path& path);

// The file as an AiPicture, or a short error text: its name must be a picture's and its
// content one of those pictures (as picture_from_bytes takes them).
std::expected<AiPicture, std::string> load_picture_for_ai(const std::filesystem::path& path);

// Bytes already in memory as an AiPicture, labelled with the type their content shows
// when they go out unchanged. Bytes not recognised as a PNG, JPEG, GIF or WebP picture
// whose header reads are refused, whatever name they came under.
std::expected<AiPicture, std::string> picture_from_bytes(std::string_view bytes);

}  // namespace quillon::ai
