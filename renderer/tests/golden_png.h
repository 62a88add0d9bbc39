#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

// Golden images for GPU tests: 8-bit RGBA PNG files read, written and compared with a
// per-channel tolerance (software rasterisers differ by a step or two at edges).
namespace quillon::renderer::testing {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, top row first
};

std::expected<RgbaImage, std::string> read_png(const std::string& path);
std::expected<void, std::string> write_png(const std::string& path, const RgbaImage& image);

// Empty when every channel of every pixel is within `tolerance`; else what differs first
// and how many pixels do.
std::string compare_images(const RgbaImage& got, const RgbaImage& want, int tolerance);

// Compares with the golden file; with QUILLON_UPDATE_GOLDEN set, writes it instead.
std::string check_golden(const std::string& path, const RgbaImage& got, int tolerance);

}  // namespace quillon::renderer::testing