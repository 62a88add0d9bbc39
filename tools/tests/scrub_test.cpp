// The metadata cleaner: JPEG, PNG and WebP containers assembled from the codec library's
// output and hand-built segments and chunks, cleaned byte for byte; and the cleaning of
// real files in temporary folders into copies or in place.

#include "tools/scrub.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "fs/copy_file.h"
#include "fs/tests/support/fs_test_support.h"
#include "scrub_fixtures.h"
#include "tools/in_place.h"
#include "tools/output.h"
#include "tools/picture.h"

namespace quillon::tools {
namespace {

namespace stdfs = std::filesystem;
using fs::testing::read_file;
using fs::testing::TempDir;
using fs::testing::write_file;
using namespace testing;

// Folds success and failure into one string, so a test can compare the error text directly. A
// picture wrongly accepted then shows up as "cleaned" instead of reading an error that isn't
// there.
std::string text_of(const std::expected<CleanedPicture, ToolError>& cleaned) {
    return cleaned ? "cleaned" : std::string(cleaned.error().text());
}

// ---- The cleaners.

TEST(CleanJpeg, ACameraPictureKeepsItsTablesAndOnlyItsOrientation) {
    const std::string body = jpeg_body(testing::marked_picture());
    const auto cleaned = clean_picture(camera_jpeg(6));
    ASSERT_TRUE(cleaned) << text_of(cleaned);
    const std::string app1 = segment(0xe1, kExifHeader + orientation_only_exif(6));
    // Two bytes of marker, two of length, six of the Exif header and 26 of the reduced block make
    // 36. The size is pinned separately because the byte comparison below builds its expectation
    // with the same helper and would not notice a change in it.
    EXPECT_EQ(app1.size(), 36u);
    // The JFIF segment stays but loses its 2 × 1 thumbnail, its size now stored as 0 × 0. The
    // rest, from the first table on, must match the library's output byte for byte, so nothing is
    // encoded again.
    EXPECT_EQ(cleaned->bytes, kSoi + segment(0xe0, kJfifClean) + app1 + body);
    EXPECT_EQ(cleaned->orientation, 6);

    // The normal orientation needs no EXIF at all.
    const auto upright = clean_picture(camera_jpeg(1));
    ASSERT_TRUE(upright) << text_of(upright);
    EXPECT_EQ(upright->bytes, kSoi + segment(0xe0, kJfifClean) + body);
    // Orientation 1 is reported as none, so a caller sees the same result as for a picture without
    // EXIF.
    EXPECT_FALSE(upright->orientation);
}

TEST(CleanJpeg, ColourSegmentsStayAndTheRestGoes) {
    const std::string body = jpeg_body(testing::marked_picture());
    const std::string icc = segment(0xe2, std::string("ICC_PROFILE\0\x01\x01", 14) + "profile bytes");
    const std::string adobe = segment(0xee, std::string("Adobe\0\x64\0\0\0\0\x01", 12));
    // XMP uses the same marker, 0xe1, as EXIF. The cleaner therefore has to look at the payload as
    // well as the marker, and here it must find no orientation.
    const std::string xmp = segment(0xe1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    const std::string photoshop = segment(0xed, std::string("Photoshop 3.0\0", 14) + "8BIM");
    const std::string comment = segment(0xfe, "taken at home");
    // Fill bytes before a marker are not copied.
    const std::string dirty = kSoi + xmp + icc + comment + "\xff\xff" + adobe + photoshop + body + "after the end";
    const auto cleaned = clean_picture(dirty);
    ASSERT_TRUE(cleaned) << text_of(cleaned);
    // The kept segments keep their order from the input, and the two fill bytes between them are
    // gone.
    EXPECT_EQ(cleaned->bytes, kSoi + icc + adobe + body);

    // Bytes after the end marker alone make a picture count as cleaned.
    const auto tail = clean_picture(kSoi + body + "after the end");
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->bytes, kSoi + body);
}

TEST(CleanJpeg, AScanRunningToTheEndStaysWithoutAnEndMarker) {
    std::string body = jpeg_body(testing::marked_picture());
    // Guards the cut below: the last two bytes must really be the end marker, or the test would
    // shorten the scan data instead.
    ASSERT_TRUE(body.ends_with("\xff\xd9"));
    body.resize(body.size() - 2);
    const auto cleaned = clean_picture(kSoi + segment(0xfe, "note") + body);
    ASSERT_TRUE(cleaned) << text_of(cleaned);
    // The comment goes, but no end marker is added; the scan is copied up to the last byte there
    // is.
    EXPECT_EQ(cleaned->bytes, kSoi + body);
}

TEST(CleanPictures, BrokenStructuresAreTheLayoutError) {
    const std::string body = jpeg_body(testing::marked_picture());
    const std::string png = save(testing::marked_picture(), ".png[strip]");
    // The closing IEND chunk has no data, so it takes 12 bytes: four each for length, type and
    // checksum.
    const std::string without_iend = png.substr(0, png.size() - 12);
    const std::string vp8 = vp8_chunk();
    // Each case breaks one rule of a container. A JPEG length counts its own two bytes, so 1 is
    // impossible, and 0x4000 claims 16,384 bytes where only four follow the length. The WebP cases
    // do the same with the outer size and with a chunk inside it.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"only the start marker", kSoi},
        {"no marker where one belongs", kSoi + "xx" + body},
        {"fill up to the end", kSoi + "\xff\xff"},
        {"a restart marker at the end", kSoi + "\xff\xd0"},
        {"a segment past the end", kSoi + std::string("\xff\xe1\x40\x00Exif", 8)},
        {"a segment length below 2", kSoi + std::string("\xff\xfe\x00\x01", 4) + body},
        {"no frame to measure", kSoi + segment(0xfe, "x") + "\xff\xd9"},
        {"a PNG without its end", without_iend},
        {"a PNG cut short", kPngSignature + "IHDR"},
        {"a RIFF size past the file", "RIFF" + le32(4000) + "WEBP" + vp8},
        {"a WebP chunk past its area", riff(vp8x(0) + "EXIF" + le32(200) + "II")},
        {"a WebP chunk head cut", riff(vp8 + "EXI")},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(clean_picture(c.bytes)), kLayoutUnreadable) << c.what;
    // Content of another type gets a different error from a broken JPEG, PNG or WebP, so a caller
    // can tell "not this cleaner's type" from "damaged".
    EXPECT_EQ(text_of(clean_picture("GIF89a and the rest")), kNotCleanableText);
}

TEST(CleanPng, TextAndTimeGoAndTheOrientationComesBackBeforeTheData) {
    const PngCase turned = tagged_png(3);
    const auto cleaned = clean_picture(turned.dirty);
    ASSERT_TRUE(cleaned) << text_of(cleaned);
    // The expected bytes have the reduced eXIf chunk directly before the first data chunk,
    // although the input had its own right after the header. The text, time and private chunks and
    // the trailing bytes are gone.
    EXPECT_EQ(cleaned->bytes, turned.clean);
    EXPECT_EQ(cleaned->orientation, 3);
    // The expected eXIf chunk carries zlib's CRC; the picture still decodes whole.
    TempDir dir;
    // The result also goes through the normal reader, which a byte comparison alone would not
    // cover.
    write_file(dir / "turned.png", cleaned->bytes);
    const auto decoded = read_picture(dir / "turned.png");
    ASSERT_TRUE(decoded) << decoded.error().text();
    // Turned half round by its orientation: the red corner is now at the bottom right.
    EXPECT_EQ(decoded->pixel(39, 29).at(0), 255);
    // PNG is lossless, so the values can be compared exactly; the corner that was red in the
    // stored picture is black after the half turn.
    EXPECT_EQ(decoded->pixel(0, 0).at(0), 0);

    const PngCase upright = tagged_png(1);
    const auto plain = clean_picture(upright.dirty);
    ASSERT_TRUE(plain) << text_of(plain);
    // With orientation 1 the fixture expects no eXIf chunk at all.
    EXPECT_EQ(plain->bytes, upright.clean);
    // What is clean stays as it is.
    EXPECT_EQ(clean_picture(upright.clean)->bytes, upright.clean);
}

TEST(CleanWebp, AnExtendedPictureKeepsItsImageAndOnlyItsOrientation) {
    const std::string vp8 = vp8_chunk();
    // The payload here starts with the six-byte Exif header that JPEG uses. The cleaner must
    // accept it in a WebP and write the reduced block without it, hence the 26 bytes expected
    // below.
    const std::string exif = "EXIF" + le32(static_cast<std::uint32_t>(kExifHeader.size() + camera_exif(8).size())) +
                             kExifHeader + camera_exif(8);
    // The chunk size says 5, and the padding byte is not counted in it. A cleaner that skipped
    // only 5 bytes would lose its place for whatever follows.
    const std::string xmp = "XMP " + le32(5) + "<x/>\n" + std::string(1, '\0');  // odd: padded
    // The flags 0x0c combine 0x08 for EXIF and 0x04 for XMP. Only 0x08 may remain, because the
    // flags have to agree with the chunks that are still there.
    const std::string dirty = riff(vp8x(0x0c) + vp8 + exif + xmp) + "after the RIFF";
    const auto cleaned = clean_picture(dirty);
    ASSERT_TRUE(cleaned) << text_of(cleaned);
    const std::string expected = riff(vp8x(0x08) + vp8 + "EXIF" + le32(26) + orientation_only_exif(8));
    EXPECT_EQ(cleaned->bytes, expected);
    // The RIFF size leaves out the eight bytes of the tag and the size itself, and has to be
    // rewritten once chunks are dropped.
    EXPECT_EQ(cleaned->bytes.substr(4, 4), le32(static_cast<std::uint32_t>(cleaned->bytes.size() - 8)));
    TempDir dir;
    write_file(dir / "turned.webp", cleaned->bytes);
    const auto decoded = read_picture(dir / "turned.webp");
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->width(), 30u) << "turned by its orientation";

    // Without an orientation both flags go; a simple picture keeps none.
    const auto upright = clean_picture(riff(vp8x(0x0c) + vp8 + xmp));
    // The extended header itself stays with its flags at 0, so the picture is not turned into a
    // simple one.
    ASSERT_TRUE(upright) << text_of(upright);
    EXPECT_EQ(upright->bytes, riff(vp8x(0) + vp8));
    const auto simple = clean_picture(riff(vp8 + exif));
    ASSERT_TRUE(simple) << text_of(simple);
    EXPECT_EQ(simple->bytes, riff(vp8));
    // A simple picture has no extended header to announce an EXIF chunk, so the block is dropped,
    // yet the orientation found is still reported. The bytes alone no longer carry it.
    EXPECT_EQ(simple->orientation, 8);
}

// ---- Cleaning files.

std::set<std::string> names_in(const stdfs::path& folder) {
    // A sorted set makes the comparison independent of the order in which the folder is listed.
    // Dot files are included, so a leftover partial file would show.
    std::set<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class StripFiles : public ::testing::Test {
protected:
    // The hook outlives a single test, so it is cleared after each one; otherwise a hook left
    // behind would run on the next test's writes.
    void TearDown() override { set_output_publish_hook({}); }

    // The template puts " (no metadata)" after the stem, and copying is the default, so a test has
    // to ask for replacement explicitly. The stop flag is passed along but stays false in all of
    // these tests.
    StripOutcome strip(const stdfs::path& path, bool replace = false) {
        return strip_picture(path, StripOptions{"{name} (no metadata)", std::nullopt, replace}, stop);
    }

    TempDir dir;
    std::atomic<bool> stop = false;
};

TEST_F(StripFiles, CopiesTakeFreeNamesAndKeepTheExtensionAsWritten) {
    const std::string camera = camera_jpeg(6);
    write_file(dir / "IMG 1.JPG", camera);
    EXPECT_EQ(strip(dir / "IMG 1.JPG"), StripOutcome(StripCopied{dir / "IMG 1 (no metadata).JPG"}));
    // The first copy still exists, so the second takes the next free name with " 2" before the
    // extension, and the first is not overwritten.
    EXPECT_EQ(strip(dir / "IMG 1.JPG"), StripOutcome(StripCopied{dir / "IMG 1 (no metadata) 2.JPG"}));
    // The file must hold exactly what the cleaner gives for the same bytes, so the writing step
    // adds and loses nothing.
    EXPECT_EQ(read_file(dir / "IMG 1 (no metadata).JPG"), clean_jpeg(camera)->bytes);
    const auto decoded = read_picture(dir / "IMG 1 (no metadata).JPG");
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->width(), 30u) << "turned by its orientation";
    EXPECT_EQ(read_file(dir / "IMG 1.JPG"), camera);

    // The content decides the cleaner, the name only whether one is tried.
    write_file(dir / "photo.png", camera);
    EXPECT_EQ(strip(dir / "photo.png"), StripOutcome(StripCopied{dir / "photo (no metadata).png"}));
    // JPEG content under a .png name goes through the JPEG cleaner, and the copy keeps the .png
    // extension even though its content is JPEG.
    EXPECT_EQ(read_file(dir / "photo (no metadata).png"), clean_jpeg(camera)->bytes);
    write_file(dir / "fake.webp", "GIF89a");
    EXPECT_EQ(strip(dir / "fake.webp"), StripOutcome(StripFailed{std::string(kNotCleanableText)}));

    // Nothing to remove: nothing is written, in either mode.
    write_file(dir / "clean.png", tagged_png(1).clean);
    // Listed before both calls, so that an empty copy or a forgotten partial file would be noticed
    // as well.
    const std::set<std::string> before = names_in(dir.path());
    EXPECT_EQ(strip(dir / "clean.png"), StripOutcome(StripUnchanged{}));
    EXPECT_EQ(strip(dir / "clean.png", true), StripOutcome(StripUnchanged{}));
    EXPECT_EQ(names_in(dir.path()), before);

    // A path without a folder is refused with its own text before the file's absence could matter;
    // the absolute path below gives the system's text for ENOENT.
    EXPECT_EQ(strip("relative.jpg"), StripOutcome(StripFailed{std::string(kNoFolderText)}));
    EXPECT_EQ(strip(dir / "missing.jpg"), StripOutcome(StripFailed{SystemError::from_errno(ENOENT).text}));
}

TEST_F(StripFiles, OtherPicturesGetACleanJpegCopyInBothModes) {
    write_file(dir / "scan.tiff", save(testing::marked_picture(), ".tif"));
    const std::string tiff = read_file(dir / "scan.tiff");
    // Replacement is asked for, but a TIFF has no cleaner that works on its bytes. It is converted
    // into a JPEG copy instead, and the original must stay as it was.
    EXPECT_EQ(strip(dir / "scan.tiff", true), StripOutcome(StripCopied{dir / "scan (no metadata).jpg"}));
    EXPECT_EQ(strip(dir / "scan.tiff"), StripOutcome(StripCopied{dir / "scan (no metadata) 2.jpg"}));
    EXPECT_EQ(read_file(dir / "scan.tiff"), tiff);
    const std::string copy = read_file(dir / "scan (no metadata).jpg");
    ASSERT_TRUE(copy.starts_with(kSoi));
    EXPECT_EQ(*picture_size(copy), (PictureSize{40, 30}));

    // The content is plain text, so the HEIC error can only come from the name.
    write_file(dir / "shot.heic", "not read at all");
    EXPECT_EQ(strip(dir / "shot.heic"), StripOutcome(StripFailed{std::string(kHeicRefused)}));
}

TEST_F(StripFiles, ReplacingRewritesTheTargetOfALinkAndKeepsBitsAndTags) {
    const PngCase png = tagged_png(3);
    write_file(dir / "target.png", png.dirty);
    // The link target is relative, so it has to be resolved against the link's folder and not the
    // working directory.
    stdfs::create_symlink("target.png", dir / "link.png");
    ASSERT_EQ(::chmod((dir / "target.png").c_str(), 0640), 0);
    const std::string tags = "red,blue";
    // Not every file system takes user attributes. Where setting them fails, the tag check below
    // is skipped and the rest of the test still counts.
    const bool has_tags = ::setxattr((dir / "target.png").c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) == 0;

    EXPECT_EQ(strip(dir / "link.png", true), StripOutcome(StripCleaned{}));
    // Replacing the link itself would turn it into a regular file and leave the target dirty; both
    // are checked here.
    EXPECT_TRUE(stdfs::is_symlink(dir / "link.png"));
    EXPECT_EQ(read_file(dir / "target.png"), png.clean);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"link.png", "target.png"}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "target.png").c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits together with set-id and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (has_tags) {
        std::string read(64, '\0');
        const ssize_t size = ::getxattr((dir / "target.png").c_str(), "user.xdg.tags", read.data(), read.size());
        ASSERT_GT(size, 0);
        EXPECT_EQ(read.substr(0, static_cast<std::size_t>(size)), tags);
    }
}

TEST_F(StripFiles, ReplacingRefusesHardLinksAndLeavesAFailedOriginalAsItWas) {
    const std::string camera = camera_jpeg(6);
    write_file(dir / "linked.jpg", camera);
    ASSERT_EQ(::link((dir / "linked.jpg").c_str(), (dir / "second.jpg").c_str()), 0);
    // Two names share this file. A new file moved over one name would leave the other with the old
    // content, so the replacement is refused and the bytes stay.
    EXPECT_EQ(strip(dir / "linked.jpg", true), StripOutcome(StripFailed{std::string(kHardLinkedText)}));
    EXPECT_EQ(read_file(dir / "linked.jpg"), camera);

    // Every temporary name beside the file held: the rewrite stops before the original changes.
    write_file(dir / "held.jpg", camera);
    stdfs::create_directory(fs::partial_path_for(dir / "held.jpg"));
    // The plain partial name is the first attempt and the numbers 2 up to the limit are the rest,
    // so every attempt meets a directory and none is left free.
    for (int n = 2; n <= kPartialNameAttempts; ++n)
        stdfs::create_directory(fs::partial_path_for(dir / ("held.jpg." + std::to_string(n))));
    const auto held = strip(dir / "held.jpg", true);
    EXPECT_EQ(held, StripOutcome(StripFailed{std::string(kNoPartialNameText)}));
    EXPECT_EQ(read_file(dir / "held.jpg"), camera);
    // The three pictures linked, second and held plus one directory for each attempt; any extra
    // entry would be a leftover.
    EXPECT_EQ(names_in(dir.path()).size(), 3u + kPartialNameAttempts);
}

TEST_F(StripFiles, APictureOverTheLimitIsRefusedUnread) {
    // Sparse: the size says past the limit, the disk holds almost nothing.
    const std::string camera = camera_jpeg(6);
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "copy");
        const stdfs::path big = dir / "huge.jpg";
        write_file(big, camera);
        // Growing a file with truncate adds a hole, not written data. The size ends one byte over
        // the limit, the smallest that must be refused.
        ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxCleanedPictureBytes) + 1), 0);
        // 27 is EFBIG on Linux; the refusal has the form of a system error in both modes.
        EXPECT_EQ(strip(big, replace), StripOutcome(StripFailed{"File too large (os error 27)"}));
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"huge.jpg"});
        EXPECT_EQ(stdfs::file_size(big), kMaxCleanedPictureBytes + 1);
    }
}

TEST_F(StripFiles, ReplacingLeavesWhatHoldsThePartialNameAndTakesAnother) {
    const std::string camera = camera_jpeg(6);
    write_file(dir / "kept.jpg", camera);
    write_file(fs::partial_path_for(dir / "kept.jpg"), "the user's own file");
    // The first partial name is held by a file and the second by a directory, so neither kind may
    // be opened, emptied or removed, and the rewrite has to go on to a further name.
    stdfs::create_directory(fs::partial_path_for(dir / "kept.jpg.2"));
    EXPECT_EQ(strip(dir / "kept.jpg", true), StripOutcome(StripCleaned{}));
    EXPECT_NE(read_file(dir / "kept.jpg"), camera);
    EXPECT_EQ(read_file(fs::partial_path_for(dir / "kept.jpg")), "the user's own file");
    // Only the two names that were there before remain; the partial file actually used has become
    // the picture.
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"kept.jpg", ".kept.jpg.quillon-partial", ".kept.jpg.2.quillon-partial"}));
}

// Five pictures cleaned into copies, the stop raised while the third copy is written;
// `break_third` also makes that write fail.
StripReport stop_at_third(const TempDir& dir, bool break_third, std::uint64_t& done) {
    std::vector<stdfs::path> paths;
    for (int i = 1; i <= 5; ++i) {
        paths.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
        write_file(paths.back(), camera_jpeg(6));
    }
    std::atomic<bool> stop = false;
    int writes = 0;
    // The hook counts writes and acts on the third only. It captures locals by reference, so it
    // has to be cleared again before this function returns.
    set_output_publish_hook([&](const stdfs::path& target) {
        if (++writes != 3) return;
        stop = true;
        // Removing the partial file just before it is published makes the third write fail after
        // the stop was raised, so stop and failure meet in the same item.
        if (break_third) ::unlink(fs::partial_path_for(target).c_str());
    });
    std::atomic<std::uint64_t> done_count = 0, total = 0, steps = 0;
    StripReport report =
        strip_metadata_files(paths, StripOptions{"{name} clean", std::nullopt, false}, stop, done_count, total, steps);
    set_output_publish_hook({});
    // The total covers all five paths even though the job ends early, while steps and done advance
    // together.
    EXPECT_EQ(total, 5u);
    EXPECT_EQ(steps.load(), done_count.load());
    done = done_count;
    return report;
}

TEST(StripJob, AStopEndsAfterTheItemInHandAndDropsItsFailure) {
    std::uint64_t done = 0;
    {
        TempDir dir;
        const StripReport report = stop_at_third(dir, false, done);
        EXPECT_TRUE(report.stopped);
        // The stop comes during the third write, and that copy is still finished and reported; the
        // fourth picture is never begun.
        EXPECT_EQ(report.copies,
                  (std::vector<stdfs::path>{dir / "p1 clean.jpg", dir / "p2 clean.jpg", dir / "p3 clean.jpg"}));
        EXPECT_TRUE(report.failures.empty());
        EXPECT_EQ(done, 3u);
    }
    {
        TempDir dir;
        const StripReport report = stop_at_third(dir, true, done);
        EXPECT_TRUE(report.stopped);
        // The third write failed after the stop, so it appears neither as a copy nor as a failure,
        // and done stays at 2 instead of 3.
        EXPECT_EQ(report.copies, (std::vector<stdfs::path>{dir / "p1 clean.jpg", dir / "p2 clean.jpg"}));
        EXPECT_TRUE(report.failures.empty());
        EXPECT_EQ(done, 2u);
    }
}

TEST(StripJob, TheReportCountsEachOutcome) {
    TempDir dir;
    write_file(dir / "a.jpg", camera_jpeg(6));
    write_file(dir / "b.png", tagged_png(1).clean);
    write_file(dir / "c.webp", riff(vp8_chunk()));
    write_file(dir / "d.heic", "x");
    write_file(dir / "e.png", tagged_png(3).dirty);
    std::atomic<bool> stop = false;
    std::atomic<std::uint64_t> done = 0, total = 0, steps = 0;
    const std::vector<stdfs::path> paths = {dir / "a.jpg", dir / "b.png", dir / "c.webp", dir / "d.heic",
                                            dir / "e.png"};
    // With replacement on, a.jpg and e.png are cleaned, b.png and c.webp have nothing to remove,
    // and d.heic is refused: 2 + 2 + 1 makes the five that done counts. A failure in the middle
    // does not keep e.png from being cleaned.
    const StripReport report =
        strip_metadata_files(paths, StripOptions{"{name} (no metadata)", 90, true}, stop, done, total, steps);
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.cleaned, 2u);
    EXPECT_EQ(report.unchanged, 2u);
    EXPECT_TRUE(report.copies.empty());
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0], std::make_pair(dir / "d.heic", std::string(kHeicRefused)));
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(read_file(dir / "e.png"), tagged_png(3).clean);

    // A raised stop ends the job before its first picture.
    stop = true;
    // The same paths are used again, d.heic among them, which would be a failure if it were
    // reached. A sum of zero over all four outcomes shows that no picture was looked at.
    const StripReport stopped =
        strip_metadata_files(paths, StripOptions{"{name}", std::nullopt, false}, stop, done, total, steps);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.cleaned + stopped.unchanged + stopped.copies.size() + stopped.failures.size(), 0u);
}

}  // namespace
}  // namespace quillon::tools
