#pragma once

// Pictures for the picture tests, made with the codec library in the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <vips/vips.h>
#include <zlib.h>

#include "tools/clean_pieces.h"
#include "tools/picture.h"

namespace quillon::tools {
inline void PrintTo(const ToolError& error, std::ostream* out) {
    *out << '"' << error.text() << '"';
}
}  // namespace quillon::tools

namespace quillon::tools::testing {

// A picture of `width` × `height` with `bands` 8-bit channels from `pixel(x, y, band)`.
template <typename Pixel>
Picture make_picture(int width, int height, int bands, Pixel pixel) {
    EXPECT_TRUE(start_picture_codecs());
    std::vector<std::uint8_t> data(static_cast<std::size_t>(width) * height * bands);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b)
                data[(static_cast<std::size_t>(y) * width + x) * bands + b] = static_cast<std::uint8_t>(pixel(x, y, b));
    VipsImage* image =
        vips_image_new_from_memory_copy(data.data(), data.size(), width, height, bands, VIPS_FORMAT_UCHAR);
    EXPECT_NE(image, nullptr);
    image->Type = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    return Picture(image);
}

// The picture saved in the type of `suffix` (".png", ".jpg", ...), with saver options.
inline std::string save(const Picture& picture, const char* suffix) {
    void* buffer = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(vips_image_write_to_buffer(picture.image(), suffix, &buffer, &length, nullptr), 0) << vips_error_buffer();
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

// A 40 × 30 RGB picture, black with a red 6 × 6 block in its top-left corner.
inline Picture marked_picture() {
    return make_picture(40, 30, 3, [](int x, int y, int b) { return x < 6 && y < 6 && b == 0 ? 255 : 0; });
}

// A JPEG with an EXIF block holding only `orientation`, right after its start marker.
inline std::string jpeg_with_orientation(const Picture& picture, std::uint16_t orientation) {
    const std::string plain = save(picture, ".jpg[strip]");
    std::string out = plain.substr(0, 2);
    push_jpeg_segment(out, 0xE1, std::string("Exif\0\0", 6) + orientation_only_exif(orientation));
    out += plain.substr(2);
    return out;
}

inline std::string be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

inline std::string png_chunk(std::string_view type_and_data) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()), static_cast<uInt>(type_and_data.size())));
    return be32(static_cast<std::uint32_t>(type_and_data.size() - 4)) + std::string(type_and_data) + be32(crc);
}

// A PNG declaring `width` × `height` pixels of `depth` bits and colour `type` (RGB by
// default) with well-formed chunks but no pixel data.
inline std::string png_header(std::uint32_t width, std::uint32_t height, char depth = 8, char type = 2) {
    const std::string header = "IHDR" + be32(width) + be32(height) + std::string{depth, type, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk(header) + png_chunk("IDAT") + png_chunk("IEND");
}

// A QOI file of 2 × 2 pixels: opaque red, half-transparent green, red again from the
// index, and red changed by a difference to (254, 0, 1).
inline std::string tiny_qoi() {
    std::string qoi = "qoif" + be32(2) + be32(2) + std::string("\x04\x00", 2);
    qoi += std::string("\xfe\xff\x00\x00", 4);                            // RGB: red
    qoi += std::string("\xff\x00\xff\x00\x80", 5);                        // RGBA: half-transparent green
    qoi += static_cast<char>((255 * 3 + 0 * 5 + 0 * 7 + 255 * 11) % 64);  // index: red
    qoi += static_cast<char>(0x40 | (1 << 4) | (2 << 2) | 3);             // diff: -1, 0, +1
    qoi += std::string("\0\0\0\0\0\0\0\x01", 8);
    return qoi;
}

}  // namespace quillon::tools::testing
