/*
 * Checks how the program writes, reads and sets aside its own files. write_file_atomically fills a
 * temporary file beside the target and renames it over the target, so a failure leaves the old
 * contents. The temporary name carries the writer's process id, by which the cleaning functions
 * recognise what ended writers left. read_file_with_retry keeps a missing file apart from an
 * unreadable one, and set_aside_bad_file keeps a limited number of numbered copies. The counter in
 * temporary names and the notes on unreadable files outlast a single call, so the order of calls
 * matters to the tests on them.
 */
#include "fs/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

using testing::read_file;
using testing::run_in_child;
using testing::run_unprivileged;
using testing::TempDir;
using testing::write_file;

// Lists one level, hidden files included, so comparing the whole set also reveals a temporary file
// left behind.
std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Spells the name the writer is expected to use: process 4321 at counter 2 gives
// .settings.toml.4321.2.tmp.
std::filesystem::path temporary_name(const std::filesystem::path& folder, std::uint64_t counter) {
    return folder / fmt::format(".settings.toml.{}.{}.tmp", ::getpid(), counter);
}

// Declared first: ctest runs every test in its own process, and this one must see the
// process's first write. A folder standing where the temporary file would go makes
// the write fail at that name, which shows the name.
TEST(WriteFileAtomically, TemporaryNamesCountUpFromZeroInTheProcess) {
    TempDir dir;
    const auto target = dir / "settings.toml";
    std::filesystem::create_directory(temporary_name(dir.path(), 0));
    std::filesystem::create_directory(temporary_name(dir.path(), 1));

    auto first = write_file_atomically(target, "one");
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().os_error, EISDIR);
    // A failed write uses up its number too: this one meets the folder at 1, and the third write
    // gets 2 and succeeds.
    EXPECT_FALSE(write_file_atomically(target, "two").has_value());
    ASSERT_TRUE(write_file_atomically(target, "three").has_value());
    EXPECT_EQ(read_file(target), "three");
    EXPECT_FALSE(std::filesystem::exists(temporary_name(dir.path(), 2)));

    // A name that is not UTF-8 keeps its bytes in the temporary name: the fourth write
    // meets the folder standing at exactly that name.
    const std::string odd = "caf\xE9.toml";
    std::filesystem::create_directory(dir / fmt::format(".{}.{}.3.tmp", odd, ::getpid()));
    auto blocked = write_file_atomically(dir / odd, "four");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().os_error, EISDIR);
}

TEST(WriteFileAtomically, BareNameWritesIntoTheCurrentFolderOnly) {
    TempDir dir;
    // chdir changes the current folder of a whole process, so it is done in a child and the test's
    // own relative paths keep their meaning.
    const std::string failure = run_in_child(testing::ChildUser::Same, [&]() -> std::string {
        if (::chdir(dir.path().c_str()) != 0) return "chdir failed";
        auto written = write_file_atomically("settings.toml", "a = 1\n");
        if (!written) return written.error().text;
        return {};
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"settings.toml"});
    EXPECT_EQ(read_file(dir / "settings.toml"), "a = 1\n");
}

TEST(WriteFileAtomically, CreatesTheMissingFolderChainAndReplacesContents) {
    TempDir dir;
    const auto target = dir / "a/b/c/settings.toml";
    ASSERT_TRUE(write_file_atomically(target, "first").has_value());
    EXPECT_EQ(read_file(target), "first");
    ASSERT_TRUE(write_file_atomically(target, "").has_value());
    EXPECT_EQ(read_file(target), "");
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
    EXPECT_EQ(names_in(dir / "a/b/c"), std::set<std::string>{"settings.toml"});
}

// A plain file stands where a folder is needed, so creating the chain stops with ENOTDIR, which is
// 20 on Linux. The error carries that number and its text shows it.
TEST(WriteFileAtomically, ParentBlockedByAFileFailsAndLeavesNothing) {
    TempDir dir;
    write_file(dir / "blocker", "x");
    auto written = write_file_atomically(dir / "blocker/sub/settings.toml", "data");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().os_error, ENOTDIR);
    EXPECT_NE(written.error().text.find("(os error 20)"), std::string::npos) << written.error().text;
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"blocker"});
    EXPECT_EQ(read_file(dir / "blocker"), "x");
}

TEST(WriteFileAtomically, FailedRenameKeepsTheOldTargetAndRemovesTheTemporaryFile) {
    TempDir dir;
    write_file(dir / "target/inside", "kept");
    // A file cannot be renamed over a folder, so the failure comes at the last step, when the
    // temporary file is already written and has to be removed again.
    auto written = write_file_atomically(dir / "target", "new");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"target"});
    EXPECT_EQ(read_file(dir / "target/inside"), "kept");
}

// The id of a process that has ended and been reaped, so no process runs under it.
pid_t ended_process() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stdio buffers the child inherited, which would otherwise
    // run or be written a second time.
    if (child == 0) ::_exit(0);
    int status = 0;
    // Until it is waited for, the ended child remains as a zombie whose id still counts as
    // existing.
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return child;
}

// A writer killed between creating its temporary file and the rename leaves the file
// behind; the next write of the same target removes it, and nothing else.
TEST(WriteFileAtomically, RemovesTheTemporariesOfWritersThatNoLongerRun) {
    TempDir dir;
    const pid_t gone = ended_process();
    const std::vector<std::string> stale = {fmt::format(".settings.toml.{}.0.tmp", gone),
                                            fmt::format(".settings.toml.{}.17.tmp", gone)};
    // Each name misses a condition for removal: the process still exists, the target differs, or
    // the spelling is not exactly a dot, the target, a process id, a counter and .tmp. The ids 0
    // and -1 stand for no single process, and 99999999999 is beyond a 32-bit pid_t, whose largest
    // value is 2147483647.
    const std::vector<std::string> kept = {
        fmt::format(".settings.toml.{}.0.tmp", ::getppid()),   // a writer that still runs
        ".settings.toml.1.0.tmp",                              // the same, of another user when not root
        fmt::format(".settings.toml.{}.900.tmp", ::getpid()),  // this process's own
        fmt::format(".state.toml.{}.0.tmp", gone),             // another target's
        fmt::format(".settings.toml.bak.{}.0.tmp", gone),      // settings.toml.bak's
        fmt::format(".settings.toml.{}.0.tmp.old", gone),
        fmt::format(".settings.toml.{}.x.tmp", gone),
        fmt::format(".settings.toml.{}..tmp", gone),
        fmt::format(".settings.toml.0{}.0.tmp", gone),  // not how the writer spells a number
        fmt::format("settings.toml.{}.0.tmp", gone),
        ".settings.toml.0.0.tmp",
        ".settings.toml.-1.0.tmp",
        ".settings.toml.99999999999.0.tmp",
    };
    for (const auto& name : stale) write_file(dir / name, "half");
    for (const auto& name : kept) write_file(dir / name, "half");
    // Only plain files are removed.
    const std::string folder = fmt::format(".settings.toml.{}.1.tmp", gone);
    const std::string link = fmt::format(".settings.toml.{}.2.tmp", gone);
    std::filesystem::create_directory(dir / folder);
    // The link's name has the form of a leftover and it leads to a plain file, yet neither the
    // link nor the file behind it may go.
    std::filesystem::create_symlink(dir / kept[0], dir / link);

    ASSERT_TRUE(write_file_atomically(dir / "settings.toml", "a = 1\n").has_value());
    EXPECT_EQ(read_file(dir / "settings.toml"), "a = 1\n");
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({"settings.toml", folder, link});
    EXPECT_EQ(names_in(dir.path()), expected);
}

// At start nothing is written: the named files' temporaries go, or those of every file
// of a folder that is wholly the program's own.
TEST(RemoveStaleTemporaries, TheNamedFilesOrEveryFileOfAnOwnFolderLoseWhatEndedWritersLeft) {
    TempDir dir;
    const pid_t gone = ended_process();
    const std::vector<std::string> of_named = {fmt::format(".ai.toml.{}.0.tmp", gone),
                                               fmt::format(".state.toml.{}.12.tmp", gone)};
    // Dots and digits may belong to the target: the second name is a leftover of a file called
    // x.1, so process id and counter have to be taken from the right end.
    const std::vector<std::string> of_others = {fmt::format(".a1b2-0001.json.{}.0.tmp", gone),
                                                fmt::format(".x.1.{}.3.tmp", gone)};
    const std::vector<std::string> never = {
        fmt::format(".ai.toml.{}.0.tmp", ::getppid()),  // a writer that still runs
        fmt::format(".ai.toml.{}.5.tmp", ::getpid()),   // this process's own
        fmt::format(".{}.0.tmp", gone),                 // no target name
        fmt::format("ai.toml.{}.0.tmp", gone),
        fmt::format(".ai.toml.0{}.0.tmp", gone),
        fmt::format(".ai.toml.{}.0.tmp.old", gone),
        "ai.toml",
    };
    for (const auto* list : {&of_named, &of_others, &never})
        for (const auto& name : *list) write_file(dir / name, "half");
    const std::string folder = fmt::format(".b.json.{}.0.tmp", gone);
    std::filesystem::create_directory(dir / folder);

    const std::vector<std::string_view> named = {"ai.toml", "state.toml"};
    // Cleaning by name comes first, so that the leftovers of other targets can be seen to survive
    // it before the whole folder is cleaned.
    remove_stale_temporaries_of(dir.path(), named);
    std::set<std::string> expected(never.begin(), never.end());
    expected.insert(of_others.begin(), of_others.end());
    expected.insert(folder);
    EXPECT_EQ(names_in(dir.path()), expected);

    remove_stale_temporaries_in(dir.path());
    for (const auto& name : of_others) expected.erase(name);
    EXPECT_EQ(names_in(dir.path()), expected);
    remove_stale_temporaries_in(dir / "missing");  // nothing to read, nothing happens
}

TEST(ReadFileWithRetry, MissingFileIsAbsentWithoutWaiting) {
    TempDir dir;
    int sleeps = 0;
    // The result has two layers: the outer one holds success or an error, and the inner one is
    // empty when there is no file. Absence is thus an answer and needs no second try.
    auto read = read_file_with_retry(dir / "missing.toml", [&](std::chrono::milliseconds) { ++sleeps; });
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->has_value());
    EXPECT_EQ(sleeps, 0);
}

TEST(ReadFileWithRetry, PersistentlyUnreadableFileIsTriedFourTimes) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The folder must be open to other users, so that the refusal comes from the file's own mode
    // 0.
    const auto path = dir / "settings.toml";
    write_file(path, "secret");
    ::chmod(path.c_str(), 0);
    // Root may read a file whatever its mode, so the reading is done without privileges.
    const std::string failure = run_unprivileged([&]() -> std::string {
        std::vector<long> waits;
        auto read =
            read_file_with_retry(path, [&](std::chrono::milliseconds pause) { waits.push_back(pause.count()); });
        if (read) return "the file was read";
        if (read.error().kind != ErrorKind::PermissionDenied) return "wrong kind: " + read.error().text;
        // Four tries have three pauses between them, each twice as long as the one before; no
        // pause follows the last try.
        if (waits != std::vector<long>{20, 40, 80}) return fmt::format("waits: {}", waits.size());
        return {};
    });
    EXPECT_EQ(failure, "");
}

TEST(ReadFileWithRetry, FileReadableAtTheThirdTryIsReturned) {
    TempDir dir;
    const auto path = dir / "settings.toml";
    // A folder in its place cannot be read (EISDIR) until it is replaced by the file.
    std::filesystem::create_directory(path);
    std::vector<long> waits;
    auto read = read_file_with_retry(path, [&](std::chrono::milliseconds pause) {
        waits.push_back(pause.count());
        // The second pause lies between the second and the third try. Replacing the folder here
        // makes the third try the first that can succeed, so the 80 ms pause is not reached.
        if (waits.size() == 2) {
            std::filesystem::remove(path);
            write_file(path, "a = 1");
        }
    });
    ASSERT_TRUE(read.has_value()) << read.error().text;
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, "a = 1");
    EXPECT_EQ(waits, (std::vector<long>{20, 40}));
}

TEST(ReadFileWithRetry, RealWaitsPassBeforeTheErrorComesBack) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    const auto before = std::chrono::steady_clock::now();
    // Without a callback the pauses are real: 20 + 40 + 80 = 140 ms is the least time that must
    // pass, and a busy machine can only lengthen it.
    auto read = read_file_with_retry(dir / "folder");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().os_error, EISDIR);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(140));
}

// Sets both times to a whole second, on the link itself if the path is one. ASSERT_EQ returns from
// this helper alone, so the calling test goes on after a failure here.
void set_modified(const std::filesystem::path& path, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The copy's text comes from the argument; x.toml itself does not exist here. Numbering begins
// with plain .bad and then .bad-1, so the third copy is .bad-2 and nothing has to be removed.
TEST(SetAsideBadFile, TakesTheNextNumberAndKeepsThreeCopies) {
    TempDir dir;
    write_file(dir / "x.toml.bad", "0");
    write_file(dir / "x.toml.bad-1", "1");
    auto copy = set_aside_bad_file(dir / "x.toml", "broken");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, dir / "x.toml.bad-2");
    EXPECT_EQ(read_file(dir / "x.toml.bad-2"), "broken");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"x.toml.bad", "x.toml.bad-1", "x.toml.bad-2"}));
}

TEST(SetAsideBadFile, FillsTheLowestGapAndRemovesTheOldestCopy) {
    TempDir dir;
    const time_t now = ::time(nullptr);
    // The numbers are ages in seconds. The lowest free number is 2, although 3 is taken, and the
    // new copy would be the fourth, so .bad, the oldest at 3000, is removed. x.toml, x.toml.backup
    // and y.toml.bad are older still but are not copies of x.toml.
    for (const auto& [name, age] : std::vector<std::pair<std::string, time_t>>{{"x.toml", 5000},
                                                                               {"x.toml.backup", 5000},
                                                                               {"x.toml.bad", 3000},
                                                                               {"x.toml.bad-1", 2000},
                                                                               {"x.toml.bad-3", 1000},
                                                                               {"y.toml.bad", 9000}}) {
        write_file(dir / name, name);
        set_modified(dir / name, now - age);
    }
    auto copy = set_aside_bad_file(dir / "x.toml", "broken");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, dir / "x.toml.bad-2");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"x.toml", "x.toml.backup", "x.toml.bad-1", "x.toml.bad-2",
                                                           "x.toml.bad-3", "y.toml.bad"}));
    EXPECT_EQ(read_file(dir / "x.toml"), "x.toml");
}

TEST(SetAsideBadFile, NamesThatAreNotUtf8KeepTheirBytes) {
    TempDir dir;
    // Two names that read alike once their odd bytes are replaced: each keeps its copies.
    const std::string mine = "caf\xE9.toml", other = "caf\xE8.toml";
    const time_t now = ::time(nullptr);
    for (int i = 0; i < 3; ++i) {
        const std::string name = other + (i == 0 ? ".bad" : ".bad-" + std::to_string(i));
        write_file(dir / name, "other");
        // These copies are older than the ones made below, so they would be the first to go if
        // both names were counted together.
        set_modified(dir / name, now - 9000 + i);
    }
    // The calls take .bad, .bad-1, .bad-2 and .bad-3 in turn; the fourth makes one copy too many,
    // and .bad, the first written, goes.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(set_aside_bad_file(dir / mine, "broken").has_value());
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{other + ".bad", other + ".bad-1", other + ".bad-2",
                                                           mine + ".bad-1", mine + ".bad-2", mine + ".bad-3"}));
}

TEST(SetAsideBadFile, AnswersNothingWithoutANameOrWhenTheCopyCannotBeWritten) {
    TempDir dir;
    // A path that ends in ".." has no file name from which a copy's name could be built.
    EXPECT_FALSE(set_aside_bad_file(dir.path() / "..", "x").has_value());
    EXPECT_FALSE(set_aside_bad_file(dir / "missing/x.toml", "x").has_value());
}

TEST(UnreadableFiles, PathsCompareByComponents) {
    note_unreadable_file("/quillon-test/a/b");
    for (const char* same : {"/quillon-test/a/b/", "/quillon-test/a//b", "/quillon-test/./a/b"})
        EXPECT_TRUE(is_unreadable_file(same)) << same;
    for (const char* other : {"/quillon-test/a", "/quillon-test/a/b/c", "quillon-test/a/b"})
        EXPECT_FALSE(is_unreadable_file(other)) << other;
    // Noting the same file again in another spelling adds no second entry: one clear, in a third
    // spelling, is enough to remove it.
    note_unreadable_file("/quillon-test/a/b/");
    clear_unreadable_file("/quillon-test/a//b/");
    EXPECT_FALSE(is_unreadable_file("/quillon-test/a/b"));
    clear_unreadable_file("/quillon-test/never-noted");
}

}  // namespace
}  // namespace quillon::fs
