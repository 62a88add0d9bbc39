#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "tools/picture_probe.h"
#include "tools/tool_error.h"

// Small pictures of users' pictures for the file list, and the pixel size of a picture
// read from its header alone. Only PNG, JPEG, GIF, BMP, TIFF, ICO and WebP are read, the
// type taken from the file name's extension (content is never sniffed to pick a decoder).
namespace quillon::tools {

// The size of a picture of `picture` scaled to fit `box` × `box`: one factor for both
// sides, each side rounded to the nearest pixel (halves away from zero) and at least 1.
// Smaller pictures are enlarged. Zero sides give zero.
PictureSize thumbnail_size(PictureSize picture, std::uint32_t box);

// The width and height a picture's header declares; no pixel is decoded. The file is
// opened first (Io when it cannot be); a name whose extension is none of the seven types
// is Unsupported without a byte read; a header the type's decoder cannot read is Failed.
std::expected<PictureSize, ToolError> read_image_size(const std::filesystem::path& path);

// A picture made small, ready to draw: 8-bit blue, green, red, alpha, top row first.
struct Thumbnail {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;
    PictureSize source;  // the size the file's header declares
};

// Reads the picture (at most `max_file_bytes` of it) and scales it to thumbnail_size,
// upright by its EXIF orientation. Nothing is decoded unless the header reads, declares at
// most kMaxDecodedPixels pixels (kTooManyPixels) and the content is of the type the name
// gives; JPEG, PNG, GIF, TIFF and WebP shrink while they load.
std::expected<Thumbnail, ToolError> make_thumbnail(const std::filesystem::path& path, std::uint32_t box,
                                                   std::uint64_t max_file_bytes);

}  // namespace quillon::tools
