// Thumbnails of pictures made with the codec library in a temporary folder, and sizes
// read from headers.

#include "tools/thumbnail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/tests/support/fs_test_support.h"
#include "tools/picture_codecs.h"
#include "tools/tests/picture_test_support.h"

namespace {

using namespace quillon::tools;
using namespace quillon::tools::testing;
using quillon::fs::testing::TempDir;
using quillon::fs::testing::write_file;

// Larger than each file these tests write, so the limit plays no part unless a test passes its
// own, as the one with 100 bytes does.
constexpr std::uint64_t kFileLimit = 40 * 1024 * 1024;

// A picture of the size, red on its left half and blue on its right.
Picture halves(int width, int height, int bands = 3) {
    // Band 3 is alpha and stays opaque. Band 0 is full where x is below half the width and band 2
    // elsewhere, so green stays 0 throughout; at width 300 the colour changes at column 150.
    return make_picture(width, height, bands, [width](int x, int, int b) {
        if (b == 3) return 255;
        return (x < width / 2 ? b == 0 : b == 2) ? 255 : 0;
    });
}

TEST(ThumbnailSize, FitsTheBoxRoundingEachSideAndNeverBelowOne) {
    struct Case {
        PictureSize picture, expected;
    };
    // 300 × 200 has the factor 128 / 300, which makes the short side 85.33 and so 85. 10000 × 10
    // would get a side of 0.128, which rounds to 0 and is lifted to 1. A zero side gives zero for
    // both.
    for (const Case& c : {Case{{10, 10}, {128, 128}}, Case{{10000, 10}, {128, 1}}, Case{{300, 200}, {128, 85}},
                          Case{{200, 300}, {85, 128}}, Case{{128, 64}, {128, 64}}, Case{{0, 5}, {0, 0}}})
        EXPECT_EQ(thumbnail_size(c.picture, 128), c.expected) << c.picture.width << " × " << c.picture.height;
}

TEST(MakeThumbnail, EveryNamedTypeScalesToItsThumbnailSizeInBgra) {
    TempDir dir;
    const Picture wide = halves(300, 200);
    write_file(dir / "wide.png", save(wide, ".png"));
    // The upper-case extension checks that the type is found whatever the case of the name.
    write_file(dir / "wide.JPG", save(wide, ".jpg[Q=95]"));
    write_file(dir / "wide.gif", save(wide, ".gif"));
    write_file(dir / "wide.webp", save(wide, ".webp[lossless]"));
    write_file(dir / "wide.tiff", save(wide, ".tif"));
    std::vector<std::uint8_t> rows(300 * 200 * 4, 0);
    for (std::size_t at = 0; at < rows.size(); at += 4) {
        // at / 4 is the pixel's number and its remainder by 300 the column, so columns 0 to 149
        // get their 255 in byte 0, red, and the others in byte 2, blue.
        rows[at + ((at / 4) % 300 < 150 ? 0 : 2)] = 255;
        rows[at + 3] = 255;
    }
    write_file(dir / "wide.bmp", codecs::bmp_encode(rows.data(), 300, 200));
    // Four bands, unlike the other pictures, so a stored alpha goes through too. 64 × 32 is
    // enlarged by 2 to 128 × 64.
    const Picture icon = halves(64, 32, 4);
    write_file(dir / "wide.ico", codecs::ico_encode_png(save(icon, ".png"), 64, 32));

    for (const char* name : {"wide.png", "wide.JPG", "wide.gif", "wide.webp", "wide.tiff", "wide.bmp", "wide.ico"}) {
        SCOPED_TRACE(name);
        const auto made = make_thumbnail(dir / name, 128, kFileLimit);
        ASSERT_TRUE(made) << made.error().text();
        const bool is_icon = std::string_view(name).ends_with("ico");
        // The source keeps the size in the file's header, not the scaled one.
        EXPECT_EQ(made->source, is_icon ? (PictureSize{64, 32}) : (PictureSize{300, 200}));
        EXPECT_EQ(made->width, 128u);
        EXPECT_EQ(made->height, is_icon ? 64u : 85u);
        // An ASSERT, since the checks below index into the pixels and would read past a shorter
        // buffer.
        ASSERT_EQ(made->bgra.size(), std::size_t{made->width} * made->height * 4);
        // Left: red, stored blue-green-red-alpha; right: blue.
        const auto at = [&](std::uint32_t x) { return &made->bgra[(made->height / 2 * made->width + x) * 4]; };
        // The samples lie four pixels in from the edges of the middle row, well away from the
        // blurred colour change. Thresholds rather than exact values leave room for JPEG loss and
        // resampling.
        EXPECT_GT(at(4)[2], 200);
        EXPECT_LT(at(4)[0], 60);
        EXPECT_GT(at(made->width - 5)[0], 200);
        EXPECT_EQ(at(4)[3], 255);
    }
}

TEST(MakeThumbnail, SmallPicturesAreEnlargedAndThinOnesKeepOnePixel) {
    TempDir dir;
    write_file(dir / "small.png", save(halves(10, 10), ".png"));
    write_file(dir / "thin.png", save(halves(10000, 10), ".png"));
    // A single grey band checks that the conversion spreads it over three equal channels and that
    // an alpha of 255 is added.
    write_file(dir / "grey.png", save(make_picture(20, 10, 1, [](int, int, int) { return 90; }), ".png"));
    const auto small = make_thumbnail(dir / "small.png", 128, kFileLimit);
    ASSERT_TRUE(small) << small.error().text();
    EXPECT_EQ(std::pair(small->width, small->height), std::pair(128u, 128u));
    const auto thin = make_thumbnail(dir / "thin.png", 128, kFileLimit);
    ASSERT_TRUE(thin) << thin.error().text();
    EXPECT_EQ(std::pair(thin->width, thin->height), std::pair(128u, 1u));
    const auto grey = make_thumbnail(dir / "grey.png", 128, kFileLimit);
    ASSERT_TRUE(grey) << grey.error().text();
    EXPECT_EQ(std::vector<std::uint8_t>(grey->bgra.begin(), grey->bgra.begin() + 4),
              (std::vector<std::uint8_t>{90, 90, 90, 255}));
}

// Orientation 6 means a quarter turn, so the stored 300 × 200 is shown as 200 × 300 and fits the
// box as 85 × 128. The source stays as stored, unturned.
TEST(MakeThumbnail, APictureStoredOnItsSideIsMadeUpright) {
    TempDir dir;
    write_file(dir / "turned.jpg", jpeg_with_orientation(halves(300, 200), 6));
    const auto made = make_thumbnail(dir / "turned.jpg", 128, kFileLimit);
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(std::pair(made->width, made->height), std::pair(85u, 128u));
    EXPECT_EQ(made->source, (PictureSize{300, 200}));
}

TEST(MakeThumbnail, RefusesBeforeDecoding) {
    TempDir dir;
    // 400 million declared pixels: the refusal must come from the header's numbers.
    write_file(dir / "huge.png", png_header(20000, 20000));
    write_file(dir / "broken.png", "\x89PNG but nothing after");
    // A good JPEG under a PNG name: it is the disagreement of content and name that fails, not the
    // decoding.
    write_file(dir / "jpeg.png", save(halves(30, 20), ".jpg"));
    write_file(dir / "picture.avif", save(halves(30, 20), ".png"));
    write_file(dir / "big.png", save(halves(300, 200), ".png"));

    const auto huge = make_thumbnail(dir / "huge.png", 128, kFileLimit);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().text(), kTooManyPixels);
    EXPECT_EQ(make_thumbnail(dir / "broken.png", 128, kFileLimit).error().kind, ToolError::Kind::Failed);
    EXPECT_EQ(make_thumbnail(dir / "jpeg.png", 128, kFileLimit).error().kind, ToolError::Kind::Failed);
    EXPECT_EQ(make_thumbnail(dir / "picture.avif", 128, kFileLimit).error().kind, ToolError::Kind::Unsupported);
    // With a limit of 100 bytes the larger file is an Io error, not a picture cut short.
    EXPECT_EQ(make_thumbnail(dir / "big.png", 128, 100).error().kind, ToolError::Kind::Io);
    EXPECT_EQ(make_thumbnail(dir / "missing.png", 128, kFileLimit).error().kind, ToolError::Kind::Io);
}

TEST(ReadImageSize, ReadsHeadersByTheNamedTypeAndRefusesOtherNamesUnread) {
    TempDir dir;
    write_file(dir / "photo.jpeg", save(halves(4000, 30), ".jpg"));
    // The same header make_thumbnail refuses is accepted here, since reading a size sets no limit
    // on pixels.
    write_file(dir / "huge.PNG", png_header(20000, 20000));
    std::vector<std::uint8_t> rgba(3 * 2 * 4, 255);
    write_file(dir / "tiny.bmp", codecs::bmp_encode(rgba.data(), 3, 2));
    write_file(dir / "icon.ico", codecs::ico_encode_png(save(halves(48, 48, 4), ".png"), 48, 48));
    write_file(dir / "jpeg.png", save(halves(30, 20), ".jpg"));
    EXPECT_EQ(read_image_size(dir / "photo.jpeg"), (PictureSize{4000, 30}));
    EXPECT_EQ(read_image_size(dir / "huge.PNG"), (PictureSize{20000, 20000}));
    EXPECT_EQ(read_image_size(dir / "tiny.bmp"), (PictureSize{3, 2}));
    EXPECT_EQ(read_image_size(dir / "icon.ico"), (PictureSize{48, 48}));
    EXPECT_EQ(read_image_size(dir / "jpeg.png").error().kind, ToolError::Kind::Failed);

    // Names without an extension, and one no decoder here fits, hold a readable picture.
    for (const char* name : {"photo", ".png", "x.", "picture.svg"}) {
        // Each file exists and opens, so Unsupported instead of Io shows that the name was what
        // got refused.
        write_file(dir / name, save(halves(4, 4), ".png"));
        const auto size = read_image_size(dir / name);
        ASSERT_FALSE(size) << name;
        EXPECT_EQ(size.error().kind, ToolError::Kind::Unsupported) << name;
    }
    // The extension is a known one, so the error can only come from opening the file.
    const auto missing = read_image_size(dir / "missing.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ToolError::Kind::Io);
}

}  // namespace
