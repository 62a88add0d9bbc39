/*
 * Checks that emptying a folder stays within that folder and its device, running
 * remove_tree_on_device on real temporary trees. Success carries a flag saying whether something
 * was kept, which the tests read apart from the error. SwapForLink hooks into the walk to change
 * an entry between the reading of its status and its removal. The permission and mount tests run
 * their bodies through helpers that give back a string, where an empty one means success.
 */
#include "fs/remove_tree.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "fs/tests/support/fs_test_support.h"
#include "fs/tree_walk.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Uses lstat, so a link reports the device it lies on and not its target's. A failed lstat gives 0
// instead of ending the test.
dev_t device_of(const stdfs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_dev;
}

// Swaps the entry `name` for a link to `target` once, the moment the walk has read its
// status and before it acts on it.
struct SwapForLink {
    SwapForLink(std::string name, stdfs::path target) {
        // The hook owns copies of both names, and done makes the swap happen once: the link now
        // standing under the same name must not be swapped again.
        set_walk_step_hook([name = std::move(name), target = std::move(target), done = false](
                               WalkStep step, int folder, const char* entry) mutable {
            if (done || step != WalkStep::EntryRead || name != entry) return;
            done = true;
            // The original goes next to the target, outside the tree being removed. With name sub
            // and target outside, it becomes sub.aside beside outside, where the test can still
            // read it.
            const stdfs::path aside = stdfs::path(target).parent_path() / (name + ".aside");
            // folder is the descriptor the walk holds, so the swap happens in the very folder
            // being walked, whatever its path.
            ASSERT_EQ(::renameat(folder, entry, AT_FDCWD, aside.c_str()), 0);
            ASSERT_EQ(::symlinkat(target.c_str(), folder, entry), 0);
        });
    }
    // The hook outlives this object unless cleared, and would go on swapping entries in later
    // walks.
    ~SwapForLink() { set_walk_step_hook({}); }
};

TEST(RemoveTreeOnDevice, RemovesEverythingInsideButTheFolderItself) {
    TempDir dir;
    const stdfs::path root = dir / "root";
    write_file(root / "a", "a");
    write_file(root / "sub/deeper/b", "b");
    // A fifo is neither a file nor a folder, and opening one for reading can block until a writer
    // comes, so it has to be removed by name.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    auto kept = remove_tree_on_device(root, device_of(root));
    ASSERT_TRUE(kept) << kept.error().text;
    // The first check was for success; this one reads the value, which is false when nothing had
    // to be left in place.
    EXPECT_FALSE(*kept);
    EXPECT_TRUE(stdfs::is_directory(root));
    EXPECT_TRUE(stdfs::is_empty(root));
}

TEST(RemoveTreeOnDevice, ALinkToAFolderGoesAndTheFolderStays) {
    TempDir dir;
    write_file(dir / "elsewhere/keep", "keep");
    write_file(dir / "root/file", "x");
    stdfs::create_directory_symlink(dir / "elsewhere", dir / "root/link");
    auto kept = remove_tree_on_device(dir / "root", device_of(dir / "root"));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(*kept);
    EXPECT_TRUE(stdfs::is_empty(dir / "root"));
    EXPECT_EQ(read_file(dir / "elsewhere/keep"), "keep");
}

TEST(RemoveTreeOnDevice, AFolderSwappedForALinkMidWalkIsNotFollowed) {
    TempDir dir;
    write_file(dir / "outside/precious", "precious");
    write_file(dir / "root/sub/file", "x");
    SwapForLink swap("sub", dir / "outside");
    auto kept = remove_tree_on_device(dir / "root", device_of(dir / "root"));
    ASSERT_TRUE(kept) << kept.error().text;
    EXPECT_TRUE(stdfs::is_empty(dir / "root"));
    EXPECT_EQ(read_file(dir / "outside/precious"), "precious");
    // The walk had read sub as a folder, but the name then held a link. The link goes, while the
    // moved folder and the link's target both keep their contents.
    EXPECT_EQ(read_file(dir / "sub.aside/file"), "x");
}

TEST(RemoveTreeOnDevice, AFirstFailureEndsTheRemoval) {
    TempDir dir;
    write_file(dir / "root/locked/file", "x");
    // Without write permission on locked, its file cannot be unlinked. Both folders get an owner
    // other than root, and the temporary folder is opened to 0755 so that a different user can
    // reach them.
    ASSERT_EQ(::chmod((dir / "root/locked").c_str(), 0555), 0);
    ASSERT_EQ(::chown((dir / "root").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((dir / "root/locked").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Root passes permission checks, so the removal has to run without privileges for EACCES to
    // appear.
    const std::string unprivileged = testing::run_unprivileged([&]() -> std::string {
        auto kept = remove_tree_on_device(dir / "root", device_of(dir / "root"));
        if (kept) return "removal succeeded";
        if (!kept.error().is_os_error(EACCES)) return "unexpected error " + kept.error().text;
        return "";
    });
    EXPECT_EQ(unprivileged, "");
    EXPECT_EQ(read_file(dir / "root/locked/file"), "x");
}

TEST(RemoveTreeOnDevice, AMountInsideStaysUntouched) {
    TempDir dir;
    auto result = testing::run_in_mount_namespace([&]() -> std::string {
        const stdfs::path root = dir / "root";
        write_file(root / "a", "a");
        write_file(root / "sub/b", "b");
        stdfs::create_directories(root / "sub/mnt");
        // _exit ends the calling process at once, so after a failed mount this body gives back no
        // string.
        if (::mount("tmpfs", (root / "sub/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
        write_file(root / "sub/mnt/on-drive", "kept");
        // The tmpfs has its own device number, different from the root's, which is what marks the
        // boundary the removal must not cross.
        auto kept = remove_tree_on_device(root, device_of(root));
        // Findings are collected here and not returned on the spot, so the unmount below runs on
        // every path through these checks.
        std::string problem;
        if (!kept)
            problem = kept.error().text;
        else if (!*kept)
            problem = "nothing reported kept";
        else if (stdfs::exists(root / "a") || stdfs::exists(root / "sub/b"))
            problem = "files left";
        else if (read_file(root / "sub/mnt/on-drive") != "kept")
            problem = "the mounted drive was touched";
        ::umount2((root / "sub/mnt").c_str(), MNT_DETACH);
        return problem;
    });
    if (!result) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*result, "");
}

}  // namespace
}  // namespace quillon::fs
