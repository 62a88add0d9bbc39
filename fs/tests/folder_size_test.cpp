/*
 * Checks the byte count of a folder against real trees that the tests build under a temporary
 * folder. Most of the counts run through a shared helper with a stop flag that stays clear and an
 * environment whose network check and processor count are fixed, so the tree decides the result.
 * The stop, deadline and network tests call the counter directly, since they replace one of those
 * parts. Where permission bits or mounts matter, the count runs in a forked child, which sends
 * back a text that is empty on success and is compared in the parent.
 */
#include "fs/folder_size.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fs/parallel_walk.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

using testing::TempDir;
using testing::write_file;

// Starts from the system's environment and replaces two members, so the clock is still the real
// one unless a test sets its own.
FolderSizeEnvironment local_environment(std::size_t threads) {
    FolderSizeEnvironment environment = system_folder_size_environment();
    environment.is_on_network_mount = [](const std::filesystem::path&) { return false; };
    environment.processors = [threads] { return std::optional<std::size_t>(threads); };
    return environment;
}

FolderSize count(const std::filesystem::path& folder, std::size_t threads = 4) {
    const std::atomic<bool> stop{false};
    return count_folder_size(folder, stop, local_environment(threads));
}

constexpr FolderSize complete(std::uint64_t bytes) {
    return {bytes, FolderSizeStatus::Complete};
}

// Two names of one file inside the folder add its 1000 bytes once. A file whose other name lies
// outside still adds its 300, which gives 1300.
TEST(CountFolderSize, HardLinkedFilesCountOnceWherePossible) {
    TempDir dir;
    write_file(dir / "folder/a", std::string(1000, 'a'));
    std::filesystem::create_directories(dir / "folder/sub");
    std::filesystem::create_hard_link(dir / "folder/a", dir / "folder/sub/a-again");
    write_file(dir / "outside", std::string(300, 'o'));
    std::filesystem::create_hard_link(dir / "outside", dir / "folder/sub/from-outside");
    // With several threads, the two names may be met by different ones, so the total must not
    // depend on the thread count.
    for (const std::size_t threads : {1, 3, 12}) EXPECT_EQ(count(dir / "folder", threads), complete(1300)) << threads;
}

TEST(CountFolderSize, ApparentLengthsOfFilesOnlyAcrossAWideTree) {
    TempDir dir;
    std::uint64_t expected = 0;
    for (int d = 0; d < 30; ++d) {
        for (int f = 0; f < 20; ++f) {
            const std::string bytes(static_cast<std::size_t>(d * 7 + f), 'x');
            // Lengths run from 0 (d=0, f=0) to 222 (d=29, f=19), 66600 bytes over 600 files. Odd f
            // gives a leading dot, so half of the files are hidden ones.
            write_file(dir / fmt::format("tree/d{}/n{}/{}f{}", d, d % 3, f % 2 ? "." : "", f), bytes);
            expected += bytes.size();
        }
    }
    {
        // The file gets a length of 1 GiB without any data being written, so a count of allocated
        // blocks would fall far short of the expected sum.
        const int fd = ::open((dir / "tree/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::ftruncate(fd, 1 << 30), 0);
        ::close(fd);
        expected += 1 << 30;
    }
    // The pattern matches everything, so the total would collapse if ignore rules were applied.
    // The file's own two bytes count as well.
    write_file(dir / "tree/.gitignore", "*\n");
    expected += 2;
    write_file(dir / "big", std::string(5000, 'b'));
    // The target lies outside the tree: following the link would add 5000 bytes, and counting the
    // link itself would add the length of its target path.
    std::filesystem::create_symlink(dir / "big", dir / "tree/link-to-file");
    // This link leads to an ancestor of the tree, so following it would walk the same files again.
    std::filesystem::create_directory_symlink(dir.path(), dir / "tree/link-to-folder");
    ASSERT_EQ(::mkfifo((dir / "tree/pipe").c_str(), 0644), 0);
    for (const std::size_t threads : {1, 12}) EXPECT_EQ(count(dir / "tree", threads), complete(expected)) << threads;

    // A link given as the folder is walked as the folder it names.
    std::filesystem::create_directory_symlink(dir / "tree", dir / "tree-link");
    EXPECT_EQ(count(dir / "tree-link"), complete(expected));
}

TEST(CountFolderSize, FileOrMissingPathIsZeroAndComplete) {
    TempDir dir;
    write_file(dir / "file", "12345");
    // A file given as the folder yields zero, not its five bytes, and still counts as complete.
    EXPECT_EQ(count(dir / "file"), complete(0));
    EXPECT_EQ(count(dir / "missing"), complete(0));
    std::filesystem::create_directory(dir / "empty");
    EXPECT_EQ(count(dir / "empty"), complete(0));
}

TEST(CountFolderSize, UnreadableSubfolderMakesItPartial) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    write_file(dir / "folder/readable", std::string(70, 'r'));
    write_file(dir / "folder/locked/hidden", std::string(900, 'h'));
    write_file(dir / "folder/open/more", std::string(30, 'm'));
    ::chmod((dir / "folder/locked").c_str(), 0);
    // The superuser passes permission bits, so the count must run as another user to be refused.
    // That user can enter the temporary folder only because its mode was widened to 0755.
    const std::string failure = testing::run_unprivileged([&]() -> std::string {
        const FolderSize size = count(dir / "folder");
        // 70 + 30 = 100: the readable siblings still count, and the 900 locked bytes show up only
        // as the Partial status.
        if (size != FolderSize{100, FolderSizeStatus::Partial})
            return fmt::format("{} bytes, status {}", size.bytes, static_cast<int>(size.status));
        return {};
    });
    EXPECT_EQ(failure, "");
}

TEST(CountFolderSize, StopFlagEndsTheCountWithinTheCheckInterval) {
    TempDir dir;
    for (int i = 0; i < 600; ++i) write_file(dir / fmt::format("many/f{}", i), "x");
    for (int i = 0; i < 10; ++i) write_file(dir / fmt::format("few/f{}", i), "x");
    const std::atomic<bool> stop{true};
    // One thread makes the number of entries seen before the check exact, and one-byte files make
    // the byte total equal to the number of files counted.
    const FolderSize stopped = count_folder_size(dir / "many", stop, local_environment(1));
    EXPECT_EQ(stopped.status, FolderSizeStatus::Partial);
    EXPECT_EQ(stopped.bytes, 254u);  // the start and 254 files before the 256th entry
    // Too few entries to reach a check: the flag is never looked at.
    EXPECT_EQ(count_folder_size(dir / "few", stop, local_environment(1)), complete(10));
}

TEST(CountFolderSize, PassedDeadlineEndsTheCount) {
    TempDir dir;
    for (int i = 0; i < 600; ++i) write_file(dir / fmt::format("many/f{}", i), "x");
    FolderSizeEnvironment environment = local_environment(2);
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The first reading is the start and every later one is eight seconds on, so the deadline
    // passes without any waiting. Copies of the closure share one counter through the pointer.
    environment.clock = [calls] {
        const auto start = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
        return calls->fetch_add(1) == 0 ? start : start + std::chrono::seconds(8);
    };
    const std::atomic<bool> stop{false};
    const FolderSize size = count_folder_size(dir / "many", stop, environment);
    EXPECT_EQ(size.status, FolderSizeStatus::Partial);
    EXPECT_LT(size.bytes, 600u);
}

TEST(CountFolderSize, NetworkMountIsSkippedWithoutReading) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    write_file(dir / "share/file", "x");
    // Only this table calls the temporary folder an nfs4 mount; on disk it is an ordinary folder.
    const MountMap table =
        parse_mounts(fmt::format("/dev/vda / ext4 rw 0 0\nnas:/x {} nfs4 rw 0 0\n", dir.path().native()));
    FolderSizeEnvironment environment = local_environment(4);
    environment.is_on_network_mount = [&](const std::filesystem::path& path) {
        return is_on_network_mount(table, path);
    };
    ::chmod((dir / "share").c_str(), 0);  // were it read, the count would say so
    const std::atomic<bool> stop{false};
    EXPECT_EQ(count_folder_size(dir / "share", stop, environment).status, FolderSizeStatus::Skipped);
    // Read by an unprivileged user, whom the permission binds even when the tests run as
    // the superuser, the same folder off the network mount is partial.
    const std::string failure = testing::run_unprivileged([&]() -> std::string {
        const FolderSizeStatus status = count_folder_size(dir / "share", stop, local_environment(4)).status;
        return status == FolderSizeStatus::Partial ? "" : fmt::format("status {}", static_cast<int>(status));
    });
    EXPECT_EQ(failure, "");
}

TEST(CountFolderSize, DriveMountedInsideAddsNothing) {
    TempDir dir;
    write_file(dir / "folder/outer", std::string(120, 'o'));
    write_file(dir / "folder/plain/inner", std::string(80, 'i'));
    std::filesystem::create_directories(dir / "folder/drive");
    // The child mounts a tmpfs over the existing empty folder, so the 5700 bytes written next lie
    // on another file system, and only 120 + 80 = 200 belong to the outer folder.
    const auto outcome = testing::run_in_mount_namespace([&]() -> std::string {
        if (::mount("tmpfs", (dir / "folder/drive").c_str(), "tmpfs", 0, "size=1m") != 0) return "mount failed";
        write_file(dir / "folder/drive/big", std::string(5000, 'd'));
        write_file(dir / "folder/drive/sub/more", std::string(700, 'd'));
        const FolderSize size = count(dir / "folder");
        if (size != complete(200)) return fmt::format("{} bytes, status {}", size.bytes, static_cast<int>(size.status));
        // Counting from the mount itself gives 5000 + 700, so it is the crossing that leaves a
        // drive out, not its type.
        if (count(dir / "folder/drive") != complete(5700)) return "the drive itself was not counted";
        return {};
    });
    // No value means that the namespace could not be made, which is a skip; a failed mount inside
    // it is a text and fails the test.
    if (!outcome) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(*outcome, "");
}

TEST(WalkerThreads, AsManyAsProcessorsUpToTwelve) {
    // An unknown or zero processor count still gives one walker.
    EXPECT_EQ(walker_thread_count(std::nullopt), 1u);
    EXPECT_EQ(walker_thread_count(0), 1u);
    EXPECT_EQ(walker_thread_count(5), 5u);
    EXPECT_EQ(walker_thread_count(64), 12u);
    const auto processors = available_processors();
    ASSERT_TRUE(processors.has_value());
    EXPECT_GE(*processors, 1u);
}

}  // namespace
}  // namespace quillon::fs
