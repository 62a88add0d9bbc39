#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/svg.h"

namespace {

using namespace quillon;

using Rgba = std::array<int, 4>;

Rgba pixel(const SvgRaster& raster, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * raster.width + x) * 4;
    return {raster.pixels[at], raster.pixels[at + 1], raster.pixels[at + 2], raster.pixels[at + 3]};
}

SvgRaster render(std::string_view document, std::uint32_t width, std::uint32_t height,
                 std::optional<std::uint32_t> tint = std::nullopt, SvgPixels format = SvgPixels::Rgba) {
    auto raster = render_svg({document, tint, width, height, format});
    EXPECT_TRUE(raster.has_value()) << raster.error().message;
    return raster ? *raster : SvgRaster{};
}

TEST(Svg, PixelsAreRgbaBytesWithRowsTopDown) {
    // Red on top, blue at the bottom, a translucent green strip on the right.
    const std::string_view document =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4">)"
        R"(<rect width="4" height="2" fill="#ff0000"/><rect y="2" width="4" height="2" fill="#0000ff"/>)"
        R"(<rect x="3" width="1" height="4" fill="#33cc66" fill-opacity="0.5"/></svg>)";
    const SvgRaster raster = render(document, 8, 8);
    ASSERT_EQ(raster.width, 8u);
    ASSERT_EQ(raster.height, 8u);
    ASSERT_EQ(raster.format, SvgPixels::Rgba);
    ASSERT_EQ(raster.pixels.size(), 8u * 8u * 4u);
    EXPECT_EQ(pixel(raster, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(raster, 0, 7), (Rgba{0, 0, 255, 255}));
    // Over the opaque rows the strip blends; outside them it would stand alone.
    const Rgba blended = pixel(raster, 7, 0);
    EXPECT_EQ(blended[3], 255);
    EXPECT_NEAR(blended[0], (255 + 0x33) / 2, 2);
}

TEST(Svg, TranslucentPixelsComeOutUnpremultiplied) {
    const std::string_view document = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">)"
                                      R"(<rect width="2" height="2" fill="#3366cc" fill-opacity="0.25"/></svg>)";
    const SvgRaster raster = render(document, 4, 4);
    const Rgba p = pixel(raster, 1, 1);
    EXPECT_NEAR(p[3], 64, 1);
    // Premultiplied values would be a quarter of these.
    EXPECT_NEAR(p[0], 0x33, 3);
    EXPECT_NEAR(p[1], 0x66, 3);
    EXPECT_NEAR(p[2], 0xcc, 3);
}

TEST(Svg, TintColoursCurrentColorAndUnpaintedShapesButNotOwnColours) {
    const std::string_view document = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 3 1">)"
                                      R"(<rect width="1" height="1"/>)"
                                      R"(<rect x="1" width="1" height="1" fill="currentColor"/>)"
                                      R"(<rect x="2" width="1" height="1" fill="#00ff00"/></svg>)";
    const SvgRaster tinted = render(document, 3, 1, 0xff8000);
    EXPECT_EQ(pixel(tinted, 0, 0), (Rgba{255, 128, 0, 255}));
    EXPECT_EQ(pixel(tinted, 1, 0), (Rgba{255, 128, 0, 255}));
    EXPECT_EQ(pixel(tinted, 2, 0), (Rgba{0, 255, 0, 255}));
    // Bits above the low 24 are not part of the colour.
    EXPECT_EQ(render(document, 3, 1, 0xab0000ffu), render(document, 3, 1, 0x0000ffu));

    const SvgRaster plain = render(document, 3, 1);
    EXPECT_EQ(pixel(plain, 0, 0), (Rgba{0, 0, 0, 255}));
}

TEST(Svg, ViewBoxIsStretchedOverTheRasterOnEachAxis) {
    // The view box is twice as high as wide; the rectangle fills its top-left quarter.
    const std::string_view document =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 20" width="10" height="20">)"
        R"(<rect width="5" height="10"/></svg>)";
    const SvgRaster raster = render(document, 40, 40, 0xffffff);
    EXPECT_EQ(pixel(raster, 0, 0)[3], 255);
    EXPECT_EQ(pixel(raster, 19, 19)[3], 255);
    EXPECT_EQ(pixel(raster, 20, 0)[3], 0);
    EXPECT_EQ(pixel(raster, 0, 20)[3], 0);
    EXPECT_EQ(pixel(raster, 39, 39)[3], 0);
}

TEST(Svg, DocumentWithoutViewBoxScalesFromItsOwnSize) {
    const std::string_view document =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="4" height="8"/></svg>)";
    const SvgRaster raster = render(document, 16, 16);
    EXPECT_EQ(pixel(raster, 7, 15)[3], 255);
    EXPECT_EQ(pixel(raster, 8, 0)[3], 0);
}

TEST(Svg, AlphaModeGivesOneCoverageBytePerPixel) {
    const std::string_view document =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">)"
        R"(<rect width="1" height="2" fill="#123456"/><rect x="1" width="1" height="2" fill-opacity="0.5"/></svg>)";
    const SvgRaster mask = render(document, 6, 4, 0xff0000, SvgPixels::Alpha);
    ASSERT_EQ(mask.format, SvgPixels::Alpha);
    ASSERT_EQ(mask.pixels.size(), 6u * 4u);  // no row padding, though cairo pads A8 rows to 8
    EXPECT_EQ(mask.pixels[0], 255);
    EXPECT_EQ(mask.pixels[2], 255);
    EXPECT_NEAR(mask.pixels[3 * 6 + 5], 128, 1);
}

TEST(Svg, BrokenDocumentsAreRefusedWithTheRenderersMessage) {
    const std::string_view cases[] = {
        "",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\"><rect",
        "not a picture",
        "\xff\xfe<\x00s\x00",
    };
    for (std::string_view document : cases) {
        const auto raster = render_svg({document, 0xff0000u, 10, 10, SvgPixels::Rgba});
        ASSERT_FALSE(raster.has_value()) << document;
        EXPECT_EQ(raster.error().kind, SvgErrorKind::InvalidDocument);
        EXPECT_FALSE(raster.error().message.empty());
    }
}

TEST(Svg, ImpossibleSizeIsAnAllocationFailure) {
    const auto raster =
        render_svg({R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)", std::nullopt, 40000, 1});
    ASSERT_FALSE(raster.has_value());
    EXPECT_EQ(raster.error().kind, SvgErrorKind::AllocationFailed);
}

TEST(Svg, ZeroSizeGivesAnEmptyRaster) {
    const SvgRaster raster = render(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)", 0, 0);
    EXPECT_EQ(raster.width, 0u);
    EXPECT_TRUE(raster.pixels.empty());
}

TEST(Svg, FilesOutsideTheDocumentAreNotLoaded) {
    const auto folder = std::filesystem::temp_directory_path() / ("quillon-svg-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto outside = folder / "outside.svg";
    std::ofstream(outside) << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1">)"
                              R"(<rect width="1" height="1" fill="#ff0000"/></svg>)";
    const std::string document = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4">)"
                                 R"(<image href="file://)" +
                                 outside.string() + R"(" width="4" height="4"/></svg>)";
    const auto raster = render_svg({document, std::nullopt, 4, 4});
    std::filesystem::remove_all(folder);
    if (raster) {
        for (std::uint8_t byte : raster->pixels) ASSERT_EQ(byte, 0);
    }
}

}  // namespace
