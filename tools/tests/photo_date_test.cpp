/*
 * Checks that a capture date is found in photo data, both from bytes in memory and from files on
 * disk. The fixtures wrap one small EXIF block in different containers; of() passes such bytes
 * straight to the parser, while the file tests write them into a TempDir and go through
 * read_photo_date, which decides by name whether to open and by content how to parse. Failures of
 * every sort tested here come back as an empty optional, not as an error.
 */
#include "tools/photo_date.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/tests/support/fs_test_support.h"
#include "tools/tests/photo_fixtures.h"

namespace quillon::tools {
namespace {

using fs::testing::TempDir;
using fs::testing::write_file;
using testing::exif_tiff;
using testing::ExifDates;

// The stamp stops at minutes: the 10 seconds in kDates have no counterpart here.
constexpr LocalStamp kTaken{2021, 6, 7, 8, 9};
const ExifDates kDates{"2021:06:07 08:09:10", std::nullopt, std::nullopt};

std::optional<LocalStamp> of(const std::string& bytes) {
    return photo_date_of_bytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Counts the files a read opens.
struct CountingCalls {
    std::atomic<int> opens{0};
    // The lambda holds this, so the object must stay where it was built; the atomic member already
    // rules out copying it.
    PhotoFileCalls calls{[this](const char* path, int flags) {
        ++opens;
        return ::open(path, flags);
    }};
};

TEST(PhotoDate, EveryContainerIsToldByItsContent) {
    const std::string tiff = exif_tiff(kDates);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"tiff", tiff},
        {"big-endian tiff", "MM"},  // filled below
        {"jpeg", testing::jpeg_with(tiff)},
        {"png", testing::png_with(tiff)},
        {"webp", testing::webp_with(tiff)},
        {"heif", testing::heif_with(tiff)},
    };
    // The same EXIF data in Motorola order.
    std::string be = "MM";
    // Offsets count from the "MM". Header and IFD0 take 2 + 24 = 26 bytes, hence the Exif pointer
    // 0x1a; the Exif IFD adds 18, so the text lies at 44, 0x2c. Its length 0x14 is 19 characters
    // and the closing NUL. Explicit lengths keep the embedded zeros, and changing one part means
    // recomputing the offsets after it.
    be += std::string("\0\x2a\0\0\0\x08\0\x01\x87\x69\0\x04\0\0\0\x01\0\0\0\x1a\0\0\0\0", 24);
    be += std::string("\0\x01\x90\x03\0\x02\0\0\0\x14\0\0\0\x2c\0\0\0\0", 18);
    be += std::string("2021:06:07 08:09:10\0", 20);
    cases[1].bytes = be;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(of(c.bytes), kTaken);
    }
}

// The order is original, digitized, then date_time. Month 13 or day 32 sends the search on to the
// next tag, yet 30 February at 25:61 is returned as written: there is no calendar check, and hour
// and minute are not held to clock limits. Text after the seconds is ignored, but missing seconds
// or dashes in the date spoil the value.
TEST(PhotoDate, TagsAreTakenInOrderAndBadOnesPassedOver) {
    struct Case {
        ExifDates dates;
        std::optional<LocalStamp> want;
    } cases[] = {
        {{"    :  :     :  :  ", std::nullopt, "2019:07:04 09:30:12"}, LocalStamp{2019, 7, 4, 9, 30}},
        {{"                   ", std::nullopt, "2019:07:04 09:30:12"}, LocalStamp{2019, 7, 4, 9, 30}},
        {{"2021:13:01 10:00:00", "2021:12:01 10:00:00", std::nullopt}, LocalStamp{2021, 12, 1, 10, 0}},
        {{"0000:00:00 00:00:00", "2021:12:01 10:00:00", std::nullopt}, LocalStamp{2021, 12, 1, 10, 0}},
        {{"2023:02:30 25:61:00", std::nullopt, std::nullopt}, LocalStamp{2023, 2, 30, 25, 61}},
        {{"2020:05:06 07:08:09.123", std::nullopt, std::nullopt}, LocalStamp{2020, 5, 6, 7, 8}},
        {{"2020:05:32 07:08:09", std::nullopt, "2001:01:01 00:00:00"}, LocalStamp{2001, 1, 1, 0, 0}},
        {{"2020-05-06 07:08:09", std::nullopt, std::nullopt}, std::nullopt},
        {{"2020:05:06 07:08", std::nullopt, std::nullopt}, std::nullopt},
        {{std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dates.original.value_or("-"));
        EXPECT_EQ(of(testing::jpeg_with(exif_tiff(c.dates))), c.want);
    }
}

TEST(PhotoDate, StructuralFaultsGiveNoDate) {
    const std::string tiff = exif_tiff(kDates);
    std::string bad_pointer = tiff;
    // The low byte of the little-endian offset goes from 8 to 127, while the whole block is 64
    // bytes long.
    bad_pointer[4] = '\x7f';  // IFD0 far outside the data
    std::string bad_value = tiff;
    // The DateTimeOriginal value offset (last four bytes of its entry) past the end.
    const std::size_t exif_entry = 8 + 2 + 12 + 4 + 2;
    // The entry starts at 28 and its value offset at 36, so 44 becomes 0xFFFF.
    bad_value[exif_entry + 8] = '\xff';
    bad_value[exif_entry + 9] = '\xff';
    std::string jpeg = testing::jpeg_with(tiff);
    std::string bad_brand = testing::heif_with(tiff);
    // Only a compatible brand changes; the major brand is still heic, and the file must be refused
    // all the same.
    bad_brand.replace(bad_brand.find("mif1"), 4, "avc1");
    // The JPEG is cut 20 bytes into its TIFF data, the PNG inside the type of its eXIf chunk. The
    // RAW header stands before intact TIFF data, which must not be searched for.
    for (const std::string& bytes :
         {bad_pointer, bad_value, jpeg.substr(0, jpeg.size() / 2), testing::png_with(tiff).substr(0, 40), bad_brand,
          std::string("FUJIFILMCCD-RAW 0201") + tiff, std::string()}) {
        EXPECT_EQ(of(bytes), std::nullopt);
    }
}

// All files hold the same valid JPEG, so a difference in outcome can come only from the name. Case
// is ignored, and a leading dot does not start an extension.
TEST(PhotoDate, NamesDecideWhetherAFileIsOpened) {
    TempDir dir;
    const std::string jpeg = testing::jpeg_with(exif_tiff(kDates));
    for (const char* name :
         {"IMG_0001.JPG", "scan.Jpeg", "shot.HeIc", "notes.txt", "archive.tar.gz", ".jpg", "jpg", "photo."})
        write_file(dir / name, jpeg);
    struct Case {
        const char* name;
        bool opened;
        bool dated;
    } cases[] = {
        {"IMG_0001.JPG", true, true}, {"scan.Jpeg", true, true},        {"shot.HeIc", true, true},
        {"notes.txt", false, false},  {"archive.tar.gz", false, false}, {".jpg", false, false},
        {"jpg", false, false},        {"photo.", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingCalls counting;
        const auto date = read_photo_date(dir / c.name, counting.calls);
        // Counting opens shows that a refused name costs no file access, which an empty date alone
        // would not prove.
        EXPECT_EQ(counting.opens.load(), c.opened ? 1 : 0);
        EXPECT_EQ(date.has_value(), c.dated);
    }
    EXPECT_TRUE(has_photo_extension("/a/b.jpg/"));
    EXPECT_TRUE(has_photo_extension("/a/b.jpg/."));
    EXPECT_FALSE(has_photo_extension("/"));
    EXPECT_FALSE(has_photo_extension("/a/.."));
}

TEST(PhotoDate, ContentWinsOverTheName) {
    TempDir dir;
    const std::string tiff = exif_tiff(kDates);
    write_file(dir / "photo.jpg", testing::png_with(tiff));
    write_file(dir / "photo.txt", testing::jpeg_with(tiff));
    write_file(dir / "DSC0001.RAF", "FUJIFILMCCD-RAW 0201FF383501" + tiff);
    std::filesystem::create_directory(dir / "holiday.jpg");
    std::filesystem::create_symlink(dir / "photo.jpg", dir / "a.jpg");
    EXPECT_EQ(read_photo_date(dir / "photo.jpg"), kTaken);
    EXPECT_EQ(read_photo_date(dir / "photo.txt"), std::nullopt);
    EXPECT_EQ(read_photo_date(dir / "DSC0001.RAF"), std::nullopt);
    EXPECT_EQ(read_photo_date(dir / "holiday.jpg"), std::nullopt);
    EXPECT_EQ(read_photo_date(dir / "a.jpg"), kTaken);
    EXPECT_EQ(read_photo_date(dir / "missing.jpg"), std::nullopt);
}

TEST(PhotoDate, OnlyTheFirstEightMebibytesAreSeen) {
    TempDir dir;
    // Both files are 20 MiB. One has its IFDs at 9 MiB, beyond the limit, the other at byte 8, so
    // size alone must not cost a file its date.
    constexpr std::size_t kTwenty = 20u << 20;
    write_file(dir / "deep.tif", exif_tiff(kDates, 9u << 20, kTwenty));
    write_file(dir / "early.tif", exif_tiff(kDates, 8, kTwenty));
    EXPECT_EQ(read_photo_date(dir / "deep.tif"), std::nullopt);
    EXPECT_EQ(read_photo_date(dir / "early.tif"), kTaken);
}

TEST(PhotoDate, APipeWithAPhotoNameDoesNotHang) {
    TempDir dir;
    // The pipe has no writer, so a plain blocking open for reading would wait forever and stall
    // the test run instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    EXPECT_EQ(read_photo_date(dir / "pipe.jpg"), std::nullopt);
}

}  // namespace
}  // namespace quillon::tools
