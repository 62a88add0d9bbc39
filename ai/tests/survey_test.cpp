#include <sys/stat.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "ai/tasks/cluster.h"
#include "ai/tests/test_support.h"

namespace quillon::ai {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

}  // namespace

void PrintTo(const CleanupFind& find, std::ostream* out) {
    *out << "{" << find.path << " reason " << find.reason.index() << " size "
         << (find.size ? std::to_string(*find.size) : "-") << " entries "
         << (find.entries ? std::to_string(*find.entries) : "-") << (find.is_dir ? " dir" : " file");
    if (const auto* kept = std::get_if<cleanup::Duplicate>(&find.reason)) *out << " kept " << kept->kept;
    if (const auto* build = std::get_if<cleanup::Build>(&find.reason)) *out << " project " << build->project;
    *out << "}";
}

namespace {

constexpr WallTime kNow{2'000'000'000, 500};
constexpr std::int64_t kDay = 86'400;

void set_modified(const fs::path& path, std::int64_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<CleanupFind> survey(const fs::path& root, std::function<bool(const fs::path&)> leave_out = {}) {
    const std::atomic<bool> cancel{false};
    return survey_folder(root, leave_out, kNow, cancel);
}

CleanupFind file_find(fs::path path, CleanupReason reason, std::uint64_t size) {
    return CleanupFind{size, std::nullopt, std::move(path), std::move(reason), false};
}

CleanupFind folder_find(fs::path path, CleanupReason reason, std::uint64_t size, std::uint64_t entries) {
    return CleanupFind{size, entries, std::move(path), std::move(reason), true};
}

TEST(SurveyFolder, NodeModulesIsBuildOutputOnlyOnceThirtyDaysOld) {
    TempDir dir;
    write_file(dir / "package.json", "{}");
    write_file(dir / "node_modules/.cache/x", "12345");
    write_file(dir / "node_modules/lib/index.js", "1");
    set_modified(dir / "node_modules", kNow.seconds - 29 * kDay);
    EXPECT_EQ(survey(dir.path()),
              std::vector<CleanupFind>{folder_find(dir / "node_modules/.cache", cleanup::Cache{}, 5, 1)});

    set_modified(dir / "node_modules", kNow.seconds - 30 * kDay, kNow.nanoseconds);
    EXPECT_EQ(survey(dir.path()),
              std::vector<CleanupFind>{folder_find(dir / "node_modules", cleanup::Build{"package.json"}, 6, 4)});
    set_modified(dir / "node_modules", kNow.seconds - 30 * kDay, kNow.nanoseconds + 1);
    EXPECT_EQ(survey(dir.path()).size(), 1u);  // only the .cache inside
}

TEST(SurveyFolder, BuildOutputNeedsItsProjectFile) {
    TempDir rust;
    write_file(rust / "Cargo.toml", "");
    write_file(rust / "target/debug/app", "bin");
    write_file(rust / "build/out.o", "o");
    EXPECT_EQ(survey(rust.path()),
              (std::vector<CleanupFind>{folder_find(rust / "build", cleanup::Build{"Cargo.toml"}, 1, 1),
                                        folder_find(rust / "target", cleanup::Build{"Cargo.toml"}, 3, 2)}));
    TempDir web;
    write_file(web / "package.json", "");
    write_file(web / "pyproject.toml", "");
    write_file(web / "target/x", "x");
    write_file(web / "dist/x", "x");
    EXPECT_EQ(survey(web.path()),
              std::vector<CleanupFind>{folder_find(web / "dist", cleanup::Build{"package.json"}, 1, 1)});
}

TEST(SurveyFolder, CachesAreNamedOrTagged) {
    TempDir dir;
    write_file(dir / "tagged/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55");
    write_file(dir / "fake/CACHEDIR.TAG/inside", "");
    ASSERT_TRUE(fs::create_directories(dir / ".cache"));
    ASSERT_TRUE(fs::create_directories(dir / "Empty Folder"));
    write_file(dir / "holder/empty inside/.keep", "");
    ASSERT_TRUE(fs::create_directories(dir / "holder/nothing"));
    write_file(dir / "repo/.git/CACHEDIR.TAG", "");
    write_file(dir / ".git/CACHEDIR.TAG", "");
    fs::create_directory_symlink(dir / ".cache", dir / "link-to-cache");
    write_file(dir / "__PYCACHE__/x", "");

    EXPECT_EQ(survey(dir.path()), (std::vector<CleanupFind>{
                                      folder_find(dir / ".cache", cleanup::Cache{}, 0, 0),
                                      folder_find(dir / "repo/.git", cleanup::Cache{}, 0, 1),
                                      folder_find(dir / "tagged", cleanup::Cache{}, 43, 1),
                                      folder_find(dir / "Empty Folder", cleanup::Empty{}, 0, 0),
                                  }));
    EXPECT_EQ(
        survey(dir.path(), [&](const fs::path& path) { return path == dir / "repo/.git" || path == dir / ".cache"; })
            .size(),
        2u);
}

TEST(SurveyFolder, FileRulesByNameExtensionAndAge) {
    TempDir dir;
    for (const char* name : {"Report.TMP", "THUMBS.DB", ".tmp", "Thumbs.db", "desktop.ini", "~$letter.docx",
                             "film.crdownload", "a.Part", "notes.txt"})
        write_file(dir / name, "x");
    write_file(dir / "setup.exe", "installer-1");
    write_file(dir / "young.exe", "installer-2");
    write_file(dir / "future.msi", "installer-3");
    set_modified(dir / "setup.exe", kNow.seconds - 14 * kDay, 999'999'999);
    set_modified(dir / "young.exe", kNow.seconds - 14 * kDay + 1);
    set_modified(dir / "future.msi", kNow.seconds + 10);

    EXPECT_EQ(survey(dir.path()), (std::vector<CleanupFind>{
                                      file_find(dir / "Report.TMP", cleanup::Temp{}, 1),
                                      file_find(dir / "Thumbs.db", cleanup::Temp{}, 1),
                                      file_find(dir / "desktop.ini", cleanup::Temp{}, 1),
                                      file_find(dir / "~$letter.docx", cleanup::Temp{}, 1),
                                      file_find(dir / "a.Part", cleanup::Partial{}, 1),
                                      file_find(dir / "film.crdownload", cleanup::Partial{}, 1),
                                      file_find(dir / "setup.exe", cleanup::Installer{false}, 11),
                                      // THUMBS.DB, .tmp and notes.txt hold the same byte.
                                      file_find(dir / ".tmp", cleanup::Duplicate{"notes.txt"}, 1),
                                      file_find(dir / "THUMBS.DB", cleanup::Duplicate{"notes.txt"}, 1),
                                  }))
        << "set modification times decide which of the equal files stays";
}

TEST(SurveyFolder, AnInstallerKnowsWhetherItsApplicationLooksInstalled) {
    TempDir home;
    write_file(home / ".local/share/applications/zqxviewer.desktop", "[Desktop Entry]\n");
    write_file(home / "Downloads/ZqxViewer-2.1.AppImage", "x");
    set_modified(home / "Downloads/ZqxViewer-2.1.AppImage", kNow.seconds - 20 * kDay);
    const char* old_home = std::getenv("HOME");
    const std::string saved = old_home != nullptr ? old_home : "";
    ::setenv("HOME", home.path().c_str(), 1);
    const auto finds = survey(home / "Downloads");
    if (old_home != nullptr)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(finds, std::vector<CleanupFind>{
                         file_find(home / "Downloads/ZqxViewer-2.1.AppImage", cleanup::Installer{true}, 1)});
}

TEST(SurveyFolder, DuplicatesKeepTheOriginalNameThenTheNewest) {
    TempDir dir;
    write_file(dir / "a.txt", "0123456789");
    write_file(dir / "a copy.txt", "0123456789");
    set_modified(dir / "a.txt", 1000);
    set_modified(dir / "a copy.txt", 2000);
    write_file(dir / "x.bin", "abcdefghij!");
    write_file(dir / "y.bin", "abcdefghij!");
    write_file(dir / "z (2).bin", "abcdefghij!");
    set_modified(dir / "x.bin", 1000);
    set_modified(dir / "y.bin", 2000);
    set_modified(dir / "z (2).bin", 3000);
    write_file(dir / "empty1", "");
    write_file(dir / "empty2", "");

    std::string big(1'000'000, 'q');
    write_file(dir / "big1", big);
    big[500'000] = 'r';
    write_file(dir / "big2", big);

    EXPECT_EQ(survey(dir.path()), (std::vector<CleanupFind>{
                                      file_find(dir / "a copy.txt", cleanup::Duplicate{"a.txt"}, 10),
                                      file_find(dir / "x.bin", cleanup::Duplicate{"y.bin"}, 11),
                                      file_find(dir / "z (2).bin", cleanup::Duplicate{"y.bin"}, 11),
                                  }));
}

TEST(SurveyFolder, ACancelDuringTheTopLevelPassGivesNothing) {
    TempDir dir;
    write_file(dir / "a.tmp", "x");
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(survey_folder(dir.path(), {}, kNow, cancel).empty());
    EXPECT_TRUE(survey(dir / "missing").empty());
}

TEST(LooksLikeCopyName, ReadsCopyMarks) {
    for (const char* name : {"a copy.txt", "a-Copy.txt", "x_copy", "Report (1).pdf", "Copy of notes.md", "(12)"})
        EXPECT_TRUE(looks_like_copy_name(name)) << name;
    for (const char* name : {"report ().pdf", "report (x1).pdf", "copyright.txt", "a.txt", ".copy", "report (1)x"})
        EXPECT_FALSE(looks_like_copy_name(name)) << name;
}

TEST(WalkFolderTree, CountsAndSizesWithinTheLimit) {
    TempDir dir;
    write_file(dir / "a/b/c.txt", "123");
    write_file(dir / "a/d.txt", "4567");
    fs::create_symlink("/etc", dir / "a/link");
    const auto link_size = fs::symlink_status(dir / "a/link").type() == fs::file_type::symlink ? 4u : 0u;
    EXPECT_EQ(walk_folder_tree(dir.path(), 100, {}), (WalkTotal{true, 7 + link_size, 5}));
    EXPECT_EQ(walk_folder_tree(dir.path(), 3, {}).complete, false);
    EXPECT_EQ(walk_folder_tree(dir.path(), 3, {}).entries, 4u);
    EXPECT_EQ(walk_folder_tree(dir / "missing", 100, {}), (WalkTotal{true, 0, 0}));

    for (int i = 0; i < 600; ++i) write_file(dir / "many" / std::to_string(i), "");
    int asked = 0;
    const auto total = walk_folder_tree(dir.path(), 100'000, [&asked] { return ++asked == 2; });
    EXPECT_FALSE(total.complete);
    EXPECT_EQ(total.entries, 512u);
}

}  // namespace
}  // namespace quillon::ai
