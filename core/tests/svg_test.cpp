/*
 * Draws tiny SVG documents with known edges and colours and compares single pixels, error kinds
 * and the life of the process that does the drawing. The plain tests go through `render` and
 * `pixel`; tests that expect a refusal call render_svg themselves, as `render` counts a refusal as
 * a failure. The SvgRenderer tests change settings that the whole program shares, so their fixture
 * puts them back after each test. A renderer starts on demand, so those tests draw first and ask
 * for its process number afterwards.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/svg.h"

namespace {

using namespace quillon;

using Rgba = std::array<int, 4>;

// The four bytes of one pixel. Rows follow each other without padding, so (0, 7) in a raster 8
// wide starts at byte 7 * 8 * 4 = 224. Nothing is checked: the raster must hold four bytes a pixel
// and contain the point.
Rgba pixel(const SvgRaster& raster, std::uint32_t x, std::uint32_t y) {
    // Widened before the multiplication, so the offset is not worked out in 32 bits.
    const std::size_t at = (static_cast<std::size_t>(y) * raster.width + x) * 4;
    return {raster.pixels[at], raster.pixels[at + 1], raster.pixels[at + 2], raster.pixels[at + 3]};
}

// A failed draw is recorded as a test failure, but the test goes on with a default SvgRaster.
// Tests that read many pixels can assert the size first.
SvgRaster render(std::string_view document, std::uint32_t width, std::uint32_t height,
                 std::optional<std::uint32_t> tint = std::nullopt, SvgPixels format = SvgPixels::Rgba) {
    auto raster = render_svg({document, tint, width, height, format});
    // The streamed part is evaluated only when the check fails, so error() is never called on a
    // result that holds a raster.
    EXPECT_TRUE(raster.has_value()) << raster.error().message;
    return raster ? *raster : SvgRaster{};
}

TEST(Svg, PixelsAreRgbaBytesWithRowsTopDown) {
    // Red on top, blue at the bottom, a translucent green strip on the right.
    const std::string_view document =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4">)"
        R"(<rect width="4" height="2" fill="#ff0000"/><rect y="2" width="4" height="2" fill="#0000ff"/>)"
        R"(<rect x="3" width="1" height="4" fill="#33cc66" fill-opacity="0.5"/></svg>)";
    // Each unit of the view box covers 2 by 2 pixels: the strip at x = 3 takes columns 6 and 7,
    // and red gives way to blue between rows 3 and 4.
    const SvgRaster raster = render(document, 8, 8);
    ASSERT_EQ(raster.width, 8u);
    ASSERT_EQ(raster.height, 8u);
    ASSERT_EQ(raster.format, SvgPixels::Rgba);
    // Fatal, unlike the colour checks, because the reads below index straight into this buffer.
    ASSERT_EQ(raster.pixels.size(), 8u * 8u * 4u);
    EXPECT_EQ(pixel(raster, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(raster, 0, 7), (Rgba{0, 0, 255, 255}));
    // Over the opaque rows the strip blends; outside them it would stand alone.
    const Rgba blended = pixel(raster, 7, 0);
    EXPECT_EQ(blended[3], 255);
    // Half of red's 255 and half of the strip's 51 make 153; the tolerance leaves room for
    // rounding.
    EXPECT_NEAR(blended[0], (255 + 0x33) / 2, 2);
}

TEST(Svg, TranslucentPixelsComeOutUnpremultiplied) {
    const std::string_view document = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">)"
                                      R"(<rect width="2" height="2" fill="#3366cc" fill-opacity="0.25"/></svg>)";
    const SvgRaster raster = render(document, 4, 4);
    const Rgba p = pixel(raster, 1, 1);
    // A quarter of 255 is 63.75, which rounds to 64.
    EXPECT_NEAR(p[3], 64, 1);
    // Premultiplied values would be a quarter of these.
    EXPECT_NEAR(p[0], 0x33, 3);
    // Eight-bit premultiplied colour loses precision at low alpha: 51 at alpha 64 is held as 13
    // and comes back as 52, so an exact match cannot be asked for.
    EXPECT_NEAR(p[1], 0x66, 3);
    EXPECT_NEAR(p[2], 0xcc, 3);
}

TEST(Svg, TintColoursCurrentColorAndUnpaintedShapesButNotOwnColours) {
    const std::string_view document = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 3 1">)"
                                      R"(<rect width="1" height="1"/>)"
                                      R"(<rect x="1" width="1" height="1" fill="currentColor"/>)"
                                      R"(<rect x="2" width="1" height="1" fill="#00ff00"/></svg>)";
    // One pixel for each rectangle. The tint is read as 0xRRGGBB, so 0xff8000 comes back as 255,
    // 128, 0.
    const SvgRaster tinted = render(document, 3, 1, 0xff8000);
    EXPECT_EQ(pixel(tinted, 0, 0), (Rgba{255, 128, 0, 255}));
    EXPECT_EQ(pixel(tinted, 1, 0), (Rgba{255, 128, 0, 255}));
    EXPECT_EQ(pixel(tinted, 2, 0), (Rgba{0, 255, 0, 255}));
    // Bits above the low 24 are not part of the colour.
    EXPECT_EQ(render(document, 3, 1, 0xab0000ffu), render(document, 3, 1, 0x0000ffu));

    // Without a tint an unpainted shape keeps SVG's own default fill, opaque black.
    const SvgRaster plain = render(document, 3, 1);
    EXPECT_EQ(pixel(plain, 0, 0), (Rgba{0, 0, 0, 255}));
}

TEST(Svg, ViewBoxIsStretchedOverTheRasterOnEachAxis) {
    // The view box is twice as high as wide; the rectangle fills its top-left quarter.
    const std::string_view document =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 20" width="10" height="20">)"
        R"(<rect width="5" height="10"/></svg>)";
    // The scale is 40 / 10 = 4 across and 40 / 20 = 2 down, so the 5 by 10 rectangle covers pixels
    // 0 to 19 on both axes. Had the proportions been kept and the picture centred, pixel (0, 0)
    // would be empty.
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
    // The document's own 8 by 8 size serves as the view box: the scale is 2, and the rectangle's 4
    // units end after column 7.
    const SvgRaster raster = render(document, 16, 16);
    EXPECT_EQ(pixel(raster, 7, 15)[3], 255);
    EXPECT_EQ(pixel(raster, 8, 0)[3], 0);
}

TEST(Svg, AlphaModeGivesOneCoverageBytePerPixel) {
    const std::string_view document =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">)"
        R"(<rect width="1" height="2" fill="#123456"/><rect x="1" width="1" height="2" fill-opacity="0.5"/></svg>)";
    // Three columns for each unit, so columns 0 to 2 are opaque and 3 to 5 half covered. Neither
    // the red tint nor the fill #123456 may show: only coverage is kept.
    const SvgRaster mask = render(document, 6, 4, 0xff0000, SvgPixels::Alpha);
    ASSERT_EQ(mask.format, SvgPixels::Alpha);
    ASSERT_EQ(mask.pixels.size(), 6u * 4u);  // no row padding, though cairo pads A8 rows to 8
    EXPECT_EQ(mask.pixels[0], 255);
    EXPECT_EQ(mask.pixels[2], 255);
    // The last byte of the mask, 3 * 6 + 5 = 23, where half coverage is 127.5 before rounding.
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
        // The size is an ordinary one, so a refusal can only come from the document.
        const auto raster = render_svg({document, 0xff0000u, 10, 10, SvgPixels::Rgba});
        ASSERT_FALSE(raster.has_value()) << document;
        EXPECT_EQ(raster.error().kind, SvgErrorKind::InvalidDocument);
        EXPECT_FALSE(raster.error().message.empty());
    }
}

TEST(Svg, ImpossibleSizeIsAnAllocationFailure) {
    // At four bytes a pixel this is only 160,000 bytes, so it is the width that cannot be had:
    // cairo's image surfaces stop at 32767 pixels a side.
    const auto raster =
        render_svg({R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)", std::nullopt, 40000, 1});
    ASSERT_FALSE(raster.has_value());
    EXPECT_EQ(raster.error().kind, SvgErrorKind::AllocationFailed);
}

TEST(Svg, ZeroSizeGivesAnEmptyRaster) {
    // Zero size is a success and not an error. The check inside `render` tells the two apart,
    // since a failed draw would give an empty raster as well.
    const SvgRaster raster = render(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)", 0, 0);
    EXPECT_EQ(raster.width, 0u);
    EXPECT_TRUE(raster.pixels.empty());
}

TEST(Svg, FilesOutsideTheDocumentAreNotLoaded) {
    // The process number keeps test programs that run at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("quillon-svg-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto outside = folder / "outside.svg";
    std::ofstream(outside) << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1">)"
                              R"(<rect width="1" height="1" fill="#ff0000"/></svg>)";
    // The outside file is real and solid red, so loading it would leave bytes that are not zero.
    const std::string document = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4">)"
                                 R"(<image href="file://)" +
                                 outside.string() + R"(" width="4" height="4"/></svg>)";
    const auto raster = render_svg({document, std::nullopt, 4, 4});
    // Only after the draw, which must find the file present for the test to mean anything, and
    // before the assertions, which may leave the test early.
    std::filesystem::remove_all(folder);
    // Refusing the document and drawing it without the image are both accepted.
    if (raster) {
        for (std::uint8_t byte : raster->pixels) ASSERT_EQ(byte, 0);
    }
}

// Whether a library whose file name starts with `name` is mapped into process `pid`.
bool maps(const std::string& pid, std::string_view name) {
    std::ifstream in("/proc/" + pid + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        // A mapping's path comes last on its line. Matching the start of the file name lets
        // "libcairo.so" find "libcairo.so.2" but not "libcairo-gobject.so.2".
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && std::string_view(line).substr(slash + 1).starts_with(name)) return true;
    }
    // Also the answer when the process is gone and its table cannot be opened.
    return false;
}

// Polls until `done` holds; false when it never did within a minute.
template <typename Done>
bool eventually(Done&& done) {
    // A steady clock, so setting the system's time neither shortens nor lengthens the wait.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A process that has ended keeps its /proc entry until its parent reaps it, so this is true only
// after both.
bool gone(int pid) {
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

// One colour all over, so any pixel can be checked at any size.
constexpr std::string_view kRedSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2">)"
                                        R"(<rect width="2" height="2" fill="#ff0000"/></svg>)";

// Each test of the renderer's life starts from and leaves the usual settings.
class SvgRenderer : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a short quiet time or an absent library does not reach
    // the next test.
    void TearDown() override { configure_svg_renderer({}); }
    static void configure(std::chrono::milliseconds quiet_time, std::string rsvg_library = "librsvg-2.so.2") {
        SvgRendererSettings settings;
        settings.quiet_time = quiet_time;
        settings.rsvg_library = std::move(rsvg_library);
        configure_svg_renderer(std::move(settings));
    }
};

TEST_F(SvgRenderer, TheDecodersAreMappedOnlyInTheRendererWhichEndsAfterTheQuietTimeAndComesBack) {
    // Long enough that the renderer cannot end between the draw and the looks at its process.
    configure(std::chrono::hours(1));
    EXPECT_FALSE(maps("self", "librsvg-2.so"));
    EXPECT_FALSE(maps("self", "libcairo.so"));

    EXPECT_EQ(pixel(render(kRedSquare, 4, 4), 3, 3), (Rgba{255, 0, 0, 255}));
    const auto box = svg_document_box(kRedSquare);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->width, 2);
    // A process number while a renderer runs, 0 when there is none.
    const int renderer = svg_renderer_process();
    ASSERT_GT(renderer, 0);
    EXPECT_NE(renderer, getpid());
    EXPECT_TRUE(maps(std::to_string(renderer), "librsvg-2.so"));
    EXPECT_TRUE(maps(std::to_string(renderer), "libcairo.so"));
    EXPECT_FALSE(maps("self", "librsvg-2.so"));
    EXPECT_FALSE(maps("self", "libcairo.so"));

    // Nothing draws: once the quiet time is over the renderer ends and is reaped.
    configure(std::chrono::milliseconds(20));
    // Both are needed: the first says that no renderer is held any more, the second that the old
    // one left no zombie.
    ASSERT_TRUE(eventually([&] { return svg_renderer_process() == 0 && gone(renderer); }));

    // Lengthened again before drawing, or the new renderer could end before its number is read.
    configure(std::chrono::hours(1));
    EXPECT_EQ(pixel(render(kRedSquare, 4, 4), 0, 0), (Rgba{255, 0, 0, 255}));
    const int next = svg_renderer_process();
    EXPECT_GT(next, 0);
    EXPECT_NE(next, renderer);
    EXPECT_FALSE(maps("self", "librsvg-2.so"));
}

TEST_F(SvgRenderer, ARendererThatWasKilledIsReplacedByTheNextDraw) {
    configure(std::chrono::hours(1));
    (void)render(kRedSquare, 2, 2);
    const int renderer = svg_renderer_process();
    // Fatal because kill() with 0 would signal this program's whole process group.
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(renderer, SIGKILL), 0);
    siginfo_t info{};
    // Waits for the death, so the next draw cannot meet a renderer still dying. WNOWAIT leaves the
    // zombie in place, for the code under test to reap.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(renderer), &info, WEXITED | WNOWAIT), 0);

    EXPECT_EQ(pixel(render(kRedSquare, 2, 2), 1, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(svg_document_box(kRedSquare)->height, 2);
    EXPECT_NE(svg_renderer_process(), renderer);
    EXPECT_TRUE(eventually([&] { return gone(renderer); })) << "the killed renderer was reaped";
}

TEST_F(SvgRenderer, DecodersThatCannotBeLoadedAreAnErrorNamingThemAndNotACrash) {
    // The short quiet time ends a renderer left by an earlier draw, which may have the real
    // library loaded already; the wait below makes sure of it.
    configure(std::chrono::milliseconds(1), "libquillon-absent-svg.so.0");
    ASSERT_TRUE(eventually([] { return svg_renderer_process() == 0; }));
    const auto raster = render_svg({kRedSquare, std::nullopt, 2, 2});
    ASSERT_FALSE(raster.has_value());
    EXPECT_EQ(raster.error().kind, SvgErrorKind::Unavailable);
    EXPECT_NE(raster.error().message.find("libquillon-absent-svg.so.0 could not be loaded"), std::string::npos)
        << raster.error().message;
    EXPECT_FALSE(svg_document_box(kRedSquare).has_value());

    // The failure must not stick: with the usual settings the next draw works.
    configure_svg_renderer({});
    EXPECT_EQ(pixel(render(kRedSquare, 2, 2), 0, 0), (Rgba{255, 0, 0, 255}));
}

TEST_F(SvgRenderer, ThreadsDrawingAtOnceEachGetTheirOwnPicture) {
    const std::string_view document =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"><rect width="1" height="1"/></svg>)";
    std::vector<std::thread> threads;
    // One counter for each thread, so no two write the same element; they are read only after
    // every join.
    std::vector<int> wrong(8, 0);
    for (std::uint32_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (std::uint32_t i = 0; i < 25; ++i) {
                // Red tells the thread and blue the round: t = 7 and i = 24 give 0xe000f0. The
                // largest values, 224 and 240, still fit their bytes.
                const std::uint32_t tint = (t * 32u) << 16 | i * 10u;
                const auto raster = render_svg({document, tint, 3 + t, 2});
                // The width differs for each thread too, from 3 to 10, so a swapped answer shows
                // even when the colours agree. Pixel (2, 1) exists in the narrowest.
                if (!raster || raster->width != 3 + t ||
                    pixel(*raster, 2, 1) != Rgba{static_cast<int>(t * 32), 0, static_cast<int>(i * 10), 255})
                    ++wrong[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
