/*
 * Checks the copying of one file and the rewriting of a file through a partial file beside it, on
 * real files in temporary folders. ForcedWay replaces entries of the system call table so that a
 * chosen way of copying is the one that gets through, while ChunkLog listens to the copy steps to
 * count chunks or stop the job part way. Both change process-wide state and undo it in their
 * destructors, so they have to be alive during the copy they steer. The rewriting tests follow the
 * order create, write, restore attributes, commit, and check what is left when a step is refused.
 */
#include "fs/copy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fs/system_calls.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::size_t kMiB = 1024 * 1024;

// Bytes that differ from place to place, so that a piece written twice or out of order shows.
std::string pattern_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    // The fixed seed gives the same bytes on each run, so source and expectation can be compared
    // without storing either.
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps:
        // the lowest one merely alternates.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

struct Job {
    JobProgress progress;
    JobControl control;
};

// Which way of copying the fakes below leave open; every earlier one is refused.
enum class Way { Clone, KernelCopy, Sendfile, Buffer, KernelCopyFindsNothing };

// The table holds plain function pointers, which cannot carry an object, so the fakes are static
// and share static state. Only one instance may be alive at a time: a second one would reset the
// counters and the chosen way of the first.
struct ForcedWay {
    static inline std::atomic<int> clones{0};
    static inline std::atomic<int> kernel_copies{0};
    static inline std::atomic<int> sendfiles{0};
    static inline Way way = Way::Clone;

    // A clone that really copies, for file systems that offer none.
    static int clone(int destination, int source) {
        // Counted before the refusal, so the counters give the number of attempts, not of
        // successes.
        ++clones;
        if (way != Way::Clone) {
            errno = EOPNOTSUPP;
            return -1;
        }
        char buffer[65536];
        off_t offset = 0;
        ssize_t got;
        // Explicit offsets leave the file positions of both descriptors where they were, as a real
        // clone does.
        while ((got = ::pread(source, buffer, sizeof buffer, offset)) > 0) {
            if (::pwrite(destination, buffer, static_cast<std::size_t>(got), offset) != got) return -1;
            offset += got;
        }
        return 0;
    }
    static ssize_t kernel_copy(int in, off_t* in_offset, int out, off_t* out_offset, std::size_t length,
                               unsigned flags) {
        ++kernel_copies;
        // Zero without an error is how the kernel reports the end of the file; here it is said of
        // a source that may still have bytes.
        if (way == Way::KernelCopyFindsNothing) return 0;
        if (way != Way::KernelCopy) {
            // Two different refusals are played, and the copy has to move on after either: EXDEV
            // when sendfile is to be reached, ENOSYS for the others.
            errno = way == Way::Sendfile ? EXDEV : ENOSYS;
            return -1;
        }
        // Calls the C library directly, because the table entry is this very function while the
        // fake is in place.
        return ::copy_file_range(in, in_offset, out, out_offset, length, flags);
    }
    static ssize_t send(int out, int in, off_t* offset, std::size_t count) {
        ++sendfiles;
        if (way != Way::Sendfile) {
            errno = EINVAL;
            return -1;
        }
        return system_calls_real_sendfile(out, in, offset, count);
    }
    // The entry that stood in the table before the fake, kept so that send can pass the call on
    // without calling itself.
    static inline ssize_t (*system_calls_real_sendfile)(int, int, off_t*, std::size_t) = nullptr;

    ScopedSystemCall<decltype(SystemCalls::clone_file)> clone_seam{&SystemCalls::clone_file, &ForcedWay::clone};
    ScopedSystemCall<decltype(SystemCalls::copy_file_range)> copy_seam{&SystemCalls::copy_file_range,
                                                                       &ForcedWay::kernel_copy};
    ScopedSystemCall<decltype(SystemCalls::sendfile)> send_seam;

    // The comma expression saves the current sendfile entry before the constructor of send_seam
    // overwrites it. Saving it in the body would be too late: the table would already hold the
    // fake, which would then call itself without end.
    explicit ForcedWay(Way chosen)
        : send_seam(&SystemCalls::sendfile, (system_calls_real_sendfile = system_calls().sendfile, &ForcedWay::send)) {
        way = chosen;
        // The counters are static and outlive each instance, so they start again at zero here.
        clones = kernel_copies = sendfiles = 0;
    }
};

// Counts the chunks that land while in scope; `on_chunk` runs after each.
struct ChunkLog {
    std::atomic<int> chunks{0};
    std::function<void()> on_chunk;
    ChunkLog() {
        // The hook keeps a pointer to this object. The atomic member makes the struct neither
        // copyable nor movable, so that pointer stays valid until the destructor clears the hook.
        set_copy_step_hook([this](CopyStep step, const stdfs::path&) {
            if (step != CopyStep::ChunkCopied) return;
            ++chunks;
            if (on_chunk) on_chunk();
        });
    }
    ~ChunkLog() { set_copy_step_hook(nullptr); }
};

TEST(CopyFilePartial, EveryWayGivesTheSameBytesAndCountsThem) {
    // An empty file, a single byte, one byte past a 1 MiB chunk, and several chunks with a
    // remainder.
    const std::vector<std::size_t> sizes = {0, 1, kMiB + 1, 9 * kMiB + 7};
    const std::vector<Way> ways = {Way::Clone, Way::KernelCopy, Way::Sendfile, Way::Buffer,
                                   Way::KernelCopyFindsNothing};
    for (const Way way : ways) {
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(::testing::Message() << "way " << static_cast<int>(way) << ", size " << size);
            TempDir dir;
            const std::string bytes = pattern_bytes(size);
            write_file(dir / "source", bytes);
            ForcedWay forced(way);
            ChunkLog log;
            Job job;
            ASSERT_TRUE(copy_file_partial(dir / "source", dir / "copy", job.progress, job.control));
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
            EXPECT_TRUE(read_file(dir / "copy") == bytes);
            EXPECT_EQ(job.progress.done_bytes.load(), size);
            if (size == 0) {
                EXPECT_EQ(ForcedWay::clones.load(), 0) << "no clone is asked for an empty file";
                // The counts below suppose at least one byte to move, so an empty file skips them.
                continue;
            }
            switch (way) {
                case Way::Clone:
                    EXPECT_EQ(log.chunks.load(), 1) << "a clone counts the whole size at once";
                    EXPECT_EQ(ForcedWay::kernel_copies.load(), 0);
                    break;
                case Way::KernelCopy:
                    EXPECT_GT(ForcedWay::kernel_copies.load(), 0);
                    EXPECT_EQ(ForcedWay::sendfiles.load(), 0);
                    break;
                case Way::Sendfile:
                    EXPECT_GT(ForcedWay::sendfiles.load(), 0);
                    break;
                case Way::Buffer:
                    // One refusal is enough: even with ten chunks, sendfile is tried once and not
                    // again for each chunk.
                    EXPECT_EQ(ForcedWay::sendfiles.load(), 1);
                    // Rounds up to whole chunks: 1 byte gives 1, 1 MiB + 1 gives 2, and 9 MiB + 7
                    // gives 10.
                    EXPECT_EQ(log.chunks.load(), static_cast<int>((size + kMiB - 1) / kMiB));
                    break;
                case Way::KernelCopyFindsNothing:
                    EXPECT_EQ(ForcedWay::sendfiles.load(), 0) << "straight to the buffer";
                    break;
            }
        }
    }
}

TEST(CopyFilePartial, CarriesModeModificationTimeAndTagsButNotAccessTime) {
    TempDir dir;
    write_file(dir / "source", "contents");
    ASSERT_EQ(::chmod((dir / "source").c_str(), 0751), 0);
    // The first entry is the access time and the second the modification time. The nanoseconds of
    // the second show whether the copy keeps more than whole seconds.
    const struct timespec times[2] = {{978307200, 0}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "source").c_str(), times, 0), 0);
    const std::string tags = "red,work";
    // Not each file system takes user attributes. Where setting one fails, the tag check at the
    // end is left out instead of failing the test.
    const bool has_tags = ::setxattr((dir / "source").c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) == 0;

    Job job;
    ASSERT_TRUE(copy_file_partial(dir / "source", dir / "copy", job.progress, job.control));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    // The copy gets an access time of its own, which cannot be foretold, so it is only told apart
    // from that of the source.
    EXPECT_NE(st.st_atim.tv_sec, 978307200);
    if (has_tags) {
        char value[64] = {};
        const ssize_t got = ::getxattr((dir / "copy").c_str(), "user.xdg.tags", value, sizeof value);
        EXPECT_EQ(std::string(value, got > 0 ? static_cast<std::size_t>(got) : 0), tags);
    }
}

TEST(CopyFilePartial, ExistingDestinationFailsBeforeAnythingIsWritten) {
    TempDir dir;
    write_file(dir / "source", "new");
    write_file(dir / "copy", "kept");
    // The target does not exist, so opening the link for creation without O_EXCL would make the
    // file elsewhere and give the mistake away.
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "link").c_str()), 0);
    Job job;
    for (const char* name : {"copy", "link"}) {
        auto copied = copy_file_partial(dir / "source", dir / name, job.progress, job.control);
        ASSERT_FALSE(copied);
        EXPECT_TRUE(copied.error().is_os_error(EEXIST));
    }
    EXPECT_EQ(read_file(dir / "copy"), "kept");
    EXPECT_FALSE(stdfs::exists(dir / "elsewhere")) << "a link at the destination is never followed";
    EXPECT_EQ(job.progress.done_bytes.load(), 0u);
}

TEST(CopyFilePartial, StopAfterOneChunkWritesNoFurtherChunk) {
    // Clone is left out because it counts the whole file in one step, which leaves no later chunk
    // to hold back.
    for (const Way way : {Way::KernelCopy, Way::Sendfile, Way::Buffer}) {
        SCOPED_TRACE(static_cast<int>(way));
        TempDir dir;
        write_file(dir / "source", pattern_bytes(4 * kMiB));
        ForcedWay forced(way);
        Job job;
        ChunkLog log;
        log.on_chunk = [&] { job.control.stopped = true; };
        auto copied = copy_file_partial(dir / "source", dir / "copy", job.progress, job.control);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error(), SystemError::stopped());
        EXPECT_EQ(log.chunks.load(), 1);
        // After a stop the unfinished copy is still there, and its length must agree with the
        // bytes counted.
        EXPECT_EQ(stdfs::file_size(dir / "copy"), job.progress.done_bytes.load());
        // Only an upper bound, since the kernel may move less than a full chunk in one call.
        EXPECT_LE(job.progress.done_bytes.load(), kMiB);
    }
}

TEST(CopyFilePartial, CopiesAcrossDevices) {
    TempDir build_side;
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = "/dev/shm/quillon-copy-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
    const stdfs::path memory = pattern;
    struct stat a {
    }, b{};
    ::stat(memory.c_str(), &a);
    ::stat(stdfs::current_path().c_str(), &b);
    // On a single device the copy would not cross anything, and passing would prove nothing.
    if (a.st_dev == b.st_dev) {
        stdfs::remove_all(memory);
        GTEST_SKIP() << "/dev/shm and the build folder share a device";
    }
    const std::string bytes = pattern_bytes(3 * kMiB + 5);
    write_file(memory / "source", bytes);
    // The process number keeps runs that share a build folder from taking each other's name.
    const stdfs::path copy = stdfs::current_path() / ("quillon-copy-test-" + std::to_string(::getpid()));
    Job job;
    auto copied = copy_file_partial(memory / "source", copy, job.progress, job.control);
    // The result is read and both places are cleaned up before the first ASSERT, which would leave
    // the function and the files behind.
    const std::string arrived = read_file(copy);
    stdfs::remove(copy);
    stdfs::remove_all(memory);
    ASSERT_TRUE(copied) << copied.error().text;
    EXPECT_TRUE(arrived == bytes);
}

TEST(InPlaceRewrite, PartialPathIsBesideTheFile) {
    EXPECT_EQ(partial_path_for("/d/x.jpg"), stdfs::path("/d/.x.jpg.quillon-partial"));
    EXPECT_EQ(partial_path_for("x.jpg"), stdfs::path(".x.jpg.quillon-partial"));
    // A byte that is not valid UTF-8 has to pass through unchanged, since file names are plain
    // bytes here.
    EXPECT_EQ(partial_path_for("/d/caf\xe9"), stdfs::path("/d/.caf\xe9.quillon-partial"));
    // A path ending in two dots has no file name to use, so only the leading dot and the suffix
    // remain.
    EXPECT_EQ(partial_path_for("/d/.."), stdfs::path("/d/..quillon-partial"));
}

// A partial file at `partial` as a run of an earlier boot left it, its owner file beside it.
void leave_dead_partial(const stdfs::path& partial, std::string_view contents) {
    write_file(partial, std::string(contents));
    struct stat made {};
    // An ASSERT in this helper ends only the helper. The calling test records the failure but runs
    // on.
    ASSERT_EQ(::lstat(partial.c_str(), &made), 0);
    const std::optional<PartialOwner> self = PartialOwner::current();
    ASSERT_TRUE(self) << "this process cannot be told apart from others here";
    // Only the boot differs; process number and start time are those of this running process. The
    // partial therefore counts as dead because of the boot alone.
    const PartialOwner earlier_boot{"00000000-0000-0000-0000-000000000000", self->pid, self->start_ticks};
    ASSERT_TRUE(write_partial_owner(partial, made, earlier_boot));
}

TEST(InPlaceRewrite, KeepsPermissionBitsAndTagsAndReplacesAStalePartial) {
    TempDir dir;
    const stdfs::path file = dir / "photo.jpg";
    write_file(file, "old contents");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const std::string tags = "holiday";
    const bool has_tags = ::setxattr(file.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) == 0;
    const stdfs::path partial = partial_path_for(file);
    leave_dead_partial(partial, "left by a crash");

    PartialClaim claim;
    // Created with 0600 although the file has 0640, so the final mode can only come from
    // restore_attributes.
    auto fd = create_partial_file(partial, 0600, &claim);
    ASSERT_TRUE(fd) << fd.error().text;
    EXPECT_TRUE(stdfs::exists(owner_file_for(partial))) << "the new partial is claimed for this process";
    struct stat st {};
    ASSERT_EQ(::fstat(fd->get(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An empty file shows that the stale contents were dropped, not written over from the start.
    EXPECT_EQ(st.st_size, 0);
    ASSERT_EQ(::write(fd->get(), "new", 3), 3);
    ASSERT_EQ(::fsync(fd->get()), 0);
    // Has to come before the commit, which puts the partial in the place of the file whose mode
    // and tags are read here.
    ASSERT_TRUE(restore_attributes(file, partial));
    ASSERT_TRUE(commit_partial_file(file, partial));

    EXPECT_EQ(read_file(file), "new");
    EXPECT_FALSE(stdfs::exists(partial));
    // The commit moves only the partial. The owner file beside it goes when the claim is released.
    claim.release();
    EXPECT_FALSE(stdfs::exists(owner_file_for(partial)));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (has_tags) {
        char value[64] = {};
        const ssize_t got = ::getxattr(file.c_str(), "user.xdg.tags", value, sizeof value);
        EXPECT_EQ(std::string(value, got > 0 ? static_cast<std::size_t>(got) : 0), tags);
    }
}

TEST(InPlaceRewrite, PlantedLinkAtThePartialNameIsNotFollowed) {
    TempDir dir;
    write_file(dir / "victim", "untouched");
    // The two modes differ on purpose: if restoring attributes went through the link, the victim
    // would change from 0644 to 0600.
    ASSERT_EQ(::chmod((dir / "victim").c_str(), 0644), 0);
    write_file(dir / "file", "x");
    ASSERT_EQ(::chmod((dir / "file").c_str(), 0600), 0);
    const stdfs::path partial = partial_path_for(dir / "file");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), partial.c_str()), 0);

    auto fd = create_partial_file(partial);
    ASSERT_FALSE(fd);
    EXPECT_TRUE(fd.error().is_os_error(EEXIST));
    EXPECT_TRUE(stdfs::is_symlink(partial)) << "only a regular file is taken for a stale partial";
    EXPECT_FALSE(restore_attributes(dir / "file", partial));
    EXPECT_EQ(read_file(dir / "victim"), "untouched");
    EXPECT_EQ(stdfs::status(dir / "victim").permissions(), stdfs::perms(0644));
}

TEST(InPlaceRewrite, AFileUnderThePartialNameThatNoDeadRunLeftStays) {
    const std::optional<PartialOwner> self = PartialOwner::current();
    ASSERT_TRUE(self);
    // Without an owner file, or claimed by a process still running (this one).
    for (const bool claimed : {false, true}) {
        SCOPED_TRACE(claimed ? "claimed by a running copy" : "the user's own file");
        TempDir dir;
        const stdfs::path partial = partial_path_for(dir / "notes.txt");
        write_file(partial, "the user's words");
        if (claimed) {
            struct stat made {};
            ASSERT_EQ(::lstat(partial.c_str(), &made), 0);
            // The record names this process in the current boot, so its owner is alive, unlike the
            // one leave_dead_partial writes.
            ASSERT_TRUE(write_partial_owner(partial, made, *self));
        }

        auto fd = create_partial_file(partial);
        ASSERT_FALSE(fd);
        EXPECT_TRUE(fd.error().is_os_error(EEXIST));
        EXPECT_EQ(read_file(partial), "the user's words");
    }
}

int failing_rename(int, const char*, int, const char*, unsigned) {
    errno = EIO;
    return -1;
}

TEST(InPlaceRewrite, AFailedStepLeavesTheOriginalAsItWas) {
    TempDir dir;
    const stdfs::path file = dir / "doc.txt";
    write_file(file, "original");
    const stdfs::path partial = partial_path_for(file);
    write_file(partial, "rewritten");

    EXPECT_FALSE(restore_attributes(dir / "missing", partial));
    {
        // The inner block limits the fake to one commit. The later commit runs on the real call,
        // so it fails because its partial is missing and not because of the fake.
        ScopedSystemCall<decltype(SystemCalls::renameat2)> seam(&SystemCalls::renameat2, &failing_rename);
        auto committed = commit_partial_file(file, partial);
        ASSERT_FALSE(committed);
        EXPECT_TRUE(committed.error().is_os_error(EIO));
    }
    EXPECT_EQ(read_file(file), "original");
    EXPECT_FALSE(commit_partial_file(file, dir / "no-partial"));
    EXPECT_EQ(read_file(file), "original");
}

}  // namespace
}  // namespace quillon::fs
