#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// The small picture codecs written here, for types the codec library reads only through
// loaders unfit for users' files: BMP and ICO both ways, QOI for reading. Decoders check
// every offset against the bytes they were given; errors are short lower-case phrases.
namespace quillon::tools::codecs {

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Pixels as 8-bit RGBA rows, top row first.
struct Rgba {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

std::expected<Header, std::string> bmp_header(std::string_view file);
std::expected<Rgba, std::string> bmp_decode(std::string_view file);

std::expected<Header, std::string> qoi_header(std::string_view file);
std::expected<Rgba, std::string> qoi_decode(std::string_view file);

// The picture an icon file holds at its largest size: PNG bytes, or a bitmap without its
// file header whose height counts its transparency mask too.
struct IcoImage {
    std::string_view data;
    bool png = false;
};
std::expected<IcoImage, std::string> ico_largest(std::string_view file);
// The size of an icon's picture, read from its own header.
std::expected<Header, std::string> ico_image_header(const IcoImage& image);
// Decodes an icon's bitmap (not its PNG form).
std::expected<Rgba, std::string> ico_bitmap_decode(std::string_view dib);

// A BMP file of 32 bits per pixel with its alpha, from RGBA rows.
std::string bmp_encode(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height);
// An icon file holding one picture in PNG form, of at most 256 × 256 pixels.
std::string ico_encode_png(std::string_view png, std::uint32_t width, std::uint32_t height);

}  // namespace quillon::tools::codecs
