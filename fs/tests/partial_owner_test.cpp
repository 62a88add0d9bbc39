/*
 * Checks what a copy leaves behind when its process dies and when those leftovers may be deleted.
 * A copy works under a hidden partial name, with an owner file beside it recording which process
 * made it. One test forks a child that is killed mid-copy, then repeats the copy and expects both
 * leftovers gone. The others lay down items and owner files by hand, then run the sweep or a copy
 * and compare what survives. Every case runs for a folder and for a single file.
 */
#include "fs/partial_owner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/copy_file.h"
#include "fs/copy_tree.h"
#include "fs/system_calls.h"
#include "fs/tests/support/fs_test_support.h"
#include "fs/tests/transfer_test_support.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Each call makes new progress and control objects, so a second copy in the same test starts with
// no counts or state from the first.
TransferContext owner_test_context() {
    TransferContext context;
    context.progress = std::make_shared<JobProgress>();
    context.control = std::make_shared<JobControl>();
    return context;
}

// Stands in for the clone call and fails with EOPNOTSUPP. A clone takes over the whole file in one
// call, which would leave no chunk boundary at which to kill the copy.
int refuse_clone(int, int) {
    errno = EOPNOTSUPP;
    return -1;
}

// Runs a copy of `source` to `target` in a child that is killed with SIGKILL as soon as
// the first bytes land, as a crash or a kill -9 would end the program.
void copy_and_die_midway(const stdfs::path& source, const stdfs::path& target) {
    // SIGKILL cannot be caught and runs no destructors, so it has to hit a separate process. An
    // ASSERT here returns from this helper only; the calling test runs on to its own checks.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const ScopedSystemCall<decltype(SystemCalls::clone_file)> no_clone{&SystemCalls::clone_file, &refuse_clone};
        // The hook and the replaced clone call are set after the fork, so they exist in the
        // child's memory alone and the parent's later copy runs normally.
        set_copy_step_hook([](CopyStep step, const stdfs::path&) {
            if (step == CopyStep::ChunkCopied) ::kill(::getpid(), SIGKILL);
        });
        auto context = owner_test_context();
        (void)copy_item(context, source, target);
        // Reached if the copy ends without being killed. The parent then sees a normal exit
        // instead of SIGKILL and fails; _exit also keeps the child from running the rest of the
        // test.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy was not killed midway";
}

TEST(PartialOwner, ACopyKilledMidwayLeavesAPartialThatTheNextCopyOfTheNameSweeps) {
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        TempDir dir;
        // Three chunks put the kill clearly midway: it comes after the first, with two still to
        // copy.
        const std::string big(3 * kCopyChunkBytes, 'x');
        const stdfs::path source = dir / "src";
        write_file(folder ? source / "inside" / "big" : source, big);
        const stdfs::path partial = dir / ".dst.quillon-partial";

        copy_and_die_midway(source, dir / "dst");
        ASSERT_TRUE(stdfs::exists(stdfs::symlink_status(partial)));
        ASSERT_TRUE(stdfs::exists(owner_file_for(partial)));

        auto context = owner_test_context();
        ASSERT_TRUE(copy_item(context, source, dir / "dst")) << "the leftover blocked the same copy";
        EXPECT_EQ(read_file(folder ? dir / "dst" / "inside" / "big" : dir / "dst"), big);
        // Comparing the whole listing shows that the partial and its owner file are both gone, and
        // that the second copy left nothing of its own.
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dst", "src"}));
    }
}

TEST(PartialOwner, SweepsOnlyWhatADeadRunOfThisUserProvablyLeft) {
    const std::optional<PartialOwner> self = PartialOwner::current();
    ASSERT_TRUE(self) << "this process cannot be told apart from others here";
    // How the owner file is laid down for a case: properly, not at all, for a different inode,
    // with unreadable text, or as a symbolic link.
    enum class Mark : std::uint8_t { Owner, None, OtherInode, Garbled, Linked };
    struct Case {
        const char* label;
        Mark mark;
        PartialOwner owner;
        // The two outcomes are separate because they can differ: an owner file naming another item
        // is removed while the item beside it stays.
        bool swept;
        bool owner_file_stays;
    };
    // Pid and start ticks are those of this live process, so the boot id alone has to show that
    // the owner is gone.
    const PartialOwner other_boot{"00000000-0000-0000-0000-000000000000", self->pid, self->start_ticks};
    // Same boot and same pid, but a start one tick later than the real one. A check by pid alone
    // would find a live process and keep the partial.
    const PartialOwner reused_id{self->boot_id, self->pid, self->start_ticks + 1};
    const Case cases[] = {
        {"a run of an earlier boot", Mark::Owner, other_boot, true, false},
        {"a process id taken by a later process", Mark::Owner, reused_id, true, false},
        {"this process, still running", Mark::Owner, *self, false, true},
        {"no owner file: the user's own", Mark::None, {}, false, false},
        {"an owner file naming another item", Mark::OtherInode, other_boot, false, false},
        {"an owner file that does not read as one", Mark::Garbled, other_boot, false, true},
        {"a link in the owner file's place", Mark::Linked, other_boot, false, true},
    };
    for (const bool folder : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (folder ? ", folder" : ", file"));
            TempDir dir;
            const stdfs::path partial = dir / ".report.quillon-partial";
            write_file(folder ? partial / "kept" : partial, "contents");
            // The owner file is tied to the item through this status, so it must be taken after
            // the item exists and before any mark is written.
            struct stat made {};
            ASSERT_EQ(::lstat(partial.c_str(), &made), 0);
            const stdfs::path owner_file = owner_file_for(partial);
            switch (c.mark) {
                case Mark::Owner:
                    ASSERT_TRUE(write_partial_owner(partial, made, c.owner));
                    break;
                case Mark::None:
                    break;
                case Mark::OtherInode: {
                    struct stat other = made;
                    // The recorded run is dead, yet the inode is one off from the item's. The item
                    // may be somebody else's under the same name, so it has to stay.
                    other.st_ino += 1;
                    ASSERT_TRUE(write_partial_owner(partial, other, c.owner));
                    break;
                }
                case Mark::Garbled:
                    write_file(owner_file, "pid 1\n");
                    break;
                case Mark::Linked: {
                    const stdfs::path elsewhere = dir / ".elsewhere.quillon-partial";
                    write_file(elsewhere, "");
                    // The mark carries the status of the real partial and a dead owner, so read
                    // through the link it would justify a sweep. The item written at elsewhere has
                    // a different inode from the one recorded, so it is not swept either and the
                    // count stays 0.
                    ASSERT_TRUE(write_partial_owner(elsewhere, made, c.owner));
                    ASSERT_EQ(::symlink(owner_file_for(elsewhere).c_str(), owner_file.c_str()), 0);
                    break;
                }
            }

            EXPECT_EQ(sweep_dead_partials_in(dir.path()), c.swept ? 1u : 0u);
            EXPECT_EQ(stdfs::exists(partial), !c.swept);
            // symlink_status looks at the link itself, so a link in the owner file's place counts
            // as present even if its target has gone.
            EXPECT_EQ(stdfs::exists(stdfs::symlink_status(owner_file)), c.owner_file_stays);
            if (!c.swept) {
                EXPECT_EQ(read_file(folder ? partial / "kept" : partial), "contents");
            }
        }
    }
}

TEST(PartialOwner, AnUnmarkedItemUnderThePartialNameFailsTheCopyByNameAndStays) {
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        TempDir dir;
        write_file(folder ? dir / "src" / "inside" : dir / "src", "new");
        const stdfs::path partial = dir / ".dst.quillon-partial";
        write_file(folder ? partial / "mine" : partial, "the user's own");
        auto context = owner_test_context();
        auto copied = copy_tree(context, dir / "src", dir / "dst");
        // The refusal may come back as an error of the whole call or as an entry in the failures
        // list. This check accepts both and guarantees that front() below has an element.
        ASSERT_FALSE(copied.has_value() && copied->failures.empty());
        const std::string text = copied ? copied->failures.front().reason : copied.error().text;
        EXPECT_EQ(text, partial.string() +
                            " is in the way: a copy still under way, or an item this program cannot tell it left "
                            "behind; remove it if no copy is running");
        EXPECT_EQ(read_file(folder ? partial / "mine" : partial), "the user's own");
        EXPECT_FALSE(stdfs::exists(dir / "dst"));
    }
}

}  // namespace
}  // namespace quillon::fs
