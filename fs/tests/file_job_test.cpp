/*
 * Runs copy, move and duplicate jobs through run_file_job in temporary folders and checks the
 * outcome lists, the progress counters and the files left behind. The fixture owns the progress,
 * control and resolver objects that test and job share. Pause and stop tests run the job on a
 * second thread and steer it through flags in the control object, with step hooks marking the
 * point to act on. Such a thread must be released and joined before the test returns, on the
 * failing paths too. The free space tests put a fake in place of statfs, and two smaller groups
 * check the room calculation and the number of copy workers directly.
 */
#include "fs/file_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fs/copy_file.h"
#include "fs/network_mount.h"
#include "fs/path_key.h"
#include "fs/system_calls.h"
#include "fs/tests/support/fs_test_support.h"
#include "fs/tests/transfer_test_support.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::ScriptedResolver;
using testing::TempDir;
using testing::write_file;

using Done = std::vector<std::pair<stdfs::path, stdfs::path>>;

// Waits up to 30 s for the job thread to reach `reached`; answers whether it did.
template <typename F>
bool reached_within_30s(F reached) {
    // The steady clock is not moved by changes to the system time, so the limit stays 30 s.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reached() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Asked once more after the loop, so a condition that came true during the last sleep still
    // counts.
    return reached();
}

// What the faked statfs answers: this many blocks of one byte.
std::uint64_t g_available_bytes = 0;
// Shows whether a job asked for the free space at all, and how often.
int g_statfs_calls = 0;

int fake_statfs(const char*, struct ::statfs* info) {
    ++g_statfs_calls;
    *info = {};
    // The block size differs from the fragment size on purpose. Code that multiplied by f_bsize
    // would see 4096 times the intended room.
    info->f_bsize = 4096;
    info->f_frsize = 1;
    info->f_bavail = g_available_bytes;
    return 0;
}

struct FakeRoom {
    // Resets the counter as well, so each FakeRoom starts a fresh count for its test.
    explicit FakeRoom(std::uint64_t bytes) {
        g_available_bytes = bytes;
        g_statfs_calls = 0;
    }
    ScopedSystemCall<decltype(SystemCalls::statfs)> seam{&SystemCalls::statfs, &fake_statfs};
};

void make_sized_file(const stdfs::path& path, off_t size) {
    write_file(path, "");
    // Growing an empty file this way sets its length without writing data. The assertion only
    // leaves this helper, so a test goes on after a failure here.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

struct FileJob : ::testing::Test {
    // Must stay the first member: src and dst are built from it, and members are initialised in
    // the order of their declaration.
    TempDir dir;
    stdfs::path src = dir / "src";
    stdfs::path dst = dir / "dst";
    std::shared_ptr<JobProgress> progress = std::make_shared<JobProgress>();
    std::shared_ptr<JobControl> control = std::make_shared<JobControl>();
    // Scripted with no answers, because no test here sets up a name conflict.
    std::shared_ptr<ScriptedResolver> resolver = std::make_shared<ScriptedResolver>(std::vector<ConflictChoice>{});

    void SetUp() override {
        stdfs::create_directories(src);
        stdfs::create_directories(dst);
    }

    // Runs the job on the calling thread and returns when it ends. The helper does not reset
    // progress or control, so two runs in one test share both.
    TransferOutcome run(TransferOperation operation, const std::vector<stdfs::path>& sources,
                        const stdfs::path& destination) {
        return run_file_job(operation, sources, destination, progress, control, resolver);
    }
};

TEST_F(FileJob, EmptySourcesGiveAnEmptyOutcome) {
    const TransferOutcome outcome = run(TransferOperation::Copy, {}, dst);
    EXPECT_TRUE(outcome.done.empty());
    EXPECT_TRUE(outcome.problems.empty());
    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(progress->measuring.load());
    EXPECT_EQ(progress->total_items.load(), 0u);
}

TEST_F(FileJob, CopiesMeasuresAndCountsEveryItem) {
    write_file(src / "tree" / "a", "1234");
    write_file(src / "tree" / "sub" / "b", "56");
    write_file(src / "single", "789");
    const TransferOutcome outcome = run(TransferOperation::Copy, {src / "tree", src / "single"}, dst);
    // The outcome lists the selected sources only. What lies inside tree appears in the progress
    // counters but not here.
    EXPECT_EQ(outcome.done, (Done{{src / "tree", dst / "tree"}, {src / "single", dst / "single"}}));
    EXPECT_TRUE(outcome.problems.empty());
    // The five items are tree, a, sub, b and single, so folders count too. The bytes come from the
    // files alone: 4 + 2 + 3 = 9.
    EXPECT_EQ(progress->total_items.load(), 5u);
    EXPECT_EQ(progress->total_bytes.load(), 9u);
    EXPECT_EQ(progress->done_items.load(), 5u);
    EXPECT_EQ(progress->done_bytes.load(), 9u);
    EXPECT_EQ(progress->current_item(), "single");
    EXPECT_EQ(read_file(dst / "tree" / "sub" / "b"), "56");
}

TEST_F(FileJob, DuplicatesLandBesideTheirSources) {
    write_file(src / "2024.backup" / "inside", "x");
    write_file(src / ".bashrc", "y");
    write_file(src / "archive.tar.gz", "z");
    const TransferOutcome outcome =
        run(TransferOperation::Duplicate, {src / "2024.backup", src / ".bashrc", src / "archive.tar.gz"}, dst);
    // Only a file's last extension moves behind " copy", so archive.tar.gz becomes archive.tar
    // copy.gz. The dot in a folder name and the leading dot of .bashrc start no extension.
    EXPECT_EQ(outcome.done, (Done{{src / "2024.backup", src / "2024.backup copy"},
                                  {src / ".bashrc", src / ".bashrc copy"},
                                  {src / "archive.tar.gz", src / "archive.tar copy.gz"}}));
    // A duplicate goes beside its source, and the destination passed to the job stays unused.
    EXPECT_TRUE(names_in(dst).empty());
}

TEST_F(FileJob, ADestinationThatIsNoFolderIsOneProblemAndNothingIsDone) {
    write_file(src / "a", "1");
    write_file(src / "b", "2");
    write_file(dir / "a-file", "f");
    struct Case {
        stdfs::path destination;
        const char* reason;
    };
    for (const Case& c : {Case{dir / "missing", "No such file or directory (os error 2)"},
                          Case{dir / "a-file", "Not a directory (os error 20)"}}) {
        SCOPED_TRACE(c.destination.string());
        const TransferOutcome outcome = run(TransferOperation::Move, {src / "a", src / "b"}, c.destination);
        // One problem for the job, recorded on the destination, and not one for each of the two
        // sources.
        ASSERT_EQ(outcome.problems.size(), 1u);
        EXPECT_EQ(outcome.problems[0].path, c.destination);
        EXPECT_EQ(outcome.problems[0].reason, c.reason);
        EXPECT_TRUE(outcome.done.empty());
        EXPECT_TRUE(outcome.skipped.empty());
        EXPECT_TRUE(outcome.replaced.empty());
        EXPECT_FALSE(outcome.stopped);
    }
    EXPECT_EQ(names_in(src), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileJob, AnItemThatCannotBeMeasuredIsRecordedOnceAndNeverTransferred) {
    write_file(src / "locked" / "inner" / "file", "x");
    write_file(src / "locked" / "visible", "y");
    write_file(src / "other", "z");
    // Without any permission bits the folder cannot be listed, so measuring locked fails below its
    // top level. Root would pass regardless, hence the unprivileged run.
    ASSERT_EQ(::chmod((src / "locked" / "inner").c_str(), 0), 0);
    // Everything else is opened wide, which leaves inner as the only obstacle.
    for (const auto& folder : {dir.path(), src, src / "locked", dst}) ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);

    const std::string result = testing::run_unprivileged([&]() -> std::string {
        const TransferOutcome outcome = run(TransferOperation::Copy, {src / "locked", src / "other"}, dst);
        if (outcome.problems.size() != 1) return "expected one problem, got " + std::to_string(outcome.problems.size());
        // The problem is recorded on the selected item, not on the inner folder that caused it.
        if (outcome.problems[0].path != src / "locked") return "problem on " + outcome.problems[0].path.string();
        if (outcome.problems[0].reason != "Permission denied (os error 13)")
            return "wrong reason: " + outcome.problems[0].reason;
        if (outcome.done != Done{{src / "other", dst / "other"}}) return "the other item was not the one done";
        // The readable file in locked must not arrive either: an item that cannot be measured in
        // full is left out as a whole.
        if (names_in(dst) != std::vector<std::string>{"other"}) return "something of the locked folder arrived";
        return "";
    });
    EXPECT_EQ(result, "");
}

// Jobs whose sources lie in /dev/shm, on another drive than the destination.
struct FreeSpace : FileJob {
    // Stays empty until SetUp has found a second drive. The tests use it unchecked, because their
    // bodies do not run once SetUp has skipped.
    std::optional<testing::RemovedAtEnd> other;

    void SetUp() override {
        // The base SetUp comes first, since it creates the src folder that near is written into.
        FileJob::SetUp();
        auto made = testing::OtherDriveDir::make(dir);
        if (!made) GTEST_SKIP() << "/dev/shm is missing or on the same drive as the temporary folder";
        other.emplace(*made);
        make_sized_file(other->path() / "far", 1'000'000);
        make_sized_file(src / "near", 500'000);
    }
};

TEST_F(FreeSpace, TooLittleRoomStopsTheJobBeforeAnythingIsTouched) {
    // Far alone would fit with its 1,000,000 bytes. The refusal shows that near is added as well,
    // although it already lies on the destination's drive: together they need 1,500,000.
    FakeRoom room(1'400'000);
    const TransferOutcome outcome = run(TransferOperation::Move, {src / "near", other->path() / "far"}, dst);
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_EQ(outcome.problems[0].path, dst);
    EXPECT_EQ(outcome.problems[0].reason, "needs 1 MB but only 1 MB are free there");
    EXPECT_TRUE(outcome.done.empty());
    EXPECT_TRUE(names_in(dst).empty());
    // Near comes first in the list and would move without copying, so finding it here shows that
    // the check ran before the first item.
    EXPECT_EQ(names_in(src), std::vector<std::string>{"near"});
}

TEST_F(FreeSpace, ExactlyEnoughRoomProceeds) {
    // Exactly the sum of the two files. Only a need above the free room is refused, not an equal
    // one.
    FakeRoom room(1'500'000);
    const TransferOutcome outcome = run(TransferOperation::Copy, {other->path() / "far", src / "near"}, dst);
    EXPECT_TRUE(outcome.problems.empty());
    EXPECT_EQ(names_in(dst), (std::vector<std::string>{"far", "near"}));
    // The room is asked for once for the whole job, not for each source.
    EXPECT_EQ(g_statfs_calls, 1);
}

TEST_F(FreeSpace, AMoveOnOneDriveAndADuplicateMakeNoCheck) {
    // With no room at all, any check would refuse the job. Both jobs getting through, with a call
    // count of 0, shows that none was made.
    FakeRoom room(0);
    const TransferOutcome moved = run(TransferOperation::Move, {src / "near"}, dst);
    EXPECT_TRUE(moved.problems.empty());
    // Far lies on the other drive than dst, but its duplicate lands beside it, so the
    // destination's free room does not matter.
    const TransferOutcome duplicated = run(TransferOperation::Duplicate, {other->path() / "far"}, dst);
    EXPECT_TRUE(duplicated.problems.empty());
    EXPECT_EQ(g_statfs_calls, 0);
    EXPECT_EQ(names_in(dst), std::vector<std::string>{"near"});
    EXPECT_EQ(names_in(other->path()), (std::vector<std::string>{"far", "far copy"}));
}

TEST(AvailableBytes, MultipliesByTheFragmentSizeAndRefusesOverflow) {
    struct Case {
        unsigned long blocks;
        long block_size;
        long fragment_size;
        std::optional<std::uint64_t> expected;
    };
    // Static so that the fake below can read it without a capture, which it needs to be usable as
    // a plain function pointer.
    static Case current{};
    // The first case gives 10 × 1024 = 10240. With a fragment size of 0 the block size takes its
    // place: 10 × 4096 = 40960. The largest count times 4096 does not fit into 64 bits and gives
    // no value instead of a wrapped, much too small one.
    for (const Case& c :
         {Case{10, 4096, 1024, 10240}, Case{10, 4096, 0, 40960}, Case{~0UL, 4096, 4096, std::nullopt}}) {
        current = c;
        ScopedSystemCall<decltype(SystemCalls::statfs)> seam(&SystemCalls::statfs,
                                                             [](const char*, struct ::statfs* info) {
                                                                 *info = {};
                                                                 info->f_bavail = current.blocks;
                                                                 info->f_bsize = current.block_size;
                                                                 info->f_frsize = current.fragment_size;
                                                                 return 0;
                                                             });
        EXPECT_EQ(available_bytes("/"), c.expected);
    }
}

TEST(CopyWorkers, TwoOnANetworkMountElseFour) {
    // Takes a function that supplies the mount table and one that supplies the time, so the test
    // depends on no mounts of the machine.
    MountTableCache mounts(
        [] {
            MountMap map;
            map[path_key("/")] = {"ext4", "/dev/vda"};
            map[path_key("/mnt/nas")] = {"nfs4", "nas:/export"};
            map[path_key("/run/user/1000/gvfs")] = {"fuse.gvfsd-fuse", "gvfsd-fuse"};
            map[path_key("/mnt/disk")] = {"ext4", "/dev/sdb1"};
            return map;
        },
        [] { return std::chrono::steady_clock::now(); });
    // Both "/" and "/mnt/nas" lie above this path, and the deeper mount decides. Likewise
    // /home/user has only "/" above it and gets the answer for ext4.
    EXPECT_EQ(copy_workers_for("/mnt/nas/photos", &mounts), 2u);
    EXPECT_EQ(copy_workers_for("/run/user/1000/gvfs/smb-share:server=x/dir", &mounts), 2u);
    EXPECT_EQ(copy_workers_for("/mnt/disk/photos", &mounts), 4u);
    EXPECT_EQ(copy_workers_for("/home/user", &mounts), 4u);
    // With an empty table no mount is found for the path, and it is treated like a local one.
    MountTableCache empty([] { return MountMap{}; }, [] { return std::chrono::steady_clock::now(); });
    EXPECT_EQ(copy_workers_for("/mnt/nas/photos", &empty), 4u);
}

TEST_F(FileJob, APauseBlocksAtTheNextItemUntilResumed) {
    write_file(src / "first", "1");
    write_file(src / "second", "2");
    // Runs as part of the copy, so the pause is already set when the job turns to its second item.
    testing::StepHook hook([&](CopyStep step, const stdfs::path& path) {
        if (step == CopyStep::FileCopied && path.filename() == "first")
            testing::set_run_flag(*control, &JobControl::paused, true);
    });
    // Written by the job thread and read only after the join, so it needs no lock.
    TransferOutcome outcome;
    std::thread job([&] { outcome = run(TransferOperation::Copy, {src / "first", src / "second"}, dst); });
    if (!reached_within_30s([&] { return stdfs::exists(dst / "first"); })) {
        // The pause has to be lifted before the join, or the join would wait forever. Returning
        // without a join is no way out either: destroying a thread that can still be joined ends
        // the program.
        testing::set_run_flag(*control, &JobControl::paused, false);
        job.join();
        FAIL() << "the first item was not copied in 30 s";
    }
    // Gives a job that ignores the pause time to copy the second file. A slow machine can at worst
    // hide such a mistake here, but cannot make a correct job fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stdfs::exists(dst / "second"));
    testing::set_run_flag(*control, &JobControl::paused, false);
    job.join();
    EXPECT_EQ(outcome.done.size(), 2u);
    EXPECT_FALSE(outcome.stopped);
}

TEST_F(FileJob, APauseBlocksBetweenChunksUntilResumed) {
    const std::string big(3 * kCopyChunkBytes, 'x');
    write_file(src / "big", big);
    // Without cloning the file has to be copied in chunks, which is what gives the hook its
    // ChunkCopied steps to act on.
    ScopedSystemCall<decltype(SystemCalls::clone_file)> no_clone(&SystemCalls::clone_file, [](int, int) {
        errno = EOPNOTSUPP;
        return -1;
    });
    // Atomic because the copy counts it up while the test thread reads it.
    std::atomic<int> chunks{0};
    testing::StepHook hook([&](CopyStep step, const stdfs::path&) {
        // fetch_add returns the old value, so only the first chunk sets the pause. After the
        // resume, the later chunks pass without pausing again.
        if (step == CopyStep::ChunkCopied && chunks.fetch_add(1) == 0)
            testing::set_run_flag(*control, &JobControl::paused, true);
    });
    TransferOutcome outcome;
    std::thread job([&] { outcome = run(TransferOperation::Copy, {src / "big"}, dst); });
    if (!reached_within_30s([&] { return chunks.load() != 0; })) {
        testing::set_run_flag(*control, &JobControl::paused, false);
        job.join();
        FAIL() << "no chunk was copied in 30 s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Still one chunk out of three after the wait, so the pause holds inside a file and not only
    // between items.
    EXPECT_EQ(chunks.load(), 1);
    testing::set_run_flag(*control, &JobControl::paused, false);
    job.join();
    EXPECT_TRUE(outcome.problems.empty());
    // The full comparison shows that the copy goes on where it was held, with no chunk lost or
    // doubled.
    EXPECT_EQ(read_file(dst / "big"), big);
}

TEST_F(FileJob, AStopWhilePausedEndsTheJobWithoutAProblem) {
    write_file(src / "first", "1");
    // Measuring never waits; the pause holds the job before its first item.
    testing::set_run_flag(*control, &JobControl::paused, true);
    TransferOutcome outcome;
    std::thread job([&] { outcome = run(TransferOperation::Copy, {src / "first"}, dst); });
    // The total is filled in while the pause is already set, so a value other than 0 means that
    // measuring got through.
    const bool measured = reached_within_30s([&] { return progress->total_items.load() != 0; });
    // The pause stays set, so the waiting job has to notice the stop by itself. Raised before the
    // check below, because both ways out join the thread.
    testing::set_run_flag(*control, &JobControl::stopped, true);
    if (!measured) {
        job.join();
        FAIL() << "the job measured nothing in 30 s";
    }
    job.join();
    // A stop by the user is reported in this flag alone and leaves no entry among the problems.
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(outcome.problems.empty());
    EXPECT_TRUE(outcome.done.empty());
    EXPECT_TRUE(names_in(dst).empty());
}

}  // namespace
}  // namespace quillon::fs
