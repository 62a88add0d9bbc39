// Reading pictures: type by content, HEIC refused by name, the decode allowance, our own
// decoders, orientation, and header sizes.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fs/tests/support/fs_test_support.h"
#include "tools/picture.h"
#include "tools/picture_codecs.h"
#include "tools/tests/picture_test_support.h"

namespace {

using namespace quillon::tools;
using namespace quillon::tools::testing;
using quillon::fs::testing::TempDir;
using quillon::fs::testing::write_file;

// An ISO base media header of a HEIC file: the brand that no signature here knows.
const std::string kHeicContent = std::string(
                                     "\0\0\0\x18"
                                     "ftypheic\0\0\0\0mif1heic",
                                     24) +
                                 std::string(64, '\0');

// Each cast keeps the low eight bits, so le32(54) gives the bytes 36 00 00 00 in hex. The brace
// list builds a string of exactly four characters, so zero bytes count like the others.
std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// On Linux ru_maxrss is the peak of the whole process in KiB, not the current use. It never falls,
// so the difference of two calls shows even memory that was freed in between.
long max_resident_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ReadPicture, RefusesHeicByNameAlone) {
    TempDir dir;
    write_file(dir / "Holiday.HEIC", kHeicContent);
    // Only the first name has a file behind it. The other two must give the same error and not a
    // missing-file one, which pins the name check before any opening, whatever the case of the
    // extension.
    for (const char* name : {"Holiday.HEIC", "missing.heif", "Other.HeIc"}) {
        const auto read = read_picture(dir / name);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error(), ToolError::unsupported("This system can't read HEIC pictures")) << name;
    }

    // The same content under another name is decoded, by the name's type, and fails there.
    write_file(dir / "holiday.jpg", kHeicContent);
    const auto read = read_picture(dir / "holiday.jpg");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, ToolError::Kind::Failed);
    EXPECT_NE(read.error().text(), "This system can't read HEIC pictures");
    EXPECT_FALSE(read.error().text().empty());

    // A missing file with an ordinary picture name reports Io, unlike missing.heif above, so the
    // two refusals stay apart.
    const auto missing = read_picture(dir / "missing.png");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ToolError::Kind::Io);
}

TEST(ReadPicture, ContentDecidesTheTypeAndTheNameIsTheFallback) {
    TempDir dir;
    write_file(dir / "scan.jpg", save(marked_picture(), ".png"));
    write_file(dir / "scan.png", save(marked_picture(), ".jpg"));
    write_file(dir / "tiny.png", tiny_qoi());
    for (const char* name : {"scan.jpg", "scan.png", "tiny.png"}) {
        const auto read = read_picture(dir / name);
        ASSERT_TRUE(read) << name << ": " << read.error().text();
    }
    // The marked picture is 40 wide, so the PNG bytes named .jpg were really decoded and not
    // merely accepted.
    EXPECT_EQ(read_picture(dir / "scan.jpg")->width(), 40u);

    // Fewer than 16 bytes are matched on what there is: a bitmap and a QOI start, named
    // as PNG, fail in their own decoders; bytes without a signature go by the name.
    const struct {
        std::string_view name;
        std::string bytes;
        std::string_view text;
    } cases[] = {
        {"short.png", "BM", "the picture data is cut short"},
        {"short2.png", "qoif\0\0", "the QOI header is cut short"},
        {"frame.dds", "DDS |rest of it", "this picture type can't be read here"},
        {"plain.ff", "farbfeld\0\0\0\1\0\0\0\1", "this picture type can't be read here"},
        {"notes.txt", "just some words", "the picture's type isn't known"},
        {"noname", "", "the picture's type isn't known"},
    };
    // The whole error is compared, kind and text. The text tells which path was taken: a decoder's
    // own complaint, a type recognised but not decodable, or no type from either content or name.
    for (const auto& [name, bytes, text] : cases) {
        write_file(dir / name, bytes);
        const auto read = read_picture(dir / name);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error(), ToolError::failed(std::string(text))) << name;
    }
}

TEST(ReadPicture, TurnsTheJpegUprightByItsExifOrientation) {
    TempDir dir;
    // Where the red top-left block of the stored picture ends up.
    const struct {
        // An empty value stands for a JPEG saved without the hand-built EXIF block; 1 has the
        // block but asks for no turn. Both must come out as stored.
        std::optional<std::uint16_t> orientation;
        std::uint32_t width, height;
        // The probe starts at (1, 1) in the stored 40 × 30 picture. Orientation 3 takes it to (39
        // - 1, 29 - 1) = (38, 28), 6 to (29 - 1, 1) = (28, 1), 8 to (1, 39 - 1) = (1, 38), and the
        // mirror 2 to (38, 1).
        std::uint32_t red_x, red_y;
    } cases[] = {
        {std::nullopt, 40, 30, 1, 1}, {1, 40, 30, 1, 1},  {3, 40, 30, 38, 28},
        {6, 30, 40, 28, 1},  // a quarter turn clockwise takes the top-left to the top-right
        {8, 30, 40, 1, 38},           {2, 40, 30, 38, 1},
    };
    for (const auto& [orientation, width, height, red_x, red_y] : cases) {
        // The case without a block becomes photo0.jpg, which keeps it apart from photo1.jpg.
        const std::string name = "photo" + std::to_string(orientation.value_or(0)) + ".jpg";
        write_file(dir / name, orientation ? jpeg_with_orientation(marked_picture(), *orientation)
                                           : save(marked_picture(), ".jpg"));
        const auto read = read_picture(dir / name);
        ASSERT_TRUE(read) << name << ": " << read.error().text();
        EXPECT_EQ(read->width(), width) << name;
        EXPECT_EQ(read->height(), height) << name;
        // JPEG is lossy, so the red channel is held to a range and not to exactly 255 or 0. The
        // second probe, at the centre, must stay black, which a picture red all over would fail.
        EXPECT_GT(read->pixel(red_x, red_y).at(0), 200) << name;
        EXPECT_LT(read->pixel(width / 2, height / 2).at(0), 40) << name;
    }
}

TEST(ReadPicture, RefusesHeadersBeyondTheAllowanceBeforeDecoding) {
    TempDir dir;
    // A 14-byte file header and a 40-byte info header make the pixel offset 54. Hex 18 is 24 bits
    // per pixel, so the declared 100,000 × 100,000 pixels would take about 30 GB, though the file
    // ends with its header.
    std::string bmp = "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(100'000) + le32(100'000) +
                      std::string("\1\0\x18\0", 4) + std::string(24, '\0');
    const struct {
        std::string_view name;
        std::string bytes;
    } cases[] = {
        {"huge.png", png_header(100'000, 100'000)},
        {"huge.qoi", "qoif" + be32(100'000) + be32(100'000) + std::string("\4\0\xff", 3)},
        {"huge.bmp", bmp},
    };
    // Taken before the loop, since the peak can't be reset between cases.
    const long before = max_resident_kib();
    for (const auto& [name, bytes] : cases) {
        write_file(dir / name, bytes);
        const auto read = read_picture(dir / name);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error(), ToolError::failed("the picture needs more than 512 MiB to decode")) << name;
    }
    // Both sides are in KiB, so the bound is 64 MiB for all three refusals together. A decoder
    // that reserved and touched its output before checking the header would raise the peak past
    // it, even if it freed the memory again.
    EXPECT_LT(max_resident_kib() - before, 64 * 1024);
}

TEST(ReadPicture, DecodesQoiBmpAndIconsWithOurCodecs) {
    TempDir dir;
    write_file(dir / "tiny.qoi", tiny_qoi());
    const auto qoi = read_picture(dir / "tiny.qoi");
    ASSERT_TRUE(qoi) << qoi.error().text();
    // Comparing the full vector also checks the number of channels: four here, alpha last.
    EXPECT_EQ(qoi->pixel(0, 0), (std::vector<double>{255, 0, 0, 255}));
    EXPECT_EQ(qoi->pixel(1, 0), (std::vector<double>{0, 255, 0, 128}));
    EXPECT_EQ(qoi->pixel(0, 1), (std::vector<double>{255, 0, 0, 255}));
    // The last pixel starts from the red one before it, and the difference -1, 0, +1 gives (254,
    // 0, 1); alpha carries over unchanged.
    EXPECT_EQ(qoi->pixel(1, 1), (std::vector<double>{254, 0, 1, 255}));

    // A 24-bit bitmap of 3 × 2, bottom row first, rows padded to four bytes.
    const std::string rows = std::string(
                                 "\x00\x00\xff"
                                 "\x00\xff\x00"
                                 "\xff\x00\x00"
                                 "\0\0\0",
                                 12) +  // bottom
                             std::string(
                                 "\xff\xff\xff"
                                 "\x10\x20\x30"
                                 "\0\0\0"
                                 "\0\0\0",
                                 12);  // top
    // Three pixels of three bytes make 9, padded to 12 per row, so two rows add 24 bytes after the
    // 54 bytes of headers.
    const std::string bmp24 = "BM" + le32(54 + 24) + le32(0) + le32(54) + le32(40) + le32(3) + le32(2) +
                              std::string("\1\0\x18\0", 4) + std::string(24, '\0') + rows;
    write_file(dir / "rgb.bmp", bmp24);
    // A 1-bit bitmap with a palette of blue and yellow, 2 × 1.
    const std::string bmp1 = "BM" + le32(62 + 4) + le32(0) + le32(62) + le32(40) + le32(2) + le32(1) +
                             std::string("\1\0\1\0", 4) + std::string(24, '\0') +
                             std::string(
                                 "\xff\0\0\0"
                                 "\0\xff\xff\0",
                                 8) +
                             std::string("\x40\0\0\0", 4);
    // Pixel data starts at 62 because the 14 + 40 bytes of headers are followed by two palette
    // entries of four bytes. The pixel byte 0x40 is 01000000 in binary, read from the high bit:
    // the first pixel takes entry 0, blue, and the second entry 1, yellow.
    write_file(dir / "mono.bmp", bmp1);
    const auto rgb = read_picture(dir / "rgb.bmp");
    ASSERT_TRUE(rgb) << rgb.error().text();
    EXPECT_EQ(rgb->pixel(0, 0), (std::vector<double>{255, 255, 255, 255}));
    // Bitmaps store blue, green, red, so the stored bytes 10 20 30 come back as 30 20 10. A 24-bit
    // bitmap has no alpha, and the decoder fills in 255.
    EXPECT_EQ(rgb->pixel(1, 0), (std::vector<double>{0x30, 0x20, 0x10, 255}));
    // Row 1 is the first row in the file, since the rows are stored from the bottom up.
    EXPECT_EQ(rgb->pixel(0, 1), (std::vector<double>{255, 0, 0, 255}));
    EXPECT_EQ(rgb->pixel(2, 1), (std::vector<double>{0, 0, 255, 255}));
    const auto mono = read_picture(dir / "mono.bmp");
    ASSERT_TRUE(mono) << mono.error().text();
    EXPECT_EQ(mono->pixel(0, 0), (std::vector<double>{0, 0, 255, 255}));
    EXPECT_EQ(mono->pixel(1, 0), (std::vector<double>{255, 255, 0, 255}));

    // An icon holding a 2 × 2 bitmap whose mask makes its top-right pixel transparent.
    const std::string dib = le32(40) + le32(2) + le32(4) + std::string("\1\0\x18\0", 4) + std::string(24, '\0') +
                            std::string(
                                "\0\0\xff"
                                "\0\0\xff"
                                "\0\0",
                                8) +
                            std::string(
                                "\0\xff\0"
                                "\0\xff\0"
                                "\0\0",
                                8) +
                            std::string(
                                "\0\0\0\0"
                                "\x40\0\0\0",
                                8);
    // The bitmap inside an icon has no file header, and its height field is 4 for two colour rows
    // plus two mask rows. Its single directory entry points to offset 22, the 6-byte icon header
    // plus the 16-byte entry.
    const std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string("\2\2\0\0\1\0\x18\0", 8) +
                            le32(static_cast<std::uint32_t>(dib.size())) + le32(22) + dib;
    write_file(dir / "mask.ico", ico);
    const auto icon = read_picture(dir / "mask.ico");
    ASSERT_TRUE(icon) << icon.error().text();
    EXPECT_EQ(icon->pixel(0, 0), (std::vector<double>{0, 255, 0, 255}));
    // The mask's second row belongs to the top of the picture, and its 0x40 sets the bit of pixel
    // 1. Only the alpha is checked, so the colour under a masked pixel is left open.
    EXPECT_EQ(icon->pixel(1, 0).at(3), 0);
    EXPECT_EQ(icon->pixel(0, 1), (std::vector<double>{255, 0, 0, 255}));
}

TEST(PictureSize, ReadsHeadersOnly) {
    const std::string png = save(marked_picture(), ".png");
    EXPECT_EQ(picture_size(png), (PictureSize{40, 30}));
    // The PNG has an empty data chunk and declares 3.5 billion pixels, yet its size is reported:
    // picture_size reads the header and applies no limit.
    EXPECT_EQ(picture_size(png_header(70'000, 50'000)), (PictureSize{70'000, 50'000}));
    EXPECT_EQ(picture_size(tiny_qoi()), (PictureSize{2, 2}));
    EXPECT_EQ(picture_size(save(marked_picture(), ".jpg")), (PictureSize{40, 30}));

    // Twenty bytes of PNG end right after the width: 8 of signature, 4 of length, 4 of type and 4
    // of width. The DDS start has a known signature but still gives the same error as unknown or
    // empty bytes.
    for (const std::string& bytes :
         {png.substr(0, 20), std::string("just some words"), std::string(), std::string("DDS |0123456789abcdef")}) {
        const auto size = picture_size(bytes);
        ASSERT_FALSE(size) << bytes.size();
        EXPECT_EQ(size.error(), ToolError::failed("The picture's layout couldn't be read"));
    }
}

TEST(CheckPictureLimits, RefusesBeforeDecoding) {
    // This declares 400 million pixels, above the limit, so the pixel count is what refuses it.
    const auto large = check_picture_limits(png_header(20'000, 20'000), kMaxDecodedPixels);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error(), ToolError::failed(std::string(kTooManyPixels)));

    // At 100 million pixels of three bytes this needs 300,000,000 bytes, under the allowance of
    // 512 MiB (536,870,912). It passes although no pixel data follows, so the check can't have
    // decoded anything.
    EXPECT_EQ(check_picture_limits(png_header(10'000, 10'000), kMaxDecodedPixels), (PictureSize{10'000, 10'000}));

    // Within the pixel limit, beyond the allowance: 4 × 16-bit bands of 80 megapixels.
    const std::string deep = png_header(10'000, 8'000, 16, 6);
    // Colour type 6 has four channels of two bytes here, so 80 million pixels need 640,000,000
    // bytes, more than the allowance although the pixel count passes.
    const auto too_deep = check_picture_limits(deep, kMaxDecodedPixels);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), ToolError::failed(std::string(kAllowanceExceeded)));

    // The limit is left to its default, as it plays no part when no header can be read.
    const auto unreadable = check_picture_limits("not a picture");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().text(), kLayoutUnreadable);
}

}  // namespace
