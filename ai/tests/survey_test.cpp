/*
 * Runs the cleanup survey on real temporary folders and compares what it finds, entry by entry and
 * in order. survey_folder sorts junk into reasons such as cache, build output or duplicate, and
 * walk_folder_tree counts and sizes a tree within a limit. cleanup_scan builds on such results: it
 * adds privacy rules, a listing of the remaining items and a total for the folder. Age tests set
 * file times against a fixed moment, so they do not depend on the clock.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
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

// GoogleTest finds PrintTo through the namespace of its argument, so it stands in quillon::ai
// beside CleanupFind and not in the unnamed namespace. A missing size or entry count prints as
// "-", which keeps it apart from 0.
void PrintTo(const CleanupFind& find, std::ostream* out) {
    *out << "{" << find.path << " reason " << find.reason.index() << " size "
         << (find.size ? std::to_string(*find.size) : "-") << " entries "
         << (find.entries ? std::to_string(*find.entries) : "-") << (find.is_dir ? " dir" : " file");
    if (const auto* kept = std::get_if<cleanup::Duplicate>(&find.reason)) *out << " kept " << kept->kept;
    if (const auto* build = std::get_if<cleanup::Build>(&find.reason)) *out << " project " << build->project;
    *out << "}";
}

namespace {

// The 500 nanoseconds allow a test to place a time just before or just after an age limit. Files
// that a test writes carry the real clock's time, which has no relation to this value, so a test
// about age has to set the times itself.
constexpr WallTime kNow{2'000'000'000, 500};
constexpr std::int64_t kDay = 86'400;

// Call this after the folder is filled, because adding an entry gives the folder a new
// modification time. A link is stamped itself, not its target. A failed ASSERT leaves only this
// helper; the calling test goes on but is marked as failed.
void set_modified(const fs::path& path, std::int64_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Runs the survey at kNow with a cancel check that never fires. An empty leave_out skips nothing.
std::vector<CleanupFind> survey(const fs::path& root, std::function<bool(const fs::path&)> leave_out = {}) {
    return survey_folder(root, leave_out, kNow, [] { return false; });
}

// The entry count stays unset for a file; 0 would mean an empty folder.
CleanupFind file_find(fs::path path, CleanupReason reason, std::uint64_t size) {
    return CleanupFind{size, std::nullopt, std::move(path), std::move(reason), false};
}

// entries counts everything below the folder at any depth, but not the folder itself.
CleanupFind folder_find(fs::path path, CleanupReason reason, std::uint64_t size, std::uint64_t entries) {
    return CleanupFind{size, entries, std::move(path), std::move(reason), true};
}

TEST(SurveyFolder, NodeModulesIsBuildOutputOnlyOnceThirtyDaysOld) {
    TempDir dir;
    write_file(dir / "package.json", "{}");
    write_file(dir / "node_modules/.cache/x", "12345");
    write_file(dir / "node_modules/lib/index.js", "1");
    // At 29 days node_modules is too young to be reported as a whole, so the survey looks inside
    // and finds the cache there.
    set_modified(dir / "node_modules", kNow.seconds - 29 * kDay);
    EXPECT_EQ(survey(dir.path()),
              std::vector<CleanupFind>{folder_find(dir / "node_modules/.cache", cleanup::Cache{}, 5, 1)});

    // Exactly 30 days old is old enough. The 6 bytes are 5 + 1, and the 4 entries are .cache, x,
    // lib and index.js. The .cache is no longer listed separately, since the folder around it is
    // already a find.
    set_modified(dir / "node_modules", kNow.seconds - 30 * kDay, kNow.nanoseconds);
    EXPECT_EQ(survey(dir.path()),
              std::vector<CleanupFind>{folder_find(dir / "node_modules", cleanup::Build{"package.json"}, 6, 4)});
    // One nanosecond younger is below the limit again.
    set_modified(dir / "node_modules", kNow.seconds - 30 * kDay, kNow.nanoseconds + 1);
    EXPECT_EQ(survey(dir.path()).size(), 1u);  // only the .cache inside

    // Without a package.json beside it, even an old node_modules is left alone.
    TempDir loose;
    write_file(loose / "node_modules/lib/index.js", "1");
    set_modified(loose / "node_modules", kNow.seconds - 31 * kDay);
    EXPECT_EQ(survey(loose.path()), std::vector<CleanupFind>{});
}

// The project file must lie beside the folder and fit its name: Cargo.toml vouches for target and
// build, package.json for dist but not for target. The find names the file that vouched for it.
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
    TempDir python;
    write_file(python / "pyproject.toml", "");
    write_file(python / "build/lib/x.py", "x");
    // Writing a file inside Cargo.toml makes Cargo.toml a folder, which does not count as a
    // project file, so target stays unreported.
    write_file(python / "Cargo.toml/notes", "not a project file");
    write_file(python / "target/x", "x");
    EXPECT_EQ(survey(python.path()),
              std::vector<CleanupFind>{folder_find(python / "build", cleanup::Build{"pyproject.toml"}, 1, 2)});
}

// A tag counts when it is a file, even an empty one as in repo/.git, but not when it is a folder
// as in fake. The .git directly in the scanned folder is passed over, a link to a cache is not
// followed, and __PYCACHE__ in capitals does not match. An empty folder is reported at the top
// level only, so holder/nothing is missing from the result.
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
    // Leaving out two of the four finds must remove those two and nothing else.
    EXPECT_EQ(
        survey(dir.path(), [&](const fs::path& path) { return path == dir / "repo/.git" || path == dir / ".cache"; })
            .size(),
        2u);
}

// Extensions match in either case, as Report.TMP and a.Part show, but Thumbs.db must be spelled
// exactly. The name ".tmp" is all stem and has no extension. "~$" is a temporary name even with
// nothing after it, while "~" is not.
TEST(SurveyFolder, FileRulesByNameExtensionAndAge) {
    TempDir dir;
    // All of these hold the same byte, yet only the three without another reason are compared as
    // duplicates.
    for (const char* name : {"Report.TMP", "THUMBS.DB", ".tmp", "Thumbs.db", "desktop.ini", "~$letter.docx", "~$",
                             "film.crdownload", "a.Part", "notes.txt", ".DS_Store", "mac/.DS_Store"})
        write_file(dir / name, "x");
    write_file(dir / "~", "a tilde alone");
    // Each installer has its own text, so none of them can turn up as a duplicate of another.
    write_file(dir / "setup.exe", "installer-1");
    write_file(dir / "young.exe", "installer-2");
    write_file(dir / "future.msi", "installer-3");
    write_file(dir / "Setup.EXE", "installer-4");
    // Installer age counts in whole seconds: 14 days before kNow is enough, although the
    // nanoseconds here are later than those of kNow. One second later, as for young.exe, is too
    // young, and a time in the future never counts as old.
    set_modified(dir / "setup.exe", kNow.seconds - 14 * kDay, 999'999'999);
    set_modified(dir / "young.exe", kNow.seconds - 14 * kDay + 1);
    set_modified(dir / "future.msi", kNow.seconds + 10);
    set_modified(dir / "Setup.EXE", kNow.seconds - 15 * kDay);
    set_modified(dir / "notes.txt", 1000);
    set_modified(dir / "THUMBS.DB", 2000);
    set_modified(dir / ".tmp", 2000);

    // Finds are ordered by reason first and by path within a reason. Paths compare by byte, which
    // puts Setup.EXE before setup.exe.
    EXPECT_EQ(survey(dir.path()), (std::vector<CleanupFind>{
                                      file_find(dir / ".DS_Store", cleanup::Temp{}, 1),
                                      file_find(dir / "Report.TMP", cleanup::Temp{}, 1),
                                      file_find(dir / "Thumbs.db", cleanup::Temp{}, 1),
                                      file_find(dir / "desktop.ini", cleanup::Temp{}, 1),
                                      file_find(dir / "~$", cleanup::Temp{}, 1),
                                      file_find(dir / "~$letter.docx", cleanup::Temp{}, 1),
                                      file_find(dir / "a.Part", cleanup::Partial{}, 1),
                                      file_find(dir / "film.crdownload", cleanup::Partial{}, 1),
                                      file_find(dir / "Setup.EXE", cleanup::Installer{false}, 11),
                                      file_find(dir / "setup.exe", cleanup::Installer{false}, 11),
                                      // THUMBS.DB, .tmp and notes.txt hold the same byte: of the
                                      // two newest, the first by path stays. The folder holding
                                      // only a .DS_Store is not empty.
                                      file_find(dir / "THUMBS.DB", cleanup::Duplicate{".tmp"}, 1),
                                      file_find(dir / "notes.txt", cleanup::Duplicate{".tmp"}, 1),
                                  }));
}

// The file name without its version, "ZqxViewer", is matched to zqxviewer.desktop regardless of
// case. The desktop file is looked up below HOME, so HOME has to point at the temporary folder
// while the survey runs.
TEST(SurveyFolder, AnInstallerKnowsWhetherItsApplicationLooksInstalled) {
    TempDir home;
    write_file(home / ".local/share/applications/zqxviewer.desktop", "[Desktop Entry]\n");
    write_file(home / "Downloads/ZqxViewer-2.1.AppImage", "x");
    // 20 days is past the 14-day limit; a younger file would not be reported at all.
    set_modified(home / "Downloads/ZqxViewer-2.1.AppImage", kNow.seconds - 20 * kDay);
    const char* old_home = std::getenv("HOME");
    // The value is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved = old_home != nullptr ? old_home : "";
    ::setenv("HOME", home.path().c_str(), 1);
    const auto finds = survey(home / "Downloads");
    // HOME is put back before the result is checked, and unset again if it was unset before, since
    // an empty value is not the same as none.
    if (old_home != nullptr)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_EQ(finds, std::vector<CleanupFind>{
                         file_find(home / "Downloads/ZqxViewer-2.1.AppImage", cleanup::Installer{true}, 1)});
}

// A name without a copy mark beats a newer time: a.txt stays although "a copy.txt" is newer. Among
// names without a mark the newest stays, so y.bin is kept over x.bin, and "z (2).bin" goes
// although it is the newest of the three. a.pdf and b.pdf tie on both counts, and the first by
// path stays.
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
    // Empty files have equal contents too but are not reported as duplicates.
    write_file(dir / "empty1", "");
    write_file(dir / "empty2", "");
    for (const char* name : {"a.pdf", "a (1).pdf", "b.pdf"}) write_file(dir / name, "%PDF-same");
    set_modified(dir / "a.pdf", kNow.seconds - 365 * kDay);
    set_modified(dir / "a (1).pdf", kNow.seconds - 730 * kDay);
    set_modified(dir / "b.pdf", kNow.seconds - 365 * kDay);

    // The two files have the same size and differ in one byte in the middle, so a comparison of
    // sizes, beginnings or ends alone would wrongly call them equal.
    std::string big(1'000'000, 'q');
    write_file(dir / "big1", big);
    big[500'000] = 'r';
    write_file(dir / "big2", big);

    EXPECT_EQ(survey(dir.path()), (std::vector<CleanupFind>{
                                      file_find(dir / "a (1).pdf", cleanup::Duplicate{"a.pdf"}, 9),
                                      file_find(dir / "a copy.txt", cleanup::Duplicate{"a.txt"}, 10),
                                      file_find(dir / "b.pdf", cleanup::Duplicate{"a.pdf"}, 9),
                                      file_find(dir / "x.bin", cleanup::Duplicate{"y.bin"}, 11),
                                      file_find(dir / "z (2).bin", cleanup::Duplicate{"y.bin"}, 11),
                                  }));
}

// Without the cancel, a.tmp would be a find. A folder that does not exist also gives an empty
// result, not an exception.
TEST(SurveyFolder, ACancelDuringTheTopLevelPassGivesNothing) {
    TempDir dir;
    write_file(dir / "a.tmp", "x");
    EXPECT_TRUE(survey_folder(dir.path(), {}, kNow, [] { return true; }).empty());
    EXPECT_TRUE(survey(dir / "missing").empty());
}

TEST(LooksLikeCopyName, ReadsCopyMarks) {
    for (const char* name : {"a copy.txt", "a-Copy.txt", "x_copy", "Report (1).pdf", "Copy of notes.md", "(12)"})
        EXPECT_TRUE(looks_like_copy_name(name)) << name;
    for (const char* name : {"report ().pdf", "report (x1).pdf", "copyright.txt", "a.txt", ".copy", "report (1)x"})
        EXPECT_FALSE(looks_like_copy_name(name)) << name;
}

// The five entries are a, b, c.txt, d.txt and link; the starting folder is not counted. The link
// adds its own size, the 4 bytes of "/etc", and is not followed.
TEST(WalkFolderTree, CountsAndSizesWithinTheLimit) {
    TempDir dir;
    write_file(dir / "a/b/c.txt", "123");
    write_file(dir / "a/d.txt", "4567");
    fs::create_symlink("/etc", dir / "a/link");
    const auto link_size = fs::symlink_status(dir / "a/link").type() == fs::file_type::symlink ? 4u : 0u;
    EXPECT_EQ(walk_folder_tree(dir.path(), 100, {}), (WalkTotal{true, 7 + link_size, 5}));
    EXPECT_EQ(walk_folder_tree(dir.path(), 3, {}).complete, false);
    // The walk stops at the first entry past the limit, so a limit of 3 gives a count of 4.
    EXPECT_EQ(walk_folder_tree(dir.path(), 3, {}).entries, 4u);
    // A missing folder counts as a complete walk over nothing.
    EXPECT_EQ(walk_folder_tree(dir / "missing", 100, {}), (WalkTotal{true, 0, 0}));

    for (int i = 0; i < 600; ++i) write_file(dir / "many" / std::to_string(i), "");
    int asked = 0;
    // The stop check is asked once per 256 entries. It says yes the second time, so the walk ends
    // at 512 of the more than 600 entries.
    const auto total = walk_folder_tree(dir.path(), 100'000, [&asked] { return ++asked == 2; });
    EXPECT_FALSE(total.complete);
    EXPECT_EQ(total.entries, 512u);
}

using lumenforge::providers::FolderAccess;
using lumenforge::providers::FolderRule;

// A request for `folder` with HOME's secret folders looked for in `home`.
CleanupScanRequest scan_request(const fs::path& folder, const fs::path& home) {
    CleanupScanRequest request;
    request.folder = folder;
    request.policy.home = home;
    return request;
}

// Sorted, so that the tests using it do not depend on the order of the listing.
std::vector<std::string> listed_names(const CleanupScan& scan) {
    std::vector<std::string> names;
    for (const ReviewItem& item : scan.listing) names.push_back(item.name);
    std::sort(names.begin(), names.end());
    return names;
}

// The pointer leads into scan.listing and is valid only as long as the scan is. It is null when no
// item has the name, so callers check it before use.
const ReviewItem* listed(const CleanupScan& scan, std::string_view name) {
    for (const ReviewItem& item : scan.listing)
        if (item.name == name) return &item;
    return nullptr;
}

// An item at the top level drops out of the listing when it is a find, when it is the original a
// duplicate is compared with, or when it is hidden. app stays, because only the target folder
// inside it was found.
TEST(CleanupScan, TheListingLeavesOutWhatTheSheetShows) {
    TempDir dir;
    write_file(dir / "tagged/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55");
    write_file(dir / "x.tmp", "scratch");
    for (const char* name : {"a.pdf", "a (1).pdf", "b.pdf"}) write_file(dir / name, "%PDF-same");
    set_modified(dir / "a.pdf", kNow.seconds - 365 * kDay);
    set_modified(dir / "a (1).pdf", kNow.seconds - 730 * kDay);
    set_modified(dir / "b.pdf", kNow.seconds - 365 * kDay);
    write_file(dir / "app/Cargo.toml", "[package]");
    write_file(dir / "app/target/debug/app", "binary");
    // The same project one level further down is too deep for the survey: its target is not among
    // the finds.
    write_file(dir / "Projects/app/Cargo.toml", "[package]");
    write_file(dir / "Projects/app/target/debug/app", "binary");
    write_file(dir / "notes.txt", "some notes");
    write_file(dir / ".hidden", "not for the model");
    // The byte E9 alone is not valid UTF-8. The listing shows U+FFFD in its place, while the
    // item's path keeps the real bytes.
    const fs::path odd = dir / "caf\xE9.txt";
    write_file(odd, "latin-1 name");
    set_modified(odd, 1'234'567'890);

    const CleanupScan scan = cleanup_scan(scan_request(dir.path(), dir.path()));

    EXPECT_EQ(scan.finds, (std::vector<CleanupFind>{
                              folder_find(dir / "tagged", cleanup::Cache{}, 43, 1),
                              folder_find(dir / "app/target", cleanup::Build{"Cargo.toml"}, 6, 2),
                              file_find(dir / "x.tmp", cleanup::Temp{}, 7),
                              file_find(dir / "a (1).pdf", cleanup::Duplicate{"a.pdf"}, 9),
                              file_find(dir / "b.pdf", cleanup::Duplicate{"a.pdf"}, 9),
                          }));
    // Holds top-level names only, so app/target adds nothing. a.pdf is here although it is no
    // find, being the file that stays.
    EXPECT_EQ(scan.shown_names, (std::set<std::string>{"a (1).pdf", "a.pdf", "b.pdf", "tagged", "x.tmp"}));
    EXPECT_EQ(listed_names(scan), (std::vector<std::string>{"Projects", "app", "caf\uFFFD.txt", "notes.txt"}));

    const ReviewItem* latin = listed(scan, "caf\uFFFD.txt");
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(*latin, (ReviewItem{12, std::nullopt, "caf\uFFFD.txt", 1'234'567'890, false, odd}));
    const ReviewItem* app = listed(scan, "app");
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->is_folder);
    // 9 bytes of Cargo.toml and 6 of the binary. The found target folder still counts towards the
    // size of app.
    EXPECT_EQ(app->size, 15u);
    EXPECT_EQ(app->items_inside, 4u);

    // Every entry at every depth, hidden ones too.
    EXPECT_EQ(scan.folder_items, 20u);
    // The term 2 * (9 + 6) is the project present twice; the sum is 146 bytes.
    EXPECT_EQ(scan.folder_size, 43u + 7 + 3 * 9 + 2 * (9 + 6) + 10 + 17 + 12);
}

// .ssh and .git are both empty and would otherwise be finds. Drafts is empty too and, being only
// restricted to local models, is reported, which in turn keeps it out of the listing.
TEST(CleanupScan, PrivateAndOwnFoldersAreNeitherFoundNorListed) {
    TempDir home;
    ASSERT_TRUE(fs::create_directories(home / ".ssh"));
    ASSERT_TRUE(fs::create_directories(home / ".git"));
    ASSERT_TRUE(fs::create_directories(home / "Private"));
    ASSERT_TRUE(fs::create_directories(home / "Drafts"));
    // The tag would make this a cache; lying in one of the program's own folders keeps it out of
    // the finds.
    write_file(home / "Quillon/cache/CACHEDIR.TAG", "");
    ASSERT_TRUE(fs::create_directories(home / "Quillon/logs"));
    write_file(home / "Notes/todo.txt", "milk");
    write_file(home / "plain.txt", "plain");
    // The name ends in .tmp, but a link is not judged as a temporary file, so it appears in the
    // listing instead.
    fs::create_symlink("plain.txt", home / "shortcut.tmp");
    fs::create_directory_symlink("Notes", home / "notes-link");

    CleanupScanRequest request = scan_request(home.path(), home.path());
    request.own_folders = {home / "Quillon"};
    request.policy.folder_rules = {FolderRule{home / "Private", FolderAccess::Never},
                                   FolderRule{home / "Notes", FolderAccess::LocalOnly},
                                   FolderRule{home / "Drafts", FolderAccess::LocalOnly}};

    const CleanupScan local = cleanup_scan(request);
    // The local-only folder is shown to the user whoever the model is.
    const std::vector<CleanupFind> finds{folder_find(home / "Drafts", cleanup::Empty{}, 0, 0)};
    EXPECT_EQ(local.finds, finds);
    EXPECT_EQ(listed_names(local), (std::vector<std::string>{"Notes", "notes-link", "plain.txt", "shortcut.tmp"}));
    const ReviewItem* link = listed(local, "shortcut.tmp");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->is_folder);
    EXPECT_EQ(link->size, 9u);  // the link's own size: "plain.txt"
    EXPECT_EQ(link->items_inside, std::nullopt);
    const ReviewItem* folder_link = listed(local, "notes-link");
    ASSERT_NE(folder_link, nullptr);
    // A link to a folder is listed as an ordinary item, so nothing behind it is measured.
    EXPECT_FALSE(folder_link->is_folder);

    // Only the listing depends on this flag. notes-link is judged by where it leads, so it
    // disappears together with Notes.
    request.remote = true;
    const CleanupScan remote = cleanup_scan(request);
    EXPECT_EQ(remote.finds, finds);
    // Neither the local-only folder nor a link into it reaches a remote model.
    EXPECT_EQ(listed_names(remote), (std::vector<std::string>{"plain.txt", "shortcut.tmp"}));
}

TEST(CleanupScan, FoldersAreMeasuredWithinTheBudgetAndTheFolderWithinItsLimit) {
    // 67 folders of 3,000 entries: 201,000 below the scanned folder, past the limit. Hard
    // links to one file per folder keep the fixture quick.
    constexpr std::size_t kFolders = 67;
    TempDir dir;
    // The link sources lie outside the scanned folder, so they are not counted. Each folder has a
    // source of its own because file systems limit how many links one file may have.
    TempDir sources;
    for (std::size_t f = 0; f < kFolders; ++f) {
        const fs::path folder = dir / ("f" + std::to_string(f));
        ASSERT_TRUE(fs::create_directory(folder));
        const fs::path source = sources / std::to_string(f);
        write_file(source, "x");
        for (int i = 0; i < 3'000; ++i)
            ASSERT_EQ(::link(source.c_str(), (folder / std::to_string(i)).c_str()), 0) << folder << " " << i;
    }

    const CleanupScan scan = cleanup_scan(scan_request(dir.path(), dir.path()));
    EXPECT_TRUE(scan.finds.empty());
    // The folders themselves count too, 201,067 entries in all, and the walk stops one past its
    // limit of 200,000. A walk that was cut short gives a count but no size.
    EXPECT_EQ(scan.folder_items, 200'001u);
    EXPECT_EQ(scan.folder_size, std::nullopt);
    // An ASSERT, because the checks below index into the listing.
    ASSERT_EQ(scan.listing.size(), kFolders);
    // In listing order: 13 folders take 39,000 of the 40,000, the 14th stops at what is left.
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(scan.listing[i].items_inside, 3'000u) << i;
        EXPECT_EQ(scan.listing[i].size, 3'000u) << i;
    }
    // 40,000 - 39,000 leaves 1,000, and the walk again stops one entry past what it was given.
    EXPECT_EQ(scan.listing[13].items_inside, 1'001u);
    EXPECT_EQ(scan.listing[13].size, std::nullopt);
    // With the budget spent the remaining folders are still listed, but count and size stay unset,
    // which is not the same as 0.
    for (std::size_t i = 14; i < scan.listing.size(); ++i) {
        EXPECT_TRUE(scan.listing[i].is_folder) << i;
        EXPECT_EQ(scan.listing[i].items_inside, std::nullopt) << i;
        EXPECT_EQ(scan.listing[i].size, std::nullopt) << i;
    }
}

TEST(CleanupScan, ARaisedStopEndsTheScanEarly) {
    TempDir dir;
    write_file(dir / "x.tmp", "scratch");
    write_file(dir / "notes.txt", "notes");
    // 300 files carry the walk past 256 entries, where it first asks whether to stop.
    for (int i = 0; i < 300; ++i) write_file(dir / "many" / std::to_string(i), "");

    CleanupScanRequest request = scan_request(dir.path(), dir.path());
    const auto signal = lumenforge::providers::StopSignal::create();
    request.cancel = signal;
    // The signal is attached but not yet raised, so this run is complete and shows what the
    // stopped one loses. The 12 bytes are 7 + 5, as the files in many are empty.
    const CleanupScan running = cleanup_scan(request);
    EXPECT_EQ(running.finds.size(), 1u);
    EXPECT_EQ(running.listing.size(), 2u);
    EXPECT_EQ(running.folder_size, 12u);

    // The request is not rebuilt: raising the signal it already holds is enough to stop the next
    // scan.
    signal->raise();
    const CleanupScan stopped = cleanup_scan(request);
    EXPECT_TRUE(stopped.finds.empty());
    EXPECT_TRUE(stopped.listing.empty());
    EXPECT_EQ(stopped.folder_size, std::nullopt);
    // The count reached at the first stop check is still reported, without a size because the walk
    // is incomplete.
    EXPECT_EQ(stopped.folder_items, 256u);
}

}  // namespace
}  // namespace quillon::ai
