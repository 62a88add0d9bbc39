// The quick view's loader over real files in a temporary folder: the text test around its
// 65,536-byte edge, pictures made with the codec library and one whose header claims
// 50,000 x 50,000 pixels, folder peeks, links, vanished items and the detailed facts.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/tests/picture_support.h"
#include "app/browse/quick_view.h"
#include "test_support.h"
#include "tools/meta.h"
#include "uikit/assets/assets.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using ::quillon::ai::testing::flat_image;
using ::quillon::ai::testing::png_bytes;
using ::quillon::ai::testing::png_header_only;

// Calls the quick view's loader directly, without a window, and sorts what comes back by the kind
// of content it holds. A plain load tries a picture by the name's extension, then the text test,
// and ends at a placeholder; a detailed load gives facts for a file, a peek for a folder and
// nothing for a missing item. plain() and detailed() unwrap those results, and text_of(),
// placeholder() and picture() tell the kinds apart. The small pictures have known sizes, 4 x 3 and
// 8 x 6 pixels, which later checks rely on.
std::string small_png() {
    VipsImage* image = flat_image(4, 3, 3, 128);
    std::string bytes = png_bytes(image);
    // The string owns its bytes, so the reference that flat_image handed over can be dropped here.
    g_object_unref(image);
    return bytes;
}

std::string small_jpeg() {
    VipsImage* image = flat_image(8, 6, 3, 90);
    std::string bytes = ::quillon::ai::testing::jpeg_bytes(image, 80);
    g_object_unref(image);
    return bytes;
}

// `bytes` followed by zeros up to `size` bytes: readers stop at the picture's end.
std::string padded(std::string bytes, std::size_t size) {
    // resize would also cut, so size must not be below the picture's own length. The callers pass
    // limits of several MiB.
    bytes.resize(size, '\0');
    return bytes;
}

// A missing result is reported and replaced by an empty one, so the caller can go on. ASSERT
// macros cannot be used here, because they return without a value.
browse::QuickViewResult plain(const stdfs::path& path) {
    std::optional<browse::QuickViewResult> result = browse::load_quick_view(path, false);
    EXPECT_TRUE(result.has_value()) << "the plain view always shows something";
    return result ? std::move(*result) : browse::QuickViewResult{};
}

// For files alone: a folder gives a FolderPeek even in detail and would be reported here as a
// failure.
browse::PeekFacts detailed(const stdfs::path& path) {
    std::optional<browse::QuickViewResult> result = browse::load_quick_view(path, true);
    if (!result || !std::holds_alternative<browse::PeekFacts>(result->content)) {
        ADD_FAILURE() << "no facts for " << path;
        return {};
    }
    return std::get<browse::PeekFacts>(result->content);
}

std::optional<std::string> text_of(const browse::QuickViewResult& result) {
    if (const auto* text = std::get_if<browse::QuickViewText>(&result.content)) return text->text;
    return std::nullopt;
}

// The size is compared as an optional, so passing nullopt demands that no size is known; it does
// not skip the check.
bool placeholder(const browse::QuickViewResult& result, std::optional<std::uint64_t> size) {
    return std::holds_alternative<browse::QuickViewPlain>(result.content) && result.size == size;
}

// Asks for the image as well as for the kind, so a picture result with an empty pointer does not
// count.
bool picture(const browse::QuickViewResult& result) {
    const auto* shown = std::get_if<browse::QuickViewPicture>(&result.content);
    return shown && shown->image;
}

TEST(QuickViewLoader, TheTextTestAroundItsEdge) {
    TempDir dir;
    // 65,535 ASCII bytes, then "é" (two bytes) straddling the edge.
    const std::string straddling = std::string(65'535, 'a') + "\xc3\xa9" + "tail";
    struct Case {
        const char* name;
        // A std::string, because one case holds a NUL. That case gives its length, 4 + 1 + 9 = 14;
        // without it the literal would end after "text".
        std::string bytes;
        std::optional<std::string> text;  // none: the placeholder with the size
    };
    // The test looks at the first 65,536 bytes. A character cut off at the end is dropped: after
    // 65,534 letters, two of the emoji's four bytes still fit, and the text stops before them.
    // Bytes that no continuation could complete, such as a lone 0x80 or 0xe2 followed by "(", make
    // the file binary, even at the very end. A NUL counts inside the edge but not behind it, and a
    // name ending in .heic does not keep a file from being shown as text.
    const Case cases[] = {
        {"empty.txt", "", ""},
        {"straddling.txt", straddling, std::string(65'535, 'a')},
        {"four-byte-cut.txt", std::string(65'534, 'a') + "\xf0\x9f\x98\x80", std::string(65'534, 'a')},
        {"cut-at-the-end.txt", "caf\xc3", "caf"},
        {"invalid-early.txt", "abc\xff" + std::string(10, 'd'), std::nullopt},
        {"stray-continuation-at-the-end.txt", "abc\x80", std::nullopt},
        {"malformed-at-the-end.txt", std::string(65'534, 'a') + "\xe2\x28", std::nullopt},
        {"nul-inside.txt", std::string("text\0more text", 14), std::nullopt},
        {"nul-after-the-edge.txt", std::string(65'536, 'b') + '\0', std::string(65'536, 'b')},
        {"named.heic", "ftypheic looks like text", "ftypheic looks like text"},
    };
    for (const Case& c : cases) {
        write_file(dir / c.name, c.bytes);
        const browse::QuickViewResult result = plain(dir / c.name);
        if (c.text)
            EXPECT_EQ(text_of(result), c.text) << c.name;
        else
            EXPECT_TRUE(placeholder(result, c.bytes.size())) << c.name;
    }
}

// Goes by the name alone, so none of these files has to exist. Case does not matter. A leading dot
// starts a hidden name and not an extension, which is why ".png" has no format, just like "png"
// without a dot.
TEST(QuickViewLoader, PictureFormatsByTheNamesExtension) {
    struct Case {
        const char* name;
        std::optional<browse::ViewableFormat> format;
    };
    const Case cases[] = {
        {"a.png", browse::ViewableFormat::Png},
        {"IMG.JPG", browse::ViewableFormat::Jpeg},
        {"b.jpeg", browse::ViewableFormat::Jpeg},
        {"c.WebP", browse::ViewableFormat::Webp},
        {"d.gif", browse::ViewableFormat::Gif},
        {"e.svg", browse::ViewableFormat::Svg},
        {"f.bmp", browse::ViewableFormat::Bmp},
        {"g.tif", browse::ViewableFormat::Tiff},
        {"h.tiff", browse::ViewableFormat::Tiff},
        {".png", std::nullopt},
        {"..", std::nullopt},
        {"photo.heic", std::nullopt},
        {"x.avif", std::nullopt},
        {"icon.ico", std::nullopt},
        {"png", std::nullopt},
        {"a.p\xffng", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(browse::viewable_picture_format(stdfs::path("/pics") / c.name), c.format) << c.name;
}

TEST(QuickViewLoader, APictureIsReadWholeUpTo40MiBThenGoesToTheTextTest) {
    TempDir dir;
    write_file(dir / "small.png", small_png());
    write_file(dir / "IMG.JPG", small_jpeg());
    // The limit itself still counts as a picture; one byte more sends the file to the text test,
    // where its bytes are no valid text.
    write_file(dir / "at-the-limit.png", padded(small_png(), browse::kPlainPictureBytes));
    write_file(dir / "over-the-limit.png", padded(small_png(), browse::kPlainPictureBytes + 1));
    write_file(dir / ".png", small_png());

    const browse::QuickViewResult small = plain(dir / "small.png");
    ASSERT_TRUE(picture(small));
    // The result keeps the file's encoded bytes, as many as were written. The next check decodes
    // them to show that they arrived whole.
    EXPECT_EQ(std::get<browse::QuickViewPicture>(small.content).image->bytes.size(), small_png().size());
    EXPECT_TRUE(uikit::decode_image(*std::get<browse::QuickViewPicture>(small.content).image).has_value());
    EXPECT_TRUE(picture(plain(dir / "IMG.JPG")));
    EXPECT_TRUE(picture(plain(dir / "at-the-limit.png")));
    EXPECT_TRUE(placeholder(plain(dir / "over-the-limit.png"), browse::kPlainPictureBytes + 1)) << "binary: no text";
    EXPECT_TRUE(placeholder(plain(dir / ".png"), small_png().size())) << "a hidden name has no picture format";
}

TEST(QuickViewLoader, AHeaderClaimingTooManyPixelsIsNeverHandedOnToDecode) {
    TempDir dir;
    // 50,000 x 50,000 is 2.5 billion pixels, about 10 GB at four bytes each, claimed by a file
    // that holds just a header.
    const std::string huge = png_header_only(50'000, 50'000);
    write_file(dir / "huge.png", huge);
    write_file(dir / "broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "no header");

    EXPECT_TRUE(placeholder(plain(dir / "huge.png"), huge.size()));
    EXPECT_FALSE(picture(plain(dir / "broken.png")));
    // The file is far below the byte limit passed here, so it is the pixel count that holds the
    // image back. The claimed size is still reported, which lets the detailed view show it.
    const browse::PictureFile file = browse::decode_image_file(dir / "huge.png", browse::ViewableFormat::Png,
                                                               huge.size(), browse::kPlainPictureBytes);
    EXPECT_EQ(file.pixels, (browse::PeekPixels{50'000, 50'000}));
    EXPECT_EQ(file.image, nullptr);

    const browse::PeekFacts facts = detailed(dir / "huge.png");
    EXPECT_EQ(facts.pixels, (browse::PeekPixels{50'000, 50'000}));
    EXPECT_EQ(facts.thumbnail, nullptr);
}

TEST(QuickViewLoader, TheDetailedPictureStopsAt12MiBWhileItsPixelSizeShowsAtAnySize) {
    TempDir dir;
    write_file(dir / "at-the-limit.png", padded(small_png(), browse::kDetailedPictureBytes));
    write_file(dir / "over-the-limit.png", padded(small_png(), browse::kDetailedPictureBytes + 1));
    write_file(dir / "photo.heic", small_png());  // a picture's bytes, under a name not drawn here

    // Two rules are told apart here. The pixel size is read whatever the file's length, while the
    // thumbnail is made up to and including the limit.
    const browse::PeekFacts at = detailed(dir / "at-the-limit.png");
    EXPECT_EQ(at.pixels, (browse::PeekPixels{4, 3}));
    ASSERT_NE(at.thumbnail, nullptr);
    EXPECT_EQ(at.info.size, browse::kDetailedPictureBytes);
    const browse::PeekFacts over = detailed(dir / "over-the-limit.png");
    EXPECT_EQ(over.pixels, (browse::PeekPixels{4, 3}));
    EXPECT_EQ(over.thumbnail, nullptr);
    // The pixel size comes from the bytes, which are a PNG; the thumbnail goes by the name, and
    // .heic is not among the viewable formats.
    const browse::PeekFacts heic = detailed(dir / "photo.heic");
    EXPECT_EQ(heic.pixels, (browse::PeekPixels{4, 3}));
    EXPECT_EQ(heic.thumbnail, nullptr);
}

TEST(QuickViewLoader, AnSvgIsDrawnToFitItsSquareKeepingItsShape) {
    TempDir dir;
    write_file(
        dir / "wide.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100"><rect width="200" height="100"/></svg>)");
    write_file(dir / "broken.svg", "<svg");
    const browse::QuickViewResult wide = plain(dir / "wide.svg");
    ASSERT_TRUE(picture(wide));
    // The drawing is 200 x 100, so its longer side fills the square and the other is half of it.
    EXPECT_EQ(std::get<browse::QuickViewPicture>(wide.content).image->size,
              (uikit::Size<std::int32_t>{browse::kSvgPictureSide, browse::kSvgPictureSide / 2}));
    EXPECT_EQ(text_of(plain(dir / "broken.svg")), "<svg") << "not drawn: the text test follows";
}

TEST(QuickViewLoader, AFolderPeekCountsVisibleChildrenAndKeepsTheFirstFiveFoldersFirst) {
    TempDir dir;
    const stdfs::path folder = dir / "Projects";
    // Five files and the two folders below make the seven children counted; the three dotted names
    // are left out.
    for (const char* name : {"file10", "file9", "b.txt", "A.txt", "Zeta"}) write_file(folder / name, "x");
    stdfs::create_directory(folder / "src");
    stdfs::create_directory(folder / "docs");
    for (const char* name : {".git", ".env", ".cache"}) write_file(folder / name, "hidden");

    const browse::QuickViewResult result = plain(folder);
    const auto* peek = std::get_if<browse::FolderPeek>(&result.content);
    ASSERT_NE(peek, nullptr);
    EXPECT_EQ(peek->total, 7u);
    // Folders come first, then files without regard to case, so A.txt stands before b.txt. Numbers
    // compare by value, which puts file9 before file10. The list stops at five, so file10 and Zeta
    // appear in the total alone. The flag is true for a file.
    EXPECT_EQ(peek->children, (std::vector<browse::PeekChild>{
                                  {"docs", false}, {"src", false}, {"A.txt", true}, {"b.txt", true}, {"file9", true}}));
    EXPECT_TRUE(peek->modified.has_value());
    // Listing does not add up sizes; that is left to count_peek_contents.
    EXPECT_EQ(peek->size_state, browse::PeekSizeState::pending);

    // Calls the loader itself, since detailed() accepts facts and nothing else.
    const std::optional<browse::QuickViewResult> in_detail = browse::load_quick_view(folder, true);
    ASSERT_TRUE(in_detail.has_value());
    EXPECT_EQ(std::get<browse::FolderPeek>(in_detail->content), *peek) << "both views peek alike";

    // A link to a folder is its folder, in both views.
    stdfs::create_directory_symlink(folder, dir / "to-projects");
    EXPECT_EQ(std::get<browse::FolderPeek>(plain(dir / "to-projects").content).total, 7u);
}

TEST(QuickViewLoader, AFolderThatCannotBeListedHasNoChildrenAndItsTotalIsStillCounted) {
    TempDir dir;
    write_file(dir / "plain-file", "x");
    // A plain file stands in for a folder that fails to list. The peek comes back empty but keeps
    // the modification time it was given.
    const browse::FolderPeek peek = browse::list_folder_peek(dir / "plain-file", FileTime{5, 0});
    EXPECT_TRUE(peek.children.empty());
    EXPECT_EQ(peek.total, 0u);
    EXPECT_EQ(peek.modified, (FileTime{5, 0}));
    // A missing folder counts as zero and complete, not as a partial count.
    EXPECT_EQ(browse::count_peek_contents(dir / "missing"), (browse::ContentsSummary{0, 0, false}));
}

TEST(QuickViewLoader, TheTotalCountsEveryDepthAndIsPartialOnceItsBudgetRanOut) {
    TempDir dir;
    const stdfs::path folder = dir / "deep";
    write_file(folder / "a" / "b" / "c" / "file", "12345");
    write_file(folder / ".hidden", "123");
    // The five items are a, b, c, file and .hidden, with 5 + 3 = 8 bytes. Unlike the peek's list,
    // the total includes hidden names.
    EXPECT_EQ(browse::count_peek_contents(folder), (browse::ContentsSummary{5, 8, false}));

    // A clock that passes the three seconds at its second reading.
    const auto start = std::chrono::steady_clock::now();
    // Shared, so that copies of the clock go on with one count instead of each starting at zero.
    auto readings = std::make_shared<int>(0);
    const browse::ContentsSummary partial = browse::count_peek_contents(folder, [start, readings] {
        return start + (++*readings > 1 ? std::chrono::seconds(4) : std::chrono::seconds(0));
    });
    EXPECT_TRUE(partial.at_least);
    // How far the count got before the time ran out is left open; it must just be short of the
    // full five.
    EXPECT_LT(partial.count, 5u);
}

TEST(QuickViewLoader, LinksAndItemsThatAreGone) {
    TempDir dir;
    stdfs::create_symlink(dir / "nowhere.txt", dir / "dangling.txt");
    // The detailed view describes the link itself, so a missing target does no harm. The plain
    // view follows the link and finds nothing to measure.
    const browse::PeekFacts link = detailed(dir / "dangling.txt");
    EXPECT_EQ(link.info.link_target, dir / "nowhere.txt");
    EXPECT_FALSE(link.info.is_dir);
    // No result at all, which is what lets the window close the view for a vanished item.
    EXPECT_EQ(browse::load_quick_view(dir / "notes.txt", true), std::nullopt) << "gone in the detailed view";
    EXPECT_TRUE(placeholder(plain(dir / "notes.txt"), std::nullopt)) << "no size in the plain view";
    EXPECT_TRUE(placeholder(plain(dir / "dangling.txt"), std::nullopt));
}

// Opening a pipe for reading blocks until a writer comes, and none does here. The loader has to
// see the kind of item before it opens it, or this test would hang.
TEST(QuickViewLoader, APipeIsNeverWaitedOn) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(std::holds_alternative<browse::QuickViewPlain>(plain(dir / "pipe").content));
    EXPECT_TRUE(std::holds_alternative<browse::PeekFacts>(browse::load_quick_view(dir / "pipe", true)->content));
}

TEST(QuickViewLoader, InfoFieldsComeInTheKindsOrderTrimmedAndBlankOnesLeftOut) {
    TempDir dir;
    const stdfs::path photo = dir / "photo.jpg";
    write_file(photo, small_jpeg());
    tools::FileInfo edits;
    // Given in another order than the one expected back, with spaces around one value and nothing
    // but spaces in another.
    edits.fields = {{tools::InfoField::description, "  Lake at dawn "},
                    {tools::InfoField::artist, "   "},
                    {tools::InfoField::copyright, "Ann"}};
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> done{0}, total{0};
    // Writes the fields into the photo itself. The checks below read them from the file again, so
    // the test stops if the writing failed.
    const tools::EditInfoReport report = tools::edit_info_files({photo}, edits, stop, done, total);
    ASSERT_TRUE(report.problems.empty()) << report.problems.front().second;

    const browse::PeekFacts facts = detailed(photo);
    EXPECT_EQ(facts.metadata,
              (std::vector<browse::PeekMetadataEntry>{{"copyright", "Ann"}, {"description", "Lake at dawn"}}));
    EXPECT_EQ(facts.pixels, (browse::PeekPixels{8, 6}));
    EXPECT_NE(facts.thumbnail, nullptr);
    // Nine characters: read, write and execute for owner, group and others.
    EXPECT_TRUE(detailed(dir / "photo.jpg").info.permissions.size() == 9);

    write_file(dir / "notes.txt", "plain");
    EXPECT_TRUE(detailed(dir / "notes.txt").metadata.empty()) << "a file of no kind has no fields";
}

}  // namespace
}  // namespace quillon::app::testing
