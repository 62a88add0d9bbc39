/*
 * Checks the layer over the operating system: the choice of cache folder, errno values turned into
 * SystemError, ownership of descriptors, and reading whole files. The first two work on plain
 * values, while the others use real pipes, a temporary folder and /proc. The file tests name
 * failures by the same kinds and numbers that the SystemErrorRecord tests pin down, so a broken
 * error table can fail both.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/sys/environment.h"
#include "core/sys/read_file.h"
#include "core/sys/system_error.h"
#include "core/sys/unique_fd.h"

namespace quillon {
namespace {

// The home folder and the variable's value are passed in, so the test neither reads nor changes
// its own environment.
TEST(CacheFolder, AnAbsoluteXdgCacheHomeWinsElseTheHomeFoldersOwn) {
    const std::filesystem::path home = "/home/u";
    EXPECT_EQ(cache_folder_from(home, "/var/cache/u"), std::filesystem::path("/var/cache/u"));
    // Unset, empty and relative values all fall back to .cache in the home folder.
    for (const std::optional<std::string>& ignored :
         {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"relative/cache"}})
        EXPECT_EQ(cache_folder_from(home, ignored), std::filesystem::path("/home/u/.cache"))
            << ignored.value_or("unset");
}

TEST(SystemErrorRecord, OperatingSystemErrorsCarryTheirTextAndNumber) {
    const SystemError error = SystemError::from_errno(EACCES);
    EXPECT_EQ(error.kind, ErrorKind::PermissionDenied);
    EXPECT_EQ(error.os_error, EACCES);
    // The system's own description followed by the number, which is 13 for EACCES on Linux.
    EXPECT_EQ(error.text, "Permission denied (os error 13)");
    EXPECT_TRUE(error.is_os_error(EACCES));
    // A stop asked for by the program shares its kind with EINTR but carries the number 0.
    EXPECT_EQ(SystemError::stopped(), (SystemError{ErrorKind::Interrupted, 0, "stopped"}));
    // The number 0 stands for no system error, so asking for it must not match an error made by
    // the program.
    EXPECT_FALSE(SystemError::make(ErrorKind::Other, "made here").is_os_error(0));
}

// One table for every caller: the file engine's kinds (full disk, other device, folder
// not empty) and the process layer's (busy executable, timed out, name too long) both
// hold wherever the error comes from.
TEST(SystemErrorRecord, EveryErrorNumberHasOneKind) {
    // Several numbers may share a kind: EACCES with EPERM, and ENOSPC with EDQUOT. EIO stands for
    // those without a kind of their own, which become Other.
    const std::vector<std::pair<int, ErrorKind>> kinds = {
        {ENOENT, ErrorKind::NotFound},
        {EACCES, ErrorKind::PermissionDenied},
        {EPERM, ErrorKind::PermissionDenied},
        {EEXIST, ErrorKind::AlreadyExists},
        {ETIMEDOUT, ErrorKind::TimedOut},
        {EINTR, ErrorKind::Interrupted},
        {EINVAL, ErrorKind::InvalidInput},
        {ETXTBSY, ErrorKind::ExecutableFileBusy},
        {EBUSY, ErrorKind::ResourceBusy},
        {ENOTDIR, ErrorKind::NotADirectory},
        {EISDIR, ErrorKind::IsADirectory},
        {ENOMEM, ErrorKind::OutOfMemory},
        {ENOSPC, ErrorKind::StorageFull},
        {EDQUOT, ErrorKind::StorageFull},
        {EXDEV, ErrorKind::CrossesDevices},
        {ENOTEMPTY, ErrorKind::DirectoryNotEmpty},
        {EOPNOTSUPP, ErrorKind::Unsupported},
        {ENOSYS, ErrorKind::Unsupported},
        {ENAMETOOLONG, ErrorKind::InvalidFilename},
        {EIO, ErrorKind::Other},
    };
    for (const auto& [number, kind] : kinds) {
        EXPECT_EQ(error_kind_of(number), kind) << number;
        // Asked through both ways in, so that from_errno cannot drift from the table.
        EXPECT_EQ(SystemError::from_errno(number).kind, kind) << number;
    }
}

// F_GETFD changes nothing and fails on a closed number. Numbers are reused, so ask before anything
// else is opened.
bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFdOwner, ClosesOnDropResetAndMoveOverButNotOnRelease) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    {
        // The inner block ends with two owners in scope but only `moved` holding the descriptor,
        // so it is closed once.
        UniqueFd read_end(fds[0]);
        EXPECT_TRUE(read_end);
        UniqueFd moved(std::move(read_end));
        EXPECT_FALSE(read_end);
        EXPECT_EQ(moved.get(), fds[0]);
        EXPECT_TRUE(is_open(fds[0]));
    }
    EXPECT_FALSE(is_open(fds[0]));

    UniqueFd write_end(fds[1]);
    write_end.reset(fds[1]);  // holding the same descriptor again keeps it open
    EXPECT_TRUE(is_open(fds[1]));
    int other[2];
    // Opened while fds[1] is still held, so neither new number can be the same and the check after
    // the assignment sees the old descriptor alone.
    ASSERT_EQ(::pipe2(other, O_CLOEXEC), 0);
    write_end = UniqueFd(other[0]);
    EXPECT_FALSE(is_open(fds[1]));
    // Release gives up ownership without closing, which leaves the closing to the test.
    const int released = write_end.release();
    EXPECT_EQ(released, other[0]);
    EXPECT_FALSE(write_end);
    EXPECT_TRUE(is_open(other[0]));
    ::close(other[0]);
    UniqueFd(other[1]).reset();
    EXPECT_FALSE(is_open(other[1]));
}

class ReadFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so it needs a string of its own that can be
        // changed.
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-read-XXXXXX").native();
        // A fatal failure here keeps the test's body from running without its folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir_ / name;
        // The unnamed stream is destroyed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(ReadFile, ReadsEveryByteUpToTheCapAndRefusesOneMore) {
    std::string bytes(200'000, '\0');
    // Steps of 7 run through all 256 byte values before repeating, zeros and line ends included,
    // so text handling or a shifted piece would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    const auto path = write("data", bytes);
    EXPECT_EQ(read_file(path), bytes);
    EXPECT_EQ(read_file(path, bytes.size()), bytes);
    // The cap itself is allowed: 200,000 bytes pass with a cap of 200,000, and 199,999 gives an
    // error rather than a shortened text.
    const auto refused = read_file(path, bytes.size() - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), SystemError::from_errno(EFBIG));
    EXPECT_EQ(read_file(write("empty", "")), "");
    // A cap of 0 is a real limit and does not mean unlimited.
    EXPECT_EQ(read_file(write("one", "x"), 0).error().os_error, EFBIG);
}

// Kernel tables say size 0 and must be read to their end; the cap still counts what comes.
TEST_F(ReadFile, ReadsFilesThatSayNoSizeToTheirEnd) {
    const auto mounts = read_file("/proc/self/mounts");
    ASSERT_TRUE(mounts) << mounts.error().text;
    EXPECT_FALSE(mounts->empty());
    EXPECT_EQ(read_file("/proc/self/mounts", 3).error().os_error, EFBIG);
}

TEST_F(ReadFile, MissingFilesAndFoldersFailWithTheirKind) {
    EXPECT_EQ(read_file(dir_ / "missing").error().kind, ErrorKind::NotFound);
    EXPECT_EQ(read_file(dir_).error().kind, ErrorKind::IsADirectory);
}

}  // namespace
}  // namespace quillon
