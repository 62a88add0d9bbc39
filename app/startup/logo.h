#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillon::app::startup {

// Pixels in rows from the top, four bytes each: red, green, blue, alpha.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Decodes a PNG of any colour type into 8-bit RGBA; none on any decoding error.
std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

// The product logo (256 x 256), decoded once at first use; none when it cannot be
// decoded, and windows then simply get no icon.
const std::optional<RgbaImage>& product_logo();

}  // namespace quillon::app::startup
