#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <vips/vips.h>

// Pictures made for the picture tests with the same codec library the program uses.
namespace quillon::ai::testing {

inline void start_vips() {
    static const bool started = VIPS_INIT("quillon-tests") == 0;
    (void)started;
}

// Random pixels, so that encoders cannot shrink them much.
inline VipsImage* noise_image(int width, int height, int bands, VipsBandFormat format, unsigned seed = 7) {
    start_vips();
    const std::size_t sample = format == VIPS_FORMAT_USHORT ? 2 : 1;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * bands * sample);
    std::mt19937 random(seed);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    VipsImage* image = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), width, height, bands, format);
    if (format == VIPS_FORMAT_USHORT)
        image->Type = bands >= 3 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16;
    else
        image->Type = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    return image;
}

// A picture of one flat grey level.
inline VipsImage* flat_image(int width, int height, int bands, std::uint8_t level) {
    start_vips();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * bands, level);
    VipsImage* image =
        vips_image_new_from_memory_copy(bytes.data(), bytes.size(), width, height, bands, VIPS_FORMAT_UCHAR);
    image->Type = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    return image;
}

inline std::string take(void* buffer, std::size_t length) {
    std::string out(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return out;
}

inline std::string png_bytes(VipsImage* image, int compression = 6) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(image, &buffer, &length, "compression", compression, nullptr) != 0) return {};
    return take(buffer, length);
}

inline std::string jpeg_bytes(VipsImage* image, int quality) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, nullptr) != 0) return {};
    return take(buffer, length);
}

struct Probed {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::string loader;
};

// What the codec library reads in `bytes`.
inline std::optional<Probed> probe(std::string_view bytes) {
    start_vips();
    const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    if (loader == nullptr) return std::nullopt;
    VipsImage* image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
    if (image == nullptr) return std::nullopt;
    Probed out{vips_image_get_width(image), vips_image_get_height(image), vips_image_get_bands(image), loader};
    g_object_unref(image);
    return out;
}

inline std::string base64_decode(std::string_view text) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<std::uint32_t>(kAlphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return out;
}

inline std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// A PNG file declaring `width` × `height` RGB pixels that holds only a hundred bytes of
// pixel data.
inline std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    std::string chunk = "IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    // One stored deflate block of zeros, with its zlib header and checksum.
    const std::string deflated =
        std::string("\x78\x01\x01\x64\x00\x9b\xff", 7) + std::string(100, '\0') + std::string("\x00\x64\x00\x01", 4);
    const std::string data = "IDAT" + deflated;
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(crc32(chunk)) +
           be32(static_cast<std::uint32_t>(deflated.size())) + data + be32(crc32(data)) + be32(0) + "IEND" +
           be32(crc32("IEND"));
}

}  // namespace quillon::ai::testing