/*
 * Reads, writes and compares RGBA images through libpng's simplified png_image interface.
 * check_golden ties the rest together: it either writes the rendered image as the new golden file,
 * or reads the stored one and hands both to compare_images. Reading and writing report failure
 * through std::expected, while the two checks return text in which empty means success.
 */
#include "golden_png.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/core.h>

namespace quillon::renderer::testing {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::expected<RgbaImage, std::string> read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::unexpected(fmt::format("cannot read {}: {}", path, image.message));
    // Must be set between the two read calls: it makes libpng convert any PNG to 8-bit RGBA, and
    // PNG_IMAGE_SIZE depends on it. A 2x3 image then needs 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected(fmt::format("cannot decode {}: {}", path, message));
    }
    return out;
}

std::expected<void, std::string> write_png(const std::string& path, const RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    // The second 0 is the row stride and means tightly packed rows, so pixels must hold width *
    // height * 4 bytes.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr))
        return std::unexpected(fmt::format("cannot write {}: {}", path, png.message));
    return {};
}

std::string compare_images(const RgbaImage& got, const RgbaImage& want, int tolerance) {
    // Must come first, because the loop below reads both buffers with an index bounded by got
    // alone.
    if (got.width != want.width || got.height != want.height)
        return fmt::format("size {}x{}, want {}x{}", got.width, got.height, want.width, want.height);
    std::size_t differing = 0;
    std::string first;
    for (std::size_t i = 0; i + 3 < got.pixels.size(); i += 4) {
        bool close = true;
        // The bytes are promoted to int before subtracting, so 250 against 253 gives -3 and a
        // distance of 3, which a tolerance of 2 rejects.
        for (int c = 0; c < 4; ++c) close = close && std::abs(got.pixels[i + c] - want.pixels[i + c]) <= tolerance;
        if (close) continue;
        if (differing++ == 0) {
            // Byte offset 20 is pixel 5, which in an image 4 wide is reported as (1, 1).
            std::size_t p = i / 4;
            first = fmt::format("pixel ({}, {}) is ({}, {}, {}, {}), want ({}, {}, {}, {})", p % got.width,
                                p / got.width, got.pixels[i], got.pixels[i + 1], got.pixels[i + 2], got.pixels[i + 3],
                                want.pixels[i], want.pixels[i + 1], want.pixels[i + 2], want.pixels[i + 3]);
        }
    }
    if (differing == 0) return {};
    return fmt::format("{} pixels differ; first: {}", differing, first);
}

std::string check_golden(const std::string& path, const RgbaImage& got, int tolerance) {
    // The variable's presence decides, not its value, and nothing is compared in this mode.
    if (std::getenv("QUILLON_UPDATE_GOLDEN")) {
        auto written = write_png(path, got);
        return written ? std::string() : written.error();
    }
    auto want = read_png(path);
    if (!want) return want.error();
    return compare_images(got, *want, tolerance);
}

}  // namespace quillon::renderer::testing
