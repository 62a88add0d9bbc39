/*
 * Checks the bookkeeping of the thumbnail cache on hand-made answers, without a window, files or a
 * worker. Most cases fill a ThumbnailCache through store_thumbnails and then compare its parts:
 * the entries, the order that decides who is evicted, the byte total, and the pending and stale
 * marks. These have to change together, so a case often looks at several of them after one store.
 */
#include "app/browse/thumbnails/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "uikit/assets/assets.h"

namespace quillon::app::browse::thumbnails {
namespace {

namespace stdfs = std::filesystem;

std::shared_ptr<const uikit::Image> picture(std::int32_t width, std::int32_t height) {
    return uikit::Image::raw(uikit::ImageFormat::Bgra, {width, height},
                             std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 7));
}

// A height of 0 means a square. The source size is a fixed 1000 by 1000, unlike the pixels handed
// over, so the byte checks show that the total follows the picture and not its source.
ThumbnailResult pictured(stdfs::path path, std::int32_t side = 128, std::int32_t height = 0) {
    return {std::move(path), {std::nullopt, picture(side, height ? height : side), PixelSize{1000, 1000}}};
}
ThumbnailResult counted(stdfs::path path, std::uint64_t count) {
    return {std::move(path), {count, nullptr, std::nullopt}};
}

stdfs::path numbered(std::size_t i) {
    return "/pics/" + std::to_string(i) + ".png";
}

TEST(ThumbnailStore, AnswersLeaveThePendingAndStaleMarksAndKeysAreComponentWise) {
    ThumbnailCache cache;
    cache.pending = {"/a/b.png", "/a/c"};
    cache.stale = {"/a/c"};
    // The answers spell their paths unlike the marks: /a//b.png has to clear /a/b.png, and /a/./c/
    // has to clear /a/c in both sets. Nothing is released, as no earlier picture is replaced.
    const auto released = store_thumbnails(cache, {pictured("/a//b.png"), counted("/a/./c/", 3), {"/a/bad.png", {}}});
    EXPECT_TRUE(released.empty());
    EXPECT_TRUE(cache.pending.empty());
    EXPECT_TRUE(cache.stale.empty());
    EXPECT_EQ(cache.order, (std::deque<std::string>{"/a/b.png", "/a/c", "/a/bad.png"}));
    EXPECT_EQ(cache.bytes, 128u * 128 * 4);
    ASSERT_TRUE(cached_thumbnail(cache, "/a/b.png"));
    EXPECT_EQ(cached_thumbnail(cache, "/a/c")->child_count, 3u);
    // An answer that holds nothing is an answer all the same.
    ASSERT_TRUE(cached_thumbnail(cache, "/a/bad.png"));
    EXPECT_EQ(*cached_thumbnail(cache, "/a/bad.png"), ThumbnailEntry{});
    EXPECT_FALSE(cached_thumbnail(cache, "/a/other.png"));
}

TEST(ThumbnailStore, AStoredPathKeepsItsPlaceAndReleasesItsOldPicture) {
    ThumbnailCache cache;
    (void)store_thumbnails(cache, {pictured("/p/a.png", 100), pictured("/p/b.png")});
    const auto old = cache.entries.at("/p/a.png").picture;
    const auto released = store_thumbnails(cache, {pictured("/p/a.png", 10)});
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released.front(), old);
    EXPECT_EQ(cache.order, (std::deque<std::string>{"/p/a.png", "/p/b.png"}));
    // The old picture's 40,000 bytes are taken off and the new one's 400 added; with 65,536 for
    // b.png the total is 65,936. Adding without subtracting would let replaced pictures use up the
    // allowance.
    EXPECT_EQ(cache.bytes, 10u * 10 * 4 + 128u * 128 * 4);
}

TEST(ThumbnailStore, The801stPathEvictsExactlyTheOldest) {
    ThumbnailCache cache;
    std::vector<ThumbnailResult> results;
    // At 16 by 16 a picture weighs 1,024 bytes, so even a full cache stays far below the byte
    // limit and it is the entry limit that evicts.
    for (std::size_t i = 0; i < kThumbnailEntryLimit; ++i) results.push_back(pictured(numbered(i), 16));
    EXPECT_TRUE(store_thumbnails(cache, std::move(results)).empty());
    cache.stale.insert(thumbnail_key(numbered(0)));

    const auto released = store_thumbnails(cache, {pictured(numbered(800), 16)});
    EXPECT_EQ(released.size(), 1u);
    EXPECT_EQ(cache.order.size(), kThumbnailEntryLimit);
    EXPECT_EQ(cache.order.front(), numbered(1).native());
    EXPECT_EQ(cache.order.back(), numbered(800).native());
    EXPECT_FALSE(cached_thumbnail(cache, numbered(0)));
    EXPECT_TRUE(cache.stale.empty());
    EXPECT_EQ(cache.bytes, kThumbnailEntryLimit * 16 * 16 * 4);
}

TEST(ThumbnailStore, PicturesPastTheByteLimitEvictTheOldestFirstAndEmptyPicturesCountNothing) {
    ThumbnailCache cache;
    // Two pictures of 32 MiB fill the allowance; a third pushes the first out.
    (void)store_thumbnails(cache, {pictured("/big/1.png", 4096, 2048), pictured("/big/2.png", 4096, 2048)});
    // Reaching the limit exactly evicts nothing; the 1,024 bytes of the next picture go over it.
    EXPECT_EQ(cache.bytes, kThumbnailByteLimit);
    EXPECT_EQ(store_thumbnails(cache, {pictured("/big/3.png", 16)}).size(), 1u);
    EXPECT_EQ(cache.order.front(), "/big/2.png");

    // A picture without pixels weighs nothing; a path whose entry went already is popped
    // without touching the total.
    auto empty = std::make_shared<uikit::Image>();
    empty->format = uikit::ImageFormat::Bgra;
    EXPECT_EQ(entry_bytes({std::nullopt, empty, std::nullopt}), 0u);
    ThumbnailCache small;
    (void)store_thumbnails(small, {pictured("/x.png", 16)});
    // Emptied by hand, so /x.png is left in the order without an entry. The 800 counts that follow
    // push it out, and the total must stay 0 instead of losing bytes a second time.
    small.entries.clear();
    small.bytes = 0;
    for (std::size_t i = 0; i < kThumbnailEntryLimit; ++i) (void)store_thumbnails(small, {counted(numbered(i), 1)});
    EXPECT_EQ(small.order.front(), numbered(0).native());
    EXPECT_EQ(small.bytes, 0u);
}

TEST(ForgetFolderThumbnails, AFolderMarksItsSubfoldersCountsNoFolderDropsEveryCount) {
    ThumbnailCache cache;
    (void)store_thumbnails(cache, {counted("/w/a", 1), counted("/w/b/", 2), counted("/w/a/deep", 3),
                                   counted("/other/c", 4), pictured("/w/pic.png")});
    // Only direct children with a count are marked: /w/a/deep lies a level too far down, and
    // pic.png has no count. The trailing slash must not matter.
    forget_folder_thumbnails(cache, stdfs::path("/w/"));
    EXPECT_EQ(cache.stale, (std::unordered_set<std::string>{"/w/a", "/w/b"}));
    EXPECT_EQ(cache.entries.size(), 5u);  // stale entries are still shown

    forget_folder_thumbnails(cache, std::nullopt);
    EXPECT_TRUE(cache.stale.empty());
    EXPECT_EQ(cache.order, std::deque<std::string>{"/w/pic.png"});
    EXPECT_EQ(cache.entries.size(), 1u);
    EXPECT_EQ(cache.bytes, 128u * 128 * 4);
}

}  // namespace
}  // namespace quillon::app::browse::thumbnails
