// The metadata cleaner's pieces: which pictures it rewrites, the orientation it carries
// across, and the JPEG segments it writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/clean_pieces.h"

namespace {

using namespace quillon::tools;

// Takes ints so that bytes above 0x7F can be written in hex without a narrowing error; the cast
// keeps the low eight bits.
std::string bytes_of(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out.push_back(static_cast<char>(value));
    return out;
}

// A big-endian TIFF structure whose first directory holds `entries` (tag, type, count,
// value) and says it holds `count` entries.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    // Written into the first two of the entry's four value bytes, where a big-endian file keeps a
    // single 16-bit value; two zero bytes fill the rest.
    std::uint16_t value;
};

// `count` replaces the number of entries written into the directory without changing the entries
// themselves, so a block can claim more or fewer than it holds. With n entries the result is 8 + 2
// + 12n + 4 bytes long.
std::string big_endian_tiff(const std::vector<Entry>& entries, std::optional<std::uint16_t> count = {}) {
    const auto put16 = [](std::string& out, std::uint16_t v) {
        out.push_back(static_cast<char>(v >> 8));
        out.push_back(static_cast<char>(v & 0xff));
    };
    const auto put32 = [&](std::string& out, std::uint32_t v) {
        put16(out, static_cast<std::uint16_t>(v >> 16));
        put16(out, static_cast<std::uint16_t>(v & 0xffff));
    };
    std::string out = "MM";
    put16(out, 42);
    // The directory's offset from the start: it follows directly on the header of 2 + 2 + 4 bytes.
    put32(out, 8);
    put16(out, count.value_or(static_cast<std::uint16_t>(entries.size())));
    for (const Entry& entry : entries) {
        put16(out, entry.tag);
        put16(out, entry.type);
        put32(out, entry.count);
        put16(out, entry.value);
        put16(out, 0);
    }
    // An offset of zero says that no further directory follows.
    put32(out, 0);
    return out;
}

TEST(CleanPieces, PictureFormatOfNamesTheRewrittenTypes) {
    const struct {
        std::string_view path;
        bool rewritten;
    } cases[] = {
        {"photo.JPG", true},   {"/a/photo.jpeg", true}, {"a.PNG", true}, {"b.WebP", true},
        {"photo.heic", false}, {"scan.tif", false},     {".jpg", false}, {"jpg", false},
        {"photo.", false},     {"..", false},           {"/", false},    {"dir.png/", false},
    };
    // The extension counts in upper or lower case. A name that is nothing but ".jpg" is a stem
    // without an extension, and a path ending in a slash has no file name at all.
    for (const auto& [path, rewritten] : cases) EXPECT_EQ(picture_format_of(path), rewritten) << path;
}

TEST(CleanPieces, OrientationOnlyExifIsTheTwentySixByteBlockAndReadsBack) {
    const std::string expected =
        bytes_of({0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x01, 0x03,
                  0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(orientation_only_exif(6), expected);
    for (std::uint16_t value = 2; value <= 8; ++value) EXPECT_EQ(exif_orientation(orientation_only_exif(value)), value);
    // Orientation 1 is the upright picture, so it reads back as none, just like a block without an
    // orientation.
    EXPECT_EQ(exif_orientation(orientation_only_exif(1)), std::nullopt);
}

TEST(CleanPieces, ExifOrientationTakesOnlyAWellFormedFirstEntry) {
    // The explicit length keeps the two NUL bytes; as a plain C string the header would end after
    // "Exif".
    const std::string header{"Exif\0\0", 6};
    const Entry six{0x0112, 3, 1, 6};
    const Entry width{0x0100, 3, 1, 640};
    std::vector<Entry> many(1000, width);
    // Index 511 is the 512th entry and is still found, while index 512 is not: the search ends
    // after 512 entries even when the directory has more.
    std::vector<Entry> at_511 = many;
    at_511[511] = six;
    std::vector<Entry> at_512 = many;
    at_512[512] = six;

    // A malformed orientation entry ends the search, so the good one behind the type 4 entry is
    // not used. A directory claiming 1000 entries still gives the one that is there. The cut block
    // keeps 8 bytes of header, 2 of count and 8 of the entry, and so ends right before the value.
    const struct {
        std::string_view what;
        std::string block;
        std::optional<std::uint16_t> expected;
    } cases[] = {
        {"exif header, MM", header + big_endian_tiff({width, six}), 6},
        {"no exif header", big_endian_tiff({six}), 6},
        {"orientation 1", header + big_endian_tiff({{0x0112, 3, 1, 1}}), std::nullopt},
        {"orientation 9", header + big_endian_tiff({{0x0112, 3, 1, 9}}), std::nullopt},
        {"first entry of type 4", big_endian_tiff({{0x0112, 4, 1, 6}, six}), std::nullopt},
        {"count of 2", big_endian_tiff({{0x0112, 3, 2, 6}}), std::nullopt},
        {"directory count 0", big_endian_tiff({six}, 0), std::nullopt},
        {"1000 entries, orientation at 511", big_endian_tiff(at_511), 6},
        {"1000 entries, orientation at 512", big_endian_tiff(at_512), std::nullopt},
        {"count beyond the block", big_endian_tiff({six}, 1000), 6},
        {"value cut off", big_endian_tiff({six}).substr(0, 8 + 2 + 8), std::nullopt},
        {"directory past the end", bytes_of({'I', 'I', 0x2A, 0, 0xff, 0xff, 0xff, 0xff}), std::nullopt},
        {"wrong magic", bytes_of({'I', 'I', 0x2B, 0, 8, 0, 0, 0, 0, 0}), std::nullopt},
        {"foreign", "JFIF and more", std::nullopt},
        {"only the exif header", header, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& [what, block, expected] : cases) EXPECT_EQ(exif_orientation(block), expected) << what;
}

TEST(CleanPieces, PushJpegSegmentAppendsMarkerLengthAndPayload) {
    std::string buffer = bytes_of({0xFF, 0xD8});
    const std::string payload(32, 'x');
    push_jpeg_segment(buffer, 0xE1, payload);
    // The length counts its own two bytes but not the marker: 32 + 2 = 34, or 0x22.
    EXPECT_EQ(buffer, bytes_of({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x22}) + payload);

    std::string large;
    // The largest payload a segment can take: 65,533 + 2 = 65,535 is the highest length two bytes
    // can state. With the marker's two bytes the segment is 65,537 long.
    push_jpeg_segment(large, 0xFE, std::string(65'533, 'y'));
    EXPECT_EQ(large.substr(0, 4), bytes_of({0xFF, 0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(large.size(), 65'537u);
}

TEST(CleanPieces, LayoutErrorIsFailedWithItsText) {
    EXPECT_EQ(layout_error().kind, ToolError::Kind::Failed);
    EXPECT_EQ(layout_error().text(), "The picture's layout couldn't be read");
}

}  // namespace
