// Converting pictures: formats, qualities, depths, alpha, icon sizes, and refusals.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "fs/tests/support/fs_test_support.h"
#include "tools/picture_codecs.h"
#include "tools/picture_convert.h"
#include "tools/tests/picture_test_support.h"

namespace {

using namespace quillon::tools;
using namespace quillon::tools::testing;
using quillon::fs::testing::read_file;
using quillon::fs::testing::TempDir;
using quillon::fs::testing::write_file;

// Returns an empty string after a recorded failure, so the calling test goes on. The error text is
// built only if the check fails. Note the order in the options: quality comes before format, the
// reverse of the parameters here.
std::string converted(const Picture& picture, PictureFormat format, std::optional<std::uint8_t> quality = {}) {
    const auto bytes = convert_picture(picture, {quality, format});
    EXPECT_TRUE(bytes) << bytes.error().text();
    return bytes ? *bytes : std::string();
}

// Reads produced bytes back through the reader, as a file named for their format.
Picture read_back(const std::string& bytes, std::string_view extension) {
    // The extension matters because read_picture is given a path, not bytes; pass the one that
    // belongs to the format.
    TempDir dir;
    const auto path = dir / ("out." + std::string(extension));
    write_file(path, bytes);
    auto read = read_picture(path);
    EXPECT_TRUE(read) << extension << ": " << read.error().text();
    return std::move(*read);
}

// What the file program says of the bytes.
std::string file_says(const std::string& bytes) {
    TempDir dir;
    write_file(dir / "out", bytes);
    // The file is called just "out", so the verdict rests on its content, and -b leaves the path
    // out of the answer. If the program can't be run the result is empty, and the searches for a
    // description fail.
    const std::string command = "file -b '" + (dir / "out").string() + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

// 16 × 16: the left half transparent red, the right half opaque green.
Picture half_transparent() {
    // Transparent pixels are (200, 10, 10, 0) and opaque ones (10, 200, 10, 255). The red under
    // alpha 0 is deliberate data: the JPEG check looks for it once alpha is gone.
    return make_picture(16, 16, 4, [](int x, int, int b) {
        if (x < 8) return b == 0 ? 200 : b == 3 ? 0 : 10;
        return b == 1 ? 200 : b == 3 ? 255 : 10;
    });
}

TEST(ConvertPicture, WebpQualityChoosesLossyOrLossless) {
    const Picture picture = marked_picture();
    const struct {
        std::optional<std::uint8_t> quality;
        std::string_view chunk;
    } cases[] = {{100, "VP8L"}, {255, "VP8L"}, {99, "VP8 "}, {0, "VP8 "}, {std::nullopt, "VP8 "}};
    for (const auto& [quality, chunk] : cases) {
        // Bytes 0 to 3 are "RIFF", then come the size and "WEBP", so the first chunk's name is at
        // 12. "VP8L" is the lossless bitstream and "VP8 ", with its space, the lossy one. A file
        // in the extended layout would show "VP8X" there instead.
        const std::string webp = converted(picture, PictureFormat::Webp, quality);
        EXPECT_EQ(webp.substr(0, 4), "RIFF");
        // The cast makes the quality print as a number, since a uint8_t would be streamed as a
        // character. A missing quality also prints as 0.
        EXPECT_EQ(webp.substr(12, 4), chunk) << int(quality.value_or(0));
    }
    // Comparing whole outputs pins the default at 80, and relies on the encoder giving the same
    // bytes for the same input.
    EXPECT_EQ(converted(picture, PictureFormat::Webp, std::nullopt), converted(picture, PictureFormat::Webp, 80));
}

TEST(ConvertPicture, JpegQualityIsClampedAndDefaultsTo85) {
    // The pattern changes sharply from pixel to pixel, so the quality setting leaves its mark on
    // the encoded bytes.
    const Picture picture =
        make_picture(64, 64, 3, [](int x, int y, int b) { return (x * 7 + y * 13 + b * 50) % 256; });
    EXPECT_EQ(converted(picture, PictureFormat::Jpeg, 0), converted(picture, PictureFormat::Jpeg, 1));
    EXPECT_EQ(converted(picture, PictureFormat::Jpeg, 255), converted(picture, PictureFormat::Jpeg, 100));
    EXPECT_EQ(converted(picture, PictureFormat::Jpeg), converted(picture, PictureFormat::Jpeg, 85));
    // Guards the equalities above: if quality had no effect, they would hold without proving any
    // clamping or default.
    EXPECT_NE(converted(picture, PictureFormat::Jpeg, 1), converted(picture, PictureFormat::Jpeg, 100));
}

TEST(ConvertPicture, EncodesEightBitRgbaPngAndThreeComponentJpeg) {
    // A 16-bit RGB PNG and an 8-bit grey picture.
    std::vector<std::uint16_t> deep(8 * 4 * 3, 40'000);
    // The length is in bytes, 96 samples of 2 bytes each, while width, height and bands count
    // pixels and samples.
    VipsImage* image = vips_image_new_from_memory_copy(deep.data(), deep.size() * 2, 8, 4, 3, VIPS_FORMAT_USHORT);
    ASSERT_NE(image, nullptr);
    // Marks the samples as 16-bit RGB, so that white is 65535 and the conversion has a scale to
    // reduce from.
    image->Type = VIPS_INTERPRETATION_RGB16;
    const Picture sixteen(image);
    const Picture grey = make_picture(8, 4, 1, [](int x, int, int) { return x * 30; });

    for (const Picture* picture : {&sixteen, &grey}) {
        const std::string png = converted(*picture, PictureFormat::Png);
        // The header fields read below end at index 28: the signature takes 8 bytes, the chunk's
        // length and type 8, and width and height 8, which puts the bit depth at 24.
        ASSERT_GT(png.size(), 29u);
        EXPECT_EQ(png[24], 8);  // bit depth
        EXPECT_EQ(png[25], 6);  // colour type RGBA
        EXPECT_EQ(png[28], 0);  // not interlaced
        const Picture back = read_back(png, "png");
        // 65535 / 255 = 257, so 40000 becomes about 155.6; the tolerance of 1 accepts rounding
        // either way. The grey picture starts at 0 × 30 = 0. Neither source has alpha, so the
        // writer must add it as 255.
        EXPECT_NEAR(back.pixel(0, 0).at(0), picture == &sixteen ? 40'000 / 257.0 : 0, 1);
        EXPECT_EQ(back.pixel(0, 0).at(3), 255);

        const Picture jpeg = read_back(converted(*picture, PictureFormat::Jpeg), "jpg");
        EXPECT_EQ(jpeg.bands(), 3);
        EXPECT_EQ(jpeg.bytes_per_band(), 1);
    }
}

TEST(ConvertPicture, KeepsAlphaEverywhereButJpeg) {
    const Picture picture = half_transparent();
    const struct {
        PictureFormat format;
        std::optional<std::uint8_t> quality;
        std::string_view extension;
    } cases[] = {
        {PictureFormat::Png, {}, "png"},   {PictureFormat::Webp, 100, "webp"}, {PictureFormat::Webp, 90, "webp"},
        {PictureFormat::Tiff, {}, "tiff"}, {PictureFormat::Bmp, {}, "bmp"},    {PictureFormat::Ico, {}, "ico"},
    };
    for (const auto& [format, quality, extension] : cases) {
        const Picture back = read_back(converted(picture, format, quality), extension);
        // Must stop the test on failure, because the lines after it read band 3.
        ASSERT_EQ(back.bands(), 4) << extension;
        // Columns 2 and 12 lie well away from the edge at x = 8, where lossy coding can mix the
        // two halves. The colour tolerance of 8 is there for WebP at 90.
        EXPECT_EQ(back.pixel(2, 8).at(3), 0) << extension;
        EXPECT_EQ(back.pixel(12, 8).at(3), 255) << extension;
        EXPECT_NEAR(back.pixel(12, 8).at(1), 200, 8) << extension;
    }
    // The colour stored under the transparency shows.
    const Picture jpeg = read_back(converted(picture, PictureFormat::Jpeg), "jpg");
    // Alpha is dropped, not blended: laid over white the red would be 255 and over black 0, both
    // outside 200 ± 12.
    EXPECT_NEAR(jpeg.pixel(2, 8).at(0), 200, 12);
    EXPECT_NEAR(jpeg.pixel(2, 8).at(1), 10, 12);

    const std::string tiff = converted(picture, PictureFormat::Tiff);
    // The fourth byte is zero, so the expected string needs its explicit length.
    EXPECT_EQ(tiff.substr(0, 4), std::string("II*\0", 4));
    EXPECT_NE(file_says(converted(picture, PictureFormat::Bmp)).find("PC bitmap"), std::string::npos);
    EXPECT_NE(file_says(converted(picture, PictureFormat::Ico)).find("icon resource"), std::string::npos);
    EXPECT_NE(file_says(tiff).find("TIFF image data, little-endian"), std::string::npos);
}

TEST(ConvertPicture, IconsFitIn256KeepingTheirAspect) {
    const struct {
        int width, height;
        std::uint32_t icon_width, icon_height;
    } cases[] = {
        {1000, 500, 256, 128}, {300, 200, 256, 171}, {257, 1, 256, 1}, {100, 40, 100, 40}, {256, 256, 256, 256},
    };
    // The longer side is brought down to 256 and the other follows, rounded to nearest: 300 × 200
    // gives 200 × 256 / 300 = 170.7, so 171. For 257 × 1 the short side comes to 0.996 and must
    // stay 1, not fall to 0. Pictures that already fit are not enlarged.
    for (const auto& [width, height, icon_width, icon_height] : cases) {
        const Picture picture = make_picture(width, height, 3, [](int x, int, int) { return x % 256; });
        const std::string ico = converted(picture, PictureFormat::Ico);
        // An ICO directory has one byte for a side and writes 256 as 0, which makes these the
        // sizes most easily misread.
        EXPECT_EQ(picture_size(ico), (PictureSize{icon_width, icon_height})) << width << " × " << height;
        const auto largest = codecs::ico_largest(ico);
        ASSERT_TRUE(largest);
        EXPECT_TRUE(largest->png);
        const Picture back = read_back(ico, "ico");
        EXPECT_EQ(back.width(), icon_width);
        EXPECT_EQ(back.height(), icon_height);
    }
}

TEST(LoadPicture, ConvertsFilesUprightAndWithoutMetadata) {
    TempDir dir;
    // Orientation 6 asks for a quarter turn clockwise, so the stored 40 × 30 picture must come out
    // as 30 × 40.
    write_file(dir / "camera.jpg", jpeg_with_orientation(marked_picture(), 6));
    write_file(dir / "tiny.qoi", tiny_qoi());
    // A 1 × 1 GIF, written by hand.
    write_file(dir / "dot.gif", std::string("GIF89a\1\0\1\0\x80\0\0\xff\0\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2D\1\0;", 35));
    const std::atomic<bool> cancel{false};
    for (const char* name : {"camera.jpg", "tiny.qoi", "dot.gif"}) {
        const auto target = dir / (std::string(name) + ".png");
        const auto done = load_picture(dir / name, target, {std::nullopt, PictureFormat::Png}, cancel);
        ASSERT_TRUE(done) << name << ": " << done.error().text();
    }
    const std::string png = read_file(dir / "camera.jpg.png");
    EXPECT_EQ(picture_size(png), (PictureSize{30, 40}));
    // Once the pixels are turned, a surviving orientation tag would make a viewer turn them again.
    EXPECT_EQ(png.find("eXIf"), std::string::npos);
    EXPECT_EQ(picture_size(read_file(dir / "tiny.qoi.png")), (PictureSize{2, 2}));
    EXPECT_EQ(picture_size(read_file(dir / "dot.gif.png")), (PictureSize{1, 1}));
}

TEST(LoadPicture, RefusalsLeaveNoTarget) {
    TempDir dir;
    write_file(dir / "source.png", save(marked_picture(), ".png"));
    // These bytes are no picture at all, so the HEIC refusals expected below cannot come from the
    // content.
    write_file(dir / "photo.heic", "anything");
    write_file(dir / "taken.png", "keep me");
    std::atomic<bool> cancel{false};

    // AVIF is refused only after the source was read: a missing source fails first.
    const auto avif = load_picture(dir / "source.png", dir / "out.avif", {std::nullopt, PictureFormat::Avif}, cancel);
    ASSERT_FALSE(avif);
    EXPECT_EQ(avif.error(), ToolError::unsupported("AVIF isn't built in"));
    const auto missing = load_picture(dir / "gone.png", dir / "out.avif", {std::nullopt, PictureFormat::Avif}, cancel);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ToolError::Kind::Io);
    // The target is AVIF here too, but the complaint about the source must come first.
    const auto heic = load_picture(dir / "photo.heic", dir / "out.avif", {std::nullopt, PictureFormat::Avif}, cancel);
    ASSERT_FALSE(heic);
    EXPECT_EQ(heic.error().text(), "This system can't read HEIC pictures");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.avif"));

    // An existing target is neither replaced nor emptied: the call fails with an Io error and the
    // old content is read back.
    const auto taken = load_picture(dir / "source.png", dir / "taken.png", {std::nullopt, PictureFormat::Png}, cancel);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, ToolError::Kind::Io);
    EXPECT_EQ(taken.error().text(), "the target already exists");
    EXPECT_EQ(read_file(dir / "taken.png"), "keep me");

    // Reading does not look at the flag; the check after it does.
    cancel = true;
    // The source is readable and the target free, so the flag is the one thing that can stop this
    // call.
    const auto stopped = load_picture(dir / "source.png", dir / "out.png", {std::nullopt, PictureFormat::Png}, cancel);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), ToolError::stopped());
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));

    // The desktop side's form: no flag.
    ASSERT_TRUE(write_converted_picture(dir / "source.png", dir / "wall.png", {std::nullopt, PictureFormat::Png}));
    EXPECT_EQ(picture_size(read_file(dir / "wall.png")), (PictureSize{40, 30}));
    // Default options suffice, as the source is refused whatever the format.
    const auto wall_heic = write_converted_picture(dir / "photo.heic", dir / "wall2.png", {});
    ASSERT_FALSE(wall_heic);
    EXPECT_EQ(wall_heic.error().text(), "This system can't read HEIC pictures");

    std::size_t entries = 0;
    // The iterator lists dotfiles as well, so a leftover partial file under a hidden name would
    // raise the count.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 4u);  // source, heic, taken, wall: no partial file left anywhere
}

TEST(ConvertPicture, LossyWebpRefusesSidesOverItsLimit) {
    // WebP allows 16383 pixels on a side, and this is one more. With a height of 1 the picture is
    // small in pixels, so the refusal is about the side, not the area.
    const Picture wide = make_picture(16'384, 1, 3, [](int, int, int) { return 0; });
    const auto lossy = convert_picture(wide, {50, PictureFormat::Webp});
    ASSERT_FALSE(lossy);
    EXPECT_EQ(lossy.error().kind, ToolError::Kind::Failed);
    EXPECT_FALSE(lossy.error().text().empty());
}

}  // namespace
