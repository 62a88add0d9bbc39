/*
 * Runs tables of names through the category and hidden-name rules and compares each answer with
 * the expected one. The entry kind chooses the rules: a file goes by its extension or whole name
 * and falls back to other, a directory goes by its suffix and falls back to folder. Many rows
 * differ from a neighbour in one byte or in case, so that the edge of a rule is pinned from both
 * sides. The last test calls the same lookups from several threads at once, because that is when
 * their tables are first used.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/categories.h"

namespace {

using namespace quillon;

// One name can get different answers by kind: "Photos.app" is other with this one and application
// with the next.
constexpr EntryKind kFile = EntryKind::file;
constexpr EntryKind kDir = EntryKind::directory;

// The part after the last slash decides: the dot of "src.d" in "/home/me/src.d/Makefile" is not
// taken for an extension, so the file name makes it code. A dot with nothing behind it, as in
// "notes.", finds no category.
TEST(Categories, FilesByExtensionIgnoringAsciiCase) {
    struct Case {
        std::string_view name;
        FileCategory expected;
    };
    const Case cases[] = {
        {"photo.JPG", FileCategory::image},
        {"Song.Mp3", FileCategory::audio},
        {"backup.TAR.GZ", FileCategory::archive},
        {"data.tgz", FileCategory::archive},
        {"data.tar.zst", FileCategory::archive},
        {"frames.sz", FileCategory::archive},
        {"README.md", FileCategory::document},
        {"main.c++", FileCategory::code},
        {"Setup.AppImage", FileCategory::disk_image},
        {"font.woff2", FileCategory::font},
        {"page.xhtml", FileCategory::web},
        {"part.3mf", FileCategory::model_3d},
        {"poster.afdesign", FileCategory::design},
        {"table.parquet", FileCategory::data},
        {"movie.srt", FileCategory::subtitle},
        {"profile.provisionprofile", FileCategory::certificate},  // 16 bytes: the longest that is looked up
        {"clip.MKV", FileCategory::video},
        {"notes.", FileCategory::other},
        {"archive.unknownext", FileCategory::other},
        {"x.provisionprofilex", FileCategory::other},  // 17 bytes
        {"x.\xC3\x89PS", FileCategory::other},         // non-ASCII letters are not folded
        {"x.EP\xC3\xA9", FileCategory::other},
        {"/home/me/Pictures/cat.jpeg", FileCategory::image},
        {"/home/me/src.d/Makefile", FileCategory::code},
        {"Photos.app", FileCategory::other},  // a file named like a bundle
    };
    // A failing row does not end the loop, and the name printed with it tells which row it was.
    for (const Case& c : cases) EXPECT_EQ(category_of(c.name, kFile), c.expected) << c.name;
}

// Whole names such as "Makefile" are matched with their case, while dot names ignore it:
// "MAKEFILE" is other, but ".GitIgnore" is code like ".gitignore". A dot name can also count as a
// bare extension, which makes ".zip" an archive.
TEST(Categories, FilesWithoutExtension) {
    struct Case {
        std::string_view name;
        FileCategory expected;
    };
    const Case cases[] = {
        {"Makefile", FileCategory::code},
        {"MAKEFILE", FileCategory::other},
        {"Containerfile", FileCategory::code},
        {"README", FileCategory::document},
        {"Readme", FileCategory::other},
        {"LICENCE", FileCategory::document},
        {".gitignore", FileCategory::code},
        {".GitIgnore", FileCategory::code},
        {".bash_profile", FileCategory::code},
        {".env", FileCategory::code},
        {".zip", FileCategory::archive},
        {".DS_Store", FileCategory::other},
        {".", FileCategory::other},
        {"..", FileCategory::other},
        {"", FileCategory::other},
        {"plainname", FileCategory::other},
        {"Makefile\xFF", FileCategory::other},
        {"\xFF\xFE", FileCategory::other},
        {"archive.\xFF", FileCategory::other},  // an extension that is not UTF-8 counts as none
    };
    for (const Case& c : cases) EXPECT_EQ(category_of(c.name, kFile), c.expected) << c.name;
}

// A directory without a known suffix is a folder, even where a file of that name would be an image
// or code, as with "pictures.jpg" and "Makefile". "Foo.framework" expects other, so its suffix is
// told apart from a plain folder name.
TEST(Categories, DirectoriesBySuffixOnly) {
    struct Case {
        std::string_view name;
        FileCategory expected;
    };
    const Case cases[] = {
        {"Photos.app", FileCategory::application}, {"Thing.APP", FileCategory::application},
        {"Report.pages", FileCategory::document},  {"Notes.rtfd", FileCategory::document},
        {"Game.xcodeproj", FileCategory::code},    {"Foo.framework", FileCategory::other},
        {"Projects", FileCategory::folder},        {"release-1.0", FileCategory::folder},
        {"pictures.jpg", FileCategory::folder},    {"Makefile", FileCategory::folder},
        {".config", FileCategory::folder},         {"\xFF", FileCategory::folder},
        {"x.\xFF", FileCategory::folder},
    };
    for (const Case& c : cases) EXPECT_EQ(category_of(c.name, kDir), c.expected) << c.name;
}

// A link gets the answers of a file: "Photos.app" is other here, not application.
TEST(Categories, LinksAndOtherItemsFollowTheirNames) {
    EXPECT_EQ(category_of("photo.png", EntryKind::symlink), FileCategory::image);
    EXPECT_EQ(category_of("Photos.app", EntryKind::symlink), FileCategory::other);
    EXPECT_EQ(category_of("Makefile", EntryKind::other), FileCategory::code);
}

TEST(Categories, CatalogueKeys) {
    EXPECT_EQ(category_key(FileCategory::folder), "folder");
    EXPECT_EQ(category_key(FileCategory::model_3d), "model_3d");
    EXPECT_EQ(category_key(FileCategory::certificate), "certificate");
    EXPECT_EQ(category_key(FileCategory::other), "other");
}

// The trailing "~" hides a name only with something before it, so "~" alone stays visible. Some
// listed names ignore case, such as "Thumbs.DB", and others need the exact spelling, such as
// "Temporary Items".
TEST(HiddenNames, Rules) {
    struct Case {
        std::string_view name;
        bool hidden;
    };
    const Case cases[] = {
        {".config", true},
        {".", true},
        {"..", true},
        {"~$report.docx", true},
        {"draft.txt~", true},
        {"~", false},
        {"~$", true},
        {"~x", false},
        {"Thumbs.DB", true},
        {"DESKTOP.INI", true},
        {"$RECYCLE.BIN", true},
        {"System Volume Information", true},
        {"$Windows.~BT", true},
        {"Temporary Items", true},
        {"temporary items", false},
        {"Network Trash Folder", true},
        {"Icon\r", true},
        {"Icon", false},
        {"icon\r", false},
        {"thumbs.db.bak", false},
        {"notes.txt", false},
        {"", false},
        {"\xFF~", true},           // the backup rule looks only at bytes
        {"thumbs.db\xFF", false},  // not UTF-8: none of the name lists apply
    };
    for (const Case& c : cases) EXPECT_EQ(is_hidden_name(c.name), c.hidden) << c.name;
}

TEST(HiddenNames, EntryHiddenByNameOrByTheHiddenFile) {
    FileEntry entry;
    entry.name = "plain";
    EXPECT_FALSE(is_hidden_entry(entry));
    entry.hidden = true;
    EXPECT_TRUE(is_hidden_entry(entry));
    // The flag goes back to false first, or the dot name below would pass on the flag alone.
    entry.hidden = false;
    entry.name = ".dot";
    EXPECT_TRUE(is_hidden_entry(entry));
}

// Each test runs in a process of its own, so these are the tables' first users.
TEST(Categories, FirstCallsFromManyThreadsAgree) {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // One counter per thread, all made before the first thread starts, so each thread writes its
    // own element and needs no lock.
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&wrong, t] {
            // Four lookups a round make 800 a thread; the threads race on the first ones, when the
            // tables may still be in the making.
            for (int i = 0; i < 200; ++i) {
                if (category_of("a.PNG", kFile) != FileCategory::image) ++wrong[t];
                if (category_of("b.app", kDir) != FileCategory::application) ++wrong[t];
                if (category_of(".npmrc", kFile) != FileCategory::code) ++wrong[t];
                if (!is_hidden_name("Thumbs.db")) ++wrong[t];
            }
        });
    // The counters are read after the joins, which make the threads' writes visible here.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
