// The info card's readers on real temporary trees: one item's facts through the status
// call seam, a folder's contents within the time budget through the clock seam, and the
// permission letters.
#include "app/browse/info_facts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "fs/tests/support/fs_test_support.h"
#include "test_support.h"

namespace quillon::app::browse {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_file;

// Just the low nine bits become letters. A mode of 0100644 carries the regular file type in its
// upper bits; what is left is 0644, which reads as rw-, r-- and r--. The type, set-user-id and
// sticky bits therefore leave the text at nine characters.
TEST(PermissionText, LettersForEachRightAndNoMarks) {
    const struct {
        std::uint32_t mode;
        const char* text;
    } cases[] = {
        {0100644, "rw-r--r--"}, {040755, "rwxr-xr-x"},  {0, "---------"},    {0777, "rwxrwxrwx"},
        {04755, "rwxr-xr-x"},  // set-user-id shows no mark
        {01777, "rwxrwxrwx"},   {0120777, "rwxrwxrwx"}, {0400, "r--------"}, {0001, "--------x"},
    };
    for (const auto& c : cases) EXPECT_EQ(permission_text(c.mode), c.text) << std::oct << c.mode;
}

TEST(FileTimes, AnOwnerWithoutANameShowsItsNumber) {
    TempDir dir;
    write_file(dir / "a", "a");
    // Ids no account database on a test machine names.
    const fs::StatCalls unnamed{[](const char* path, int flags, unsigned int mask, struct statx* out) {
                                    const int result = ::statx(AT_FDCWD, path, flags, mask, out);
                                    // The real call has filled the reply by now, so the two ids
                                    // are the sole change. Both numbers fit an unsigned 32-bit id
                                    // but lie above the signed range, so a reader that went
                                    // through a signed int would print them as negative.
                                    out->stx_uid = 3'999'999'001u;
                                    out->stx_gid = 3'999'999'002u;
                                    return result;
                                },
                                [](const char*, struct stat*) { return -1; }};
    const InfoFacts facts = file_times(dir / "a", unnamed);
    EXPECT_EQ(facts.owner, "3999999001");
    EXPECT_EQ(facts.group, "3999999002");
    EXPECT_EQ(user_name_of(0), "root");
    EXPECT_EQ(group_name_of(0), "root");

    InfoFacts shown;
    // Without an owner there is no line at all, rather than a template with an empty place in it.
    EXPECT_EQ(owner_line(shown, "{user}, group {group}"), std::nullopt);
    // An owner whose name looks like a placeholder shows whether the template is filled in one
    // pass. Replacing {user} first and then searching the whole result for {group} would put
    // "staff" in the user's place as well.
    shown.owner = "{group}";
    EXPECT_EQ(owner_line(shown, "{user}, group {group}"), "{group}") << "no group read: the user alone";
    shown.group = "staff";
    EXPECT_EQ(owner_line(shown, "{user}, group {group}"), "{group}, group staff") << "a name is never filled again";
}

TEST(FileTimes, AFileAndAFolderByTheirModes) {
    TempDir dir;
    write_file(dir / "notes.txt", std::string(1536, 'n'));
    // The mode is set outright because the one given at creation depends on the umask of the
    // process running the tests.
    ASSERT_EQ(::chmod((dir / "notes.txt").c_str(), 0644), 0);
    stdfs::create_directory(dir / "folder");
    ASSERT_EQ(::chmod((dir / "folder").c_str(), 0755), 0);

    const InfoFacts file = file_times(dir / "notes.txt");
    EXPECT_EQ(file.size, 1536u);
    EXPECT_EQ(file.permissions, "rw-r--r--");
    // The test process created the file, so its own user id leads to the expected name.
    EXPECT_EQ(file.owner, ::getpwuid(::getuid())->pw_name) << "the owner's name, not its number";
    EXPECT_EQ(file.group, ::getgrgid(::getgid())->gr_name);
    EXPECT_FALSE(file.is_dir);
    EXPECT_FALSE(file.link_target);
    EXPECT_FALSE(file.came_from);
    EXPECT_TRUE(file.modified);
    EXPECT_TRUE(file.opened);

    const InfoFacts folder = file_times(dir / "folder");
    EXPECT_TRUE(folder.is_dir);
    EXPECT_FALSE(folder.size) << "a folder has no size of its own";
    EXPECT_EQ(folder.permissions, "rwxr-xr-x");
}

TEST(FileTimes, ALinkToAFolderIsTheLinkItself) {
    TempDir dir;
    stdfs::create_directory(dir / "target");
    // The detour through ".." makes the stored text differ from any resolved form. It is 16
    // characters long, and a link's size is the length of its text, so the size check below
    // expects 16.
    const std::string stored = "target/../target";
    stdfs::create_directory_symlink(stored, dir / "link");

    const InfoFacts link = file_times(dir / "link");
    EXPECT_FALSE(link.is_dir);
    EXPECT_EQ(link.size, stored.size()) << "the link's own length";
    ASSERT_TRUE(link.link_target);
    EXPECT_EQ(link.link_target->native(), stored) << "the stored text, not resolved";
    // Linux reports mode 0777 for a symbolic link whatever its target allows, so these letters
    // also show that the target's mode was not read.
    EXPECT_EQ(link.permissions, "rwxrwxrwx");
}

TEST(FileTimes, AMissingPathHasNoFacts) {
    TempDir dir;
    const InfoFacts none = file_times(dir / "gone");
    // A failed status call gives the default value, so a caller can compare with InfoFacts{} to
    // tell that nothing was read.
    EXPECT_EQ(none, InfoFacts{});
    EXPECT_EQ(none.permissions, "");
    EXPECT_FALSE(none.is_dir);
}

TEST(FileTimes, WithoutStatxTheLinkStatusCallServesAndNoBirthTime) {
    TempDir dir;
    write_file(dir / "a", "abc");
    int statx_calls = 0, lstat_calls = 0;
    const fs::StatCalls no_statx{[&](const char*, int, unsigned int, struct statx*) {
                                     ++statx_calls;
                                     // ENOSYS means the kernel lacks the call, and this error is
                                     // what sends the reader on to the second function. The
                                     // counters show that each of the two is tried once, without a
                                     // retry.
                                     errno = ENOSYS;
                                     return -1;
                                 },
                                 [&](const char* path, struct stat* out) {
                                     ++lstat_calls;
                                     return ::lstat(path, out);
                                 }};
    const InfoFacts facts = file_times(dir / "a", no_statx);
    EXPECT_EQ(statx_calls, 1);
    EXPECT_EQ(lstat_calls, 1);
    EXPECT_EQ(facts.size, 3u);
    // struct stat has no birth time on Linux, so the fallback leaves the field empty instead of
    // putting another time in its place.
    EXPECT_FALSE(facts.created);
    EXPECT_TRUE(facts.modified);
    EXPECT_TRUE(facts.opened);
}

TEST(FileTimes, OtherStatxFailuresAndBadTimesLeaveFieldsOut) {
    TempDir dir;
    write_file(dir / "a", "abc");
    int lstat_calls = 0;
    const auto lstat_counted = [&](const char* path, struct stat* out) {
        ++lstat_calls;
        return ::lstat(path, out);
    };
    const fs::StatCalls denied{[](const char*, int, unsigned int, struct statx*) {
                                   // The path itself is readable, so an lstat would succeed here.
                                   // Empty facts therefore prove that the refusal was taken as
                                   // final.
                                   errno = EACCES;
                                   return -1;
                               },
                               lstat_counted};
    EXPECT_EQ(file_times(dir / "a", denied), InfoFacts{});
    EXPECT_EQ(lstat_calls, 0) << "only a system without statx falls back";

    // A reply whose birth time is not marked valid, and whose access time is out of range.
    const fs::StatCalls odd{[](const char* path, int flags, unsigned int mask, struct statx* out) {
                                const int result = ::statx(AT_FDCWD, path, flags, mask, out);
                                // The kernel marks the fields it filled in stx_mask. With this bit
                                // cleared the birth time must be left out, even if the struct
                                // still holds a plausible value.
                                out->stx_mask &= ~STATX_BTIME;
                                // Nanoseconds run from 0 to 999,999,999, so this is the first
                                // value out of range.
                                out->stx_atime.tv_nsec = 1'000'000'000;
                                return result;
                            },
                            lstat_counted};
    const InfoFacts facts = file_times(dir / "a", odd);
    EXPECT_FALSE(facts.created);
    EXPECT_FALSE(facts.opened);
    // One bad time doesn't spoil the reply: each field is judged on its own, and the untouched
    // modification time stays.
    EXPECT_TRUE(facts.modified);
}

// The expected bytes are 1000 for a, 36 for .hidden, 500 for sub/b and 0 for the empty c, together
// 1536. The root itself is not among the ten entries.
TEST(FolderContents, CountsEveryEntryAndTheBytesOfFilesOnly) {
    TempDir dir;
    const stdfs::path root = dir / "root";
    stdfs::create_directories(root / "sub" / "deeper");
    stdfs::create_directory(root / "empty");
    write_file(root / "a", std::string(1000, 'a'));
    write_file(root / ".hidden", std::string(36, 'h'));
    write_file(root / "sub" / "b", std::string(500, 'b'));
    write_file(root / "sub" / "deeper" / "c", "");
    // A link to a large file is counted and adds nothing; links are never followed.
    write_file(dir / "large", std::string(100'000, 'l'));
    stdfs::create_symlink(dir / "large", root / "to-large");
    // This link leads to the folder that holds root, so following it would count the large file
    // and then come back into root.
    stdfs::create_directory_symlink(dir.path(), root / "to-outside");
    // A pipe counts as an entry without bytes. Its status is enough for that; opening it to read
    // would normally block until a writer came.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

    // a, .hidden, to-large, to-outside, pipe, empty, sub, sub/b, sub/deeper, sub/deeper/c
    EXPECT_EQ(count_folder_contents(root), (ContentsSummary{10, 1536, false}));
}

TEST(FolderContents, EmptyMissingAndNestedEmptyFolders) {
    TempDir dir;
    stdfs::create_directories(dir / "one" / "inner");
    stdfs::create_directory(dir / "none");
    EXPECT_EQ(count_folder_contents(dir / "none"), (ContentsSummary{0, 0, false}));
    EXPECT_EQ(count_folder_contents(dir / "one"), (ContentsSummary{1, 0, false}));
    EXPECT_EQ(count_folder_contents(dir / "missing"), (ContentsSummary{0, 0, false}));
    write_file(dir / "file", "x");
    // A path that cannot be walked gives the same zeros as an empty folder, and the third value
    // stays false because no time ran out.
    EXPECT_EQ(count_folder_contents(dir / "file"), (ContentsSummary{0, 0, false})) << "not a folder";
}

TEST(FolderContents, AnUnreadableSubfolderIsSkipped) {
    TempDir dir;
    // The unprivileged user must be able to pass through the temporary folder, or the walk would
    // fail before it reached root.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    stdfs::create_directories(dir / "root" / "locked");
    write_file(dir / "root" / "locked" / "secret", "1234");
    write_file(dir / "root" / "open", "12");
    ASSERT_EQ(::chmod((dir / "root" / "locked").c_str(), 0), 0);
    // Counted by an unprivileged user, whom the permission binds even when the tests run
    // as the superuser.
    const std::string failure = quillon::fs::testing::run_unprivileged([&]() -> std::string {
        const ContentsSummary summary = count_folder_contents(dir / "root");
        // The two entries are locked and open. The locked folder still counts as one, since its
        // name is read from root, while the 4 bytes inside it are out of reach and the 2 bytes of
        // open remain.
        if (summary != ContentsSummary{2, 2, false})
            return std::to_string(summary.count) + " items, " + std::to_string(summary.bytes) + " bytes";
        // An empty string stands for success, and a mismatch comes back as text that the check
        // below prints.
        return {};
    });
    ::chmod((dir / "root" / "locked").c_str(), 0755);
    EXPECT_EQ(failure, "");
}

TEST(FolderContents, AWalkPastItsBudgetReturnsWhatItFound) {
    TempDir dir;
    const stdfs::path root = dir / "root";
    stdfs::create_directory(root);
    for (int i = 0; i < 5; ++i) write_file(root / ("f" + std::to_string(i)), "abc");

    // The clock is read once at the start and once per entry; it jumps past the budget
    // when the fourth entry is about to be counted.
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    int reads = 0;
    const fs::MonotonicClock clock = [&] {
        ++reads;
        // Read 1 sets the deadline and reads 2 to 4 let three files through. Read 5 is past the
        // budget, so the walk stops with 3 entries of 3 bytes each, 9 in all, and the third value
        // true.
        return reads <= 4 ? start : start + kContentsBudget + 1ms;
    };
    EXPECT_EQ(count_folder_contents(root, clock), (ContentsSummary{3, 9, true}));

    // Exactly at the deadline is not past it.
    reads = 0;
    // The first read gives the start and each later one the deadline itself. The walk must compare
    // with "later than": an "at or later" test would stop before the first entry instead of
    // counting five files and 15 bytes.
    const fs::MonotonicClock edge = [&] { return reads++ == 0 ? start : start + kContentsBudget; };
    EXPECT_EQ(count_folder_contents(root, edge), (ContentsSummary{5, 15, false}));
}

}  // namespace
}  // namespace quillon::app::browse
