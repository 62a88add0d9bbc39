/*
 * Checks how desktop files are found on disk and remembered: the entry cache, the XDG data
 * folders, the listing of a folder and the guess whether an application is installed. The cache
 * tests rewrite a file and then set its modification time by hand, which decides whether the
 * stored entry or the new text should come back. The listing tests hand over an open folder, and
 * one of them swaps the system call for a version that fails on demand. Cache and failure counter
 * are shared state, so tests compare or reset them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "env_block.h"
#include "fs/dir_fd.h"
#include "fs/system_calls.h"
#include "linux/desktop_entry.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using testing::EnvBlock;
using testing::FakeSystemTest;

constexpr auto kReadable = fs::perms::owner_read | fs::perms::owner_write;

// Names of equal length give files of equal size, which the cache test relies on with "One" and
// "Two".
std::string app_text(std::string_view name) {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=run\n";
}

timespec modification_time(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

// Sets access and modification time alike. A failed ASSERT here leaves just this helper, and the
// test that called it goes on.
void set_modification_time(const fs::path& path, timespec when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

using DesktopFiles = FakeSystemTest;

TEST_F(DesktopFiles, CacheAnswersFromStatusWhileTimeAndSizeStay) {
    const fs::path file = root / "viewer.desktop";
    write_file(file, app_text("One"), kReadable);
    const timespec first_time = modification_time(file);
    // This first load stores the record that the steps below are measured against.
    ASSERT_EQ(load_desktop_entry_cached(file)->name, "One");

    // Same size, old time restored: the stored entry comes back without reading.
    write_file(file, app_text("Two"), kReadable);
    set_modification_time(file, first_time);
    EXPECT_EQ(load_desktop_entry_cached(file)->name, "One");
    // Another spelling of the same path shares the record.
    EXPECT_EQ(load_desktop_entry_cached(root / "." / "" / "viewer.desktop")->name, "One");

    // Only the nanoseconds differ: read again.
    set_modification_time(file, {first_time.tv_sec, (first_time.tv_nsec + 1) % 1000000000});
    // The modulo wraps 999999999 to 0, because a nanosecond field of a full second is not valid.
    EXPECT_EQ(load_desktop_entry_cached(file)->name, "Two");
}

TEST_F(DesktopFiles, CacheRemembersRefusalsAndNeverMissingPaths) {
    const fs::path file = root / "tool.desktop";
    // "application" and "Application" have the same length, so correcting the file leaves its size
    // unchanged and the time alone can reveal the change.
    write_file(file, "[Desktop Entry]\nType=application\nName=T\nExec=run\n", kReadable);
    const timespec first_time = modification_time(file);
    EXPECT_EQ(load_desktop_entry_cached(file), std::nullopt);

    write_file(file, "[Desktop Entry]\nType=Application\nName=T\nExec=run\n", kReadable);
    set_modification_time(file, first_time);
    // The file is valid by now, but time and size match the stored refusal, so the refusal is
    // returned again.
    EXPECT_EQ(load_desktop_entry_cached(file), std::nullopt);

    set_modification_time(file, {first_time.tv_sec + 1, first_time.tv_nsec});
    EXPECT_TRUE(load_desktop_entry_cached(file));

    // The number is compared with itself and not with a constant, since other tests may have left
    // records in the cache.
    const std::size_t records = desktop_entry_cache_size_for_testing();
    EXPECT_EQ(load_desktop_entry_cached(root / "missing.desktop"), std::nullopt);
    EXPECT_EQ(desktop_entry_cache_size_for_testing(), records);

    // Not UTF-8: refused, like any unreadable file.
    const fs::path latin1 = root / "latin1.desktop";
    // 0xE9 is é in Latin-1. In UTF-8 it would start a three-byte sequence, and here a line break
    // follows.
    write_file(latin1, app_text("Caf\xE9"), kReadable);
    EXPECT_EQ(load_desktop_entry_cached(latin1), std::nullopt);

    clear_desktop_entry_cache_for_testing();
    EXPECT_EQ(desktop_entry_cache_size_for_testing(), 0u);
}

TEST(DesktopDirs, FollowTheXdgVariables) {
    struct Case {
        const char* what;
        EnvBlock env;
        fs::path data_home;
        std::vector<fs::path> data_dirs;
    };
    // Empty variables count as unset. A list that is set is kept as written: "/a::/b:/a" gives
    // "/a", an empty path, "/b" and "/a" again. Without HOME the data home is the relative
    // ".local/share", and bytes that aren't UTF-8 pass through.
    const Case cases[] = {
        {"nothing set", {}, ".local/share", {"/usr/local/share", "/usr/share"}},
        {"home only", {{"HOME", "/h"}}, "/h/.local/share", {"/usr/local/share", "/usr/share"}},
        {"empty values",
         {{"HOME", "/h"}, {"XDG_DATA_HOME", ""}, {"XDG_DATA_DIRS", ""}},
         "/h/.local/share",
         {"/usr/local/share", "/usr/share"}},
        {"set values", {{"XDG_DATA_HOME", "/d"}, {"XDG_DATA_DIRS", "/a::/b:/a"}}, "/d", {"/a", "", "/b", "/a"}},
        {"raw bytes", {{"XDG_DATA_HOME", "/d\xFF"}}, "/d\xFF", {"/usr/local/share", "/usr/share"}},
    };
    for (const Case& c : cases) {
        const XdgDataDirs dirs = xdg_data_dirs(c.env.view());
        EXPECT_EQ(dirs.data_home, c.data_home) << c.what;
        EXPECT_EQ(dirs.data_dirs, c.data_dirs) << c.what;
    }
    // The empty piece between the colons becomes the relative folder "applications", in its place
    // in the order.
    const EnvBlock env{{"XDG_DATA_HOME", "/d"}, {"XDG_DATA_DIRS", "/a::/b"}};
    EXPECT_EQ(application_dirs(env.view()),
              (std::vector<fs::path>{"/d/applications", "/a/applications", "applications", "/b/applications"}));
}

TEST_F(DesktopFiles, ListsNamesWithTheExactDesktopExtension) {
    const fs::path dir = root / "apps";
    // A folder and a link are made as well, because the listing goes by name and doesn't ask what
    // kind of entry it is.
    fs::create_directories(dir / "folder.desktop");
    // The ending is matched with case and has to be the last one. ".desktop" is left out since
    // nothing comes before the dot, while ".hidden.desktop" stays in.
    for (const char* name : {"a.desktop", ".hidden.desktop", "B.DESKTOP", ".desktop", "c.desktop~", "d.desktop.bak",
                             "plain", "x..desktop"}) {
        write_file(dir / name, "", kReadable);
    }
    fs::create_symlink("a.desktop", dir / "link.desktop");

    auto listing = quillon::fs::open_dir_at(AT_FDCWD, dir.c_str());
    ASSERT_TRUE(listing);
    DesktopFileListing found = desktop_files_in_dir(dir, listing->get());
    // A folder is read in no particular order, so the paths are sorted before they are compared.
    std::ranges::sort(found.paths);
    const std::vector<fs::path> expected = {dir / ".hidden.desktop", dir / "a.desktop", dir / "folder.desktop",
                                            dir / "link.desktop", dir / "x..desktop"};
    EXPECT_EQ(found.paths, expected);
    EXPECT_EQ(found.unreadable, 0u);
}

// Listing reads that fail the first `failing_reads` times they are asked for, then read.
int failing_reads = 0;
// Stands in for the system call through a plain function pointer, which can't carry state; hence
// the global counter. It reports failure as the real call does, with -1 and errno.
long flaky_getdents(int fd, void* buffer, std::size_t size) {
    if (failing_reads > 0) {
        --failing_reads;
        errno = EIO;
        return -1;
    }
    return ::syscall(SYS_getdents64, fd, buffer, size);
}

TEST_F(DesktopFiles, AListingReadThatFailsIsSkippedAndCounted) {
    const fs::path dir = root / "apps";
    fs::create_directories(dir);
    for (const char* name : {"a.desktop", "b.desktop", "notes.txt"}) write_file(dir / name, "", kReadable);
    const quillon::fs::ScopedSystemCall seam(&quillon::fs::SystemCalls::getdents64, &flaky_getdents);
    // Runs from no failure up to the last number that still leaves one try for success.
    for (const int failing : {0, 1, quillon::fs::kListingReadTries - 1}) {
        SCOPED_TRACE(failing);
        auto listing = quillon::fs::open_dir_at(AT_FDCWD, dir.c_str());
        ASSERT_TRUE(listing);
        failing_reads = failing;
        DesktopFileListing found = desktop_files_in_dir(dir, listing->get());
        std::ranges::sort(found.paths);
        // Failures on the way cost no names: the full list comes back, and the failures show just
        // in the count.
        EXPECT_EQ(found.paths, (std::vector<fs::path>{dir / "a.desktop", dir / "b.desktop"}));
        EXPECT_EQ(found.unreadable, static_cast<std::size_t>(failing));
    }
    // A folder that cannot be read at all gives up after the tries, with nothing listed.
    auto listing = quillon::fs::open_dir_at(AT_FDCWD, dir.c_str());
    ASSERT_TRUE(listing);
    // Large enough that the tries run out before the failures do.
    failing_reads = 1000;
    const DesktopFileListing none = desktop_files_in_dir(dir, listing->get());
    // The counter outlives this test, so the failures left over have to be cleared.
    failing_reads = 0;
    EXPECT_TRUE(none.paths.empty());
    EXPECT_EQ(none.unreadable, static_cast<std::size_t>(quillon::fs::kListingReadTries));
}

TEST_F(DesktopFiles, AppSeemsInstalledMatchesTheLeadingWordOfTheName) {
    // The files below are empty, as only names are compared.
    const fs::path apps = root / "apps";
    fs::create_directories(apps);
    fs::create_directories(home / ".local/share/applications");
    write_file(apps / "zoomer.desktop", "", kReadable);
    write_file(apps / "ab.desktop", "", kReadable);
    // The literal is split because a \x escape takes in all the hex digits that follow it, and the
    // "b" of "bertool" would be read as one.
    write_file(apps /
                   "\xC3\x9C"
                   "bertool",
               "", kReadable);  // a folder entry of any kind counts
    write_file(home / ".local/share/applications/paint.desktop", "", kReadable);
    write_file(apps / "com.acme.editor.desktop", "", kReadable);
    write_file(apps / "firefox.desktop", "", kReadable);
    write_file(apps / "vlc.desktop", "", kReadable);
    fs::create_directories(root / "no apps");

    const std::string apps_dir = apps.native();
    // The first folder doesn't exist and must be passed over, not end the search.
    const std::string_view fixed[] = {"/nonexistent/folder", apps_dir};
    const EnvBlock no_home{};
    const EnvBlock with_home{{"HOME", home.native()}};

    // The word is "zoomer", up to the hyphen, and the case is ignored. The next line shows that an
    // entry may go on after the word: "zoo" matches zoomer.desktop.
    EXPECT_TRUE(app_seems_installed("Zoomer-2.1", no_home.view(), fixed));
    EXPECT_TRUE(app_seems_installed("zoo", no_home.view(), fixed));
    // ab.desktop exists, but a word of two letters is too short to count; "zoo" with three is
    // enough.
    EXPECT_FALSE(app_seems_installed("ab-2", no_home.view(), fixed));
    // The match runs one way: the entry must start with the word, and "zoomer" doesn't start with
    // "zoomers".
    EXPECT_FALSE(app_seems_installed("Zoomers", no_home.view(), fixed));
    // The word is "über" in mixed case, so ignoring case has to work beyond ASCII to match the
    // entry that begins with "Über".
    EXPECT_TRUE(
        app_seems_installed("\xC3\xBC"
                            "BER Tool",
                            no_home.view(), fixed));
    EXPECT_FALSE(app_seems_installed("Paint", no_home.view(), fixed));
    // paint.desktop lies just in the user's folder, which is searched in addition to the fixed
    // ones once HOME is set.
    EXPECT_TRUE(app_seems_installed("Paint 3", with_home.view(), fixed));
    // Only the start of an entry's name counts.
    EXPECT_FALSE(app_seems_installed("editor", no_home.view(), fixed));
    // Installer stems: the word ends at the first character that is neither letter nor digit.
    EXPECT_TRUE(app_seems_installed("Firefox-Setup-120.0", no_home.view(), fixed));
    EXPECT_TRUE(app_seems_installed("vlc-3.0", no_home.view(), fixed));
    // Without a separator the whole name is one word, and no entry starts with "firefoxsetup".
    EXPECT_FALSE(app_seems_installed("FirefoxSetup", no_home.view(), fixed));

    const std::string empty_dir = (root / "no apps").native();
    // A folder that exists but holds nothing is no evidence of an installed application.
    const std::string_view only_empty[] = {empty_dir};
    EXPECT_FALSE(app_seems_installed("zoomer", no_home.view(), only_empty));
}

}  // namespace
}  // namespace quillon_linux
