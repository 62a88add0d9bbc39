// The thumbnail worker over real folders and pictures made with the codec library.
#include "app/browse/thumbnails/thumbnail_worker.h"

#include <gtest/gtest.h>

#include <string>

#include "fs/tests/support/fs_test_support.h"
#include "tools/tests/picture_test_support.h"
#include "uikit/assets/assets.h"

namespace quillon::app::browse::thumbnails {
namespace {

namespace stdfs = std::filesystem;
using fs::testing::TempDir;
using fs::testing::write_file;
using tools::testing::make_picture;
using tools::testing::png_header;
using tools::testing::save;

// Stands in for the network test where the request list is empty, so there is no path to ask it
// about.
bool nowhere(const stdfs::path&) {
    return false;
}

// Encodes a generated picture, so that the worker decodes real PNG bytes of a known size.
std::string png(int width, int height) {
    return save(make_picture(width, height, 3, [](int x, int, int) { return x * 7; }), ".png");
}

// The files are empty and named by the prefix and a number from 0, as in f0, f1, f2. A prefix that
// starts with a dot makes them hidden names.
void make_files(const stdfs::path& folder, std::size_t count, std::string_view prefix = "f") {
    stdfs::create_directories(folder);
    for (std::size_t i = 0; i < count; ++i) write_file(folder / (std::string(prefix) + std::to_string(i)), "");
}

// A folder of exactly 10001 items and one of 50000 give the same answer, so a count at the limit
// only tells "at least". The mixed folder has 2 plain and 5 dotted names: hide gives 2, only gives
// 5, show gives 7. A folder whose items are all hidden counts 0, while a missing folder has no
// count.
TEST(CountItems, StopsAtTheLimitAndFollowsTheHiddenMode) {
    TempDir dir;
    make_files(dir / "exact", kItemCountLimit);
    make_files(dir / "many", 50'000);
    make_files(dir / "dots", 3, ".dot");
    make_files(dir / "mixed", 2);
    make_files(dir / "mixed", 5, ".h");
    struct Case {
        const char* folder;
        settings::HiddenMode mode;
        std::optional<std::uint64_t> count;
    };
    for (const Case& c :
         {Case{"exact", settings::HiddenMode::hide, kItemCountLimit}, Case{"many", settings::HiddenMode::show, 10001},
          Case{"dots", settings::HiddenMode::hide, 0}, Case{"dots", settings::HiddenMode::show, 3},
          Case{"dots", settings::HiddenMode::only, 3}, Case{"mixed", settings::HiddenMode::hide, 2},
          Case{"mixed", settings::HiddenMode::only, 5}, Case{"mixed", settings::HiddenMode::show, 7},
          Case{"missing", settings::HiddenMode::show, std::nullopt}})
        EXPECT_EQ(count_items(dir / c.folder, c.mode), c.count) << c.folder << " " << static_cast<int>(c.mode);
}

// The seven requests cover the ways an answer can turn out; the indices used below follow their
// order in the list.
TEST(ThumbnailWorker, AnswersEveryRequestInOrder) {
    TempDir dir;
    make_files(dir / "local", 4);
    make_files(dir / "share", 4);
    write_file(dir / "photo.png", png(300, 200));
    write_file(dir / "notes.png", "not a picture at all");
    // A small file whose header declares 20000 × 20000, and a real picture of 50 MiB.
    write_file(dir / "bomb.png", png_header(20000, 20000));
    // A valid PNG with zero bytes behind it: 50 MiB is 52428800 bytes, above the limit of
    // 41943040, so it is not decoded although its header still reads as 30 × 20.
    write_file(dir / "large.png", png(30, 20) + std::string(50 << 20, '\0'));

    const std::vector<ThumbnailRequest> requests{{dir / "local", true}, {dir / "share", true}, {dir / "photo.png"},
                                                 {dir / "notes.png"},   {dir / "bomb.png"},    {dir / "large.png"},
                                                 {dir / "missing.jpg"}};
    // The share is an ordinary local folder with 4 files; this answer alone makes it count as a
    // network folder.
    const auto on_network = [&](const stdfs::path& path) { return path == dir / "share"; };
    const auto results = thumbnail_worker(requests, settings::HiddenMode::hide, on_network);
    // The checks below index both lists, so a wrong length has to end the test here.
    ASSERT_EQ(results.size(), requests.size());
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].path, requests[i].path);

    EXPECT_EQ(results[0].entry, (ThumbnailEntry{4, nullptr, std::nullopt}));
    EXPECT_EQ(results[1].entry, ThumbnailEntry{});  // a network folder is not listed
    const ThumbnailEntry& photo = results[2].entry;
    ASSERT_TRUE(photo.picture);
    EXPECT_EQ(photo.picture->format, uikit::ImageFormat::Bgra);
    // The longer side is brought to 128 and the other follows: 200 × 128 / 300 is 85.3, which
    // gives 85.
    EXPECT_EQ(photo.picture->size, (uikit::Size<std::int32_t>{128, 85}));
    EXPECT_EQ(photo.pixel_size, (PixelSize{300, 200}));
    EXPECT_FALSE(photo.child_count);
    // Neither the decoder nor the header reader gets anything from plain text, so the answer is
    // there but empty.
    EXPECT_EQ(results[3].entry, ThumbnailEntry{});
    EXPECT_EQ(results[4].entry, (ThumbnailEntry{std::nullopt, nullptr, PixelSize{20000, 20000}}));
    EXPECT_EQ(results[5].entry, (ThumbnailEntry{std::nullopt, nullptr, PixelSize{30, 20}}));
    EXPECT_EQ(results[6].entry, ThumbnailEntry{});
    EXPECT_TRUE(thumbnail_worker({}, settings::HiddenMode::hide, nowhere).empty());
}

}  // namespace
}  // namespace quillon::app::browse::thumbnails
