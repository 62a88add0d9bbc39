/*
 * Checks local OCR end to end: finding the recognizer, preparing the picture, running the program,
 * reading its answer and caching the outcome. Most tests use the stub fixture and judge by what
 * the stub recorded: how often it ran, which path it was given and which temporary files it saw.
 * The run count is what tells a cached answer from a new one, as both compare equal.
 */
#include "ai/tasks/ocr.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "ai/tests/ocr_stub.h"
#include "ai/tests/picture_support.h"
#include "ai/tests/test_support.h"
#include "core/log.h"
#include "core/tests/support/test_paths.h"

namespace quillon::ai {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The reply is compared without regard to case or surrounding whitespace, but it must be the whole
// text, full stop included. A picture that merely contains the phrase still counts as text.
TEST(IsReadableText, RefusesBlanksAndTheNoTextReply) {
    for (const char* text : {"", " \n\t ", "No text found.", "  NO TEXT FOUND.\n", "no text found."})
        EXPECT_FALSE(is_readable_text(text)) << text;
    for (const char* text : {"No text found", "a", "No text found. Really"})
        EXPECT_TRUE(is_readable_text(text)) << text;
}

using testing::OcrTest;

TEST_F(OcrTest, AnUnchangedFileIsRecognisedOnce) {
    const fs::path path = picture("a.png", 200, 100);
    EXPECT_EQ(recognize_picture_text(path), OcrOutcome(ocr_outcome::Text{"Hello"}));
    EXPECT_EQ(recognize_picture_text(path), OcrOutcome(ocr_outcome::Text{"Hello"}));
    EXPECT_EQ(runs().size(), 1u);

    // Only the timestamps change, not the content or size, and that is enough to make the cached
    // entry stale.
    const timespec later[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(recognize_picture_text(path), OcrOutcome(ocr_outcome::Text{"Hello"}));
    EXPECT_EQ(runs().size(), 2u);

    // The same picture through a link is another entry.
    fs::create_symlink(path, dir_ / "link.png");
    // The cache goes by the path as given, not by the file that a link leads to.
    EXPECT_EQ(recognize_picture_text(dir_ / "link.png"), OcrOutcome(ocr_outcome::Text{"Hello"}));
    EXPECT_EQ(runs().size(), 3u);
}

TEST_F(OcrTest, FailuresAreLoggedAndNeverCached) {
    const fs::path path = picture("a.png", 200, 100);
    mode("fail");
    log::ScopedLogCapture capture(log::Level::Debug);
    EXPECT_EQ(recognize_picture_text(path), OcrOutcome(ocr_outcome::Failed{}));
    // What the recognizer wrote to its error output ends up in the log line, next to the path of
    // the picture.
    EXPECT_TRUE(capture.contains("local OCR of " + path.string() + ": cannot read picture", "quillon::ai"));
    EXPECT_EQ(recognize_picture_text(path), OcrOutcome(ocr_outcome::Failed{}));
    EXPECT_EQ(runs().size(), 2u);

    mode("none");
    EXPECT_EQ(recognize_picture_text(path), OcrOutcome(ocr_outcome::NoText{}));
    EXPECT_EQ(recognize_picture_text(path), OcrOutcome(ocr_outcome::NoText{}));
    // Finding no text is a result and is cached, unlike a failure: the two failed calls ran the
    // stub twice, and the two calls after them only once more.
    EXPECT_EQ(runs().size(), 3u);
}

TEST_F(OcrTest, TheCleanedUpPictureGoesInThroughAPrivateTemporaryFile) {
    const fs::path path = picture("small.png", 600, 400);
    EXPECT_EQ(recognize_picture_text(path), OcrOutcome(ocr_outcome::Text{"Hello"}));
    ASSERT_EQ(runs().size(), 1u);
    // The stub records its first argument, which is the file it was told to read.
    const fs::path given = runs()[0];
    EXPECT_EQ(given.parent_path(), dir_ / "tmp");
    EXPECT_TRUE(given.filename().string().starts_with("quillon-ocr-" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(given.extension(), ".png");
    // The temporary file is deleted by now, so the copy made by the stub is inspected. It has the
    // same name and mode.
    const fs::path copy = dir_ / "seen" / given.filename();
    struct stat status {};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(copy, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto probed = testing::probe(bytes);
    ASSERT_TRUE(probed);
    // 600 x 400 is enlarged three times to 1800 x 1200, and the single band means that colour has
    // been dropped.
    EXPECT_EQ(probed->width, 1800);
    EXPECT_EQ(probed->height, 1200);
    EXPECT_EQ(probed->bands, 1);
    EXPECT_TRUE(temp_folder_empty());
}

TEST_F(OcrTest, LargePicturesAreShrunkThroughATemporaryJpeg) {
    // 2700 pixels is the widest picture that skips the JPEG step; one pixel more, below, takes it.
    EXPECT_EQ(recognize_picture_text(picture("edge.png", 2700, 1000)), OcrOutcome(ocr_outcome::Text{"Hello"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "seen"), {}), 1) << "only the cleaned-up PNG";

    // Removes the copy from the first run, so that the search below sees only files of the second.
    fs::remove_all(dir_ / "seen");
    fs::create_directories(dir_ / "seen");
    EXPECT_EQ(recognize_picture_text(picture("large.png", 2701, 1000)), OcrOutcome(ocr_outcome::Text{"Hello"}));
    std::optional<fs::path> jpeg;
    for (const auto& entry : fs::directory_iterator(dir_ / "seen"))
        if (entry.path().extension() == ".jpg") jpeg = entry.path();
    ASSERT_TRUE(jpeg);
    struct stat status {};
    ASSERT_EQ(::stat(jpeg->c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(*jpeg, std::ios::binary);
    const auto probed = testing::probe(std::string{std::istreambuf_iterator<char>(in), {}});
    ASSERT_TRUE(probed);
    // Shows that the content really is JPEG, not just the file's extension.
    EXPECT_EQ(probed->loader, "VipsForeignLoadJpegBuffer");
    EXPECT_EQ(probed->width, 2400);
    // The height follows the width: 1000 * 2400 / 2701 is 888.6, rounded to 889.
    EXPECT_EQ(probed->height, 889);
    EXPECT_TRUE(temp_folder_empty());
}

TEST_F(OcrTest, AHangingRunIsKilledAtTheLimit) {
    // Must come after SetUp, which sets 60. TearDown puts that value back.
    set_ocr_time_limit_for_testing(1);
    mode("hang");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(recognize_picture_text(picture("a.png", 100, 100)), OcrOutcome(ocr_outcome::Failed{}));
    // The stub would sleep for 30 seconds, so finishing within 20 proves that it was stopped and
    // not waited for. The wide margin allows for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(temp_folder_empty());
}

TEST_F(OcrTest, WithoutTesseractEverythingFails) {
    ::setenv("PATH", (dir_ / "tmp").c_str(), 1);
    log::ScopedLogCapture capture(log::Level::Trace);
    EXPECT_EQ(recognize_picture_text(picture("a.png", 100, 100)), OcrOutcome(ocr_outcome::Failed{}));
    // A missing recognizer is no error worth a message: nothing is logged even at the lowest level
    // captured here.
    EXPECT_TRUE(capture.records().empty());
    // Installed later, it is not seen until the process starts again.
    ::setenv("PATH", (dir_ / "bin").c_str(), 1);
    // The failed lookup is remembered, so the stub is not found although PATH now leads to it.
    EXPECT_EQ(recognize_picture_text(dir_ / "a.png"), OcrOutcome(ocr_outcome::Failed{}));
    EXPECT_TRUE(runs().empty());
}

TEST_F(OcrTest, OnlyAbsolutePathEntriesAreSearched) {
    const fs::path picture_path = picture("a.png", 100, 100);
    const fs::path old_folder = fs::current_path();
    // From this folder, the empty entry and "." in PATH would both lead to the stub if relative
    // entries were followed.
    fs::current_path(dir_ / "bin");
    ::setenv("PATH", ":.:bin", 1);
    const OcrOutcome outcome = recognize_picture_text(picture_path);
    // The working directory belongs to the whole process, so it is restored before any check. That
    // is why the outcome is held in a variable.
    fs::current_path(old_folder);
    EXPECT_EQ(outcome, OcrOutcome(ocr_outcome::Failed{}));
    EXPECT_TRUE(runs().empty());
}

TEST_F(OcrTest, APictureDeclaringTooManyPixelsNeverReachesTesseract) {
    // The header claims 400 million pixels but no pixel data follows. The size is refused on both
    // the cached and the direct way in, before a process is started.
    testing::write_file(dir_ / "huge.png", testing::png_header_only(20'000, 20'000));
    EXPECT_EQ(recognize_picture_text(dir_ / "huge.png"), OcrOutcome(ocr_outcome::Failed{}));
    EXPECT_EQ(run_local_ocr(dir_ / "huge.png"), OcrOutcome(ocr_outcome::Failed{}));
    EXPECT_TRUE(runs().empty());
}

TEST_F(OcrTest, APictureThatCannotBeCleanedUpIsGivenByItsPath) {
    testing::write_file(dir_ / "x.png", "this is text, not a picture");
    mode("fail");
    EXPECT_EQ(recognize_picture_text(dir_ / "x.png"), OcrOutcome(ocr_outcome::Failed{}));
    ASSERT_EQ(runs().size(), 1u);
    // No cleaned-up copy could be made, so the stub was handed the original file instead of a
    // temporary one.
    EXPECT_EQ(runs()[0], (dir_ / "x.png").string());
}

TEST_F(OcrTest, BytesInMemoryGoThroughATemporaryFile) {
    VipsImage* image = testing::flat_image(300, 200, 3, 50);
    EXPECT_EQ(ocr_picture_bytes(testing::jpeg_bytes(image, 90), "jpg"), OcrOutcome(ocr_outcome::Text{"Hello"}));
    g_object_unref(image);
    EXPECT_TRUE(temp_folder_empty());
    ::setenv("TMPDIR", (dir_ / "missing").c_str(), 1);
    // The stub is still in text mode and would have answered "Hello", so the failure comes from
    // having no folder for the temporary file.
    EXPECT_EQ(ocr_picture_bytes("x", "png"), OcrOutcome(ocr_outcome::Failed{}));
}

// Uses no fixture, since nothing is run: entries go straight into the cache. It resets before and
// after because the cache is shared by the whole process.
TEST(OcrCache, AFullCacheDropsHalfOfItsEntries) {
    reset_ocr_for_testing();
    for (std::uint64_t i = 0; i < 4096; ++i)
        store_ocr_result_for_testing(OcrCacheKey{"/p", i, 0, 0}, ocr_outcome::NoText{});
    EXPECT_EQ(ocr_cache_size_for_testing(), 4096u);
    store_ocr_result_for_testing(OcrCacheKey{"/q", 0, 0, 0}, ocr_outcome::NoText{});
    // The 4097th entry first makes room by dropping 2048 of the 4096, then is added: 2048 + 1 =
    // 2049.
    EXPECT_EQ(ocr_cache_size_for_testing(), 2049u);
    reset_ocr_for_testing();
}

TEST(RealTesseract, ReadsAWord) {
    reset_ocr_for_testing();
    // Skips before anything in the environment has been changed, so there is nothing to restore.
    if (!fs::exists("/usr/bin/tesseract")) GTEST_SKIP() << "tesseract is not installed";
    testing::start_vips();
    // A picture kept with the tests: drawing the word here would go through Pango, whose
    // font caches are never freed and would fail the leak check of sanitized runs.
    TempDir dir;
    fs::copy_file(fs::path(QUILLON_TEST_SOURCE_DIR) / "data/hello.png", dir / "hello.png");
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/usr/bin", 1);
    ::setenv("OMP_THREAD_LIMIT", "1", 1);  // the machine is shared with other test programs
    const OcrOutcome outcome = recognize_picture_text(dir / "hello.png");
    ::setenv("PATH", old_path.c_str(), 1);
    // Together with restoring PATH, this comes before the check, so a later test neither finds
    // this result in the cache nor keeps using the real program.
    reset_ocr_for_testing();
    EXPECT_EQ(outcome, OcrOutcome(ocr_outcome::Text{"Hello"}));
}

}  // namespace
}  // namespace quillon::ai
