/*
 * Checks copying whole trees and single items, the choice of free names, and the removal and
 * measuring of trees, on real files in temporary folders. Most copy tests build a source, make a
 * fresh context, and install a StepHook that looks at the disk or interferes at a given step. They
 * then compare the error, the progress counts and the names left in the folder. Because names_in
 * also lists hidden names, a staging folder or partial file left behind shows up as an extra
 * entry. The hook and the replaced table entries are process-wide, so they must outlive the copy
 * and be gone before the next test.
 */
#include "fs/copy_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/copy_file.h"
#include "fs/copy_names.h"
#include "fs/system_calls.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::size_t kMiB = 1024 * 1024;

// Each call makes new progress and control objects, so counts start at zero and a stop set in one
// test cannot reach another.
TransferContext make_context(std::size_t workers = 4) {
    TransferContext context;
    context.copy_workers = workers;
    context.progress = std::make_shared<JobProgress>();
    context.control = std::make_shared<JobControl>();
    return context;
}

int no_clone(int, int) {
    // This error says that the file system cannot clone, so the copy goes on by another way
    // instead of failing.
    errno = EOPNOTSUPP;
    return -1;
}

// Copies run in chunks even on a file system that clones, so a stop can land mid-file.
struct NoClone {
    ScopedSystemCall<decltype(SystemCalls::clone_file)> seam{&SystemCalls::clone_file, &no_clone};
};

// Runs `action` at every copy step while in scope; steps may come from several workers.
struct StepHook {
    explicit StepHook(std::function<void(CopyStep, const stdfs::path&)> action) {
        set_copy_step_hook([this, action = std::move(action)](CopyStep step, const stdfs::path& path) {
            // The lock lets actions change plain local variables of a test even when several
            // workers report steps. The mutex is not recursive, so an action must not itself run
            // into a copy step.
            std::lock_guard lock(mutex);
            action(step, path);
        });
    }
    ~StepHook() { set_copy_step_hook(nullptr); }
    std::mutex mutex;
};

std::vector<std::string> names_in(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Folder listings come in no set order, so the names are sorted before being compared with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const stdfs::path& path) {
    struct stat st {};
    // Uses lstat, so a link is judged by itself, and a missing path gives 0, which no permission
    // check takes for exposed.
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(FreeCopyName, NamesCopiesByStemAndExtension) {
    TempDir dir;
    struct Case {
        const char* name;
        bool is_folder;
        const char* expected;
    };
    // The new word goes before the last dot, so archive.tar.gz splits into archive.tar and gz. A
    // leading dot, a trailing dot or a folder name starts no extension, and the word then goes at
    // the end.
    const Case cases[] = {
        {"photo.jpg", false, "photo copy.jpg"},
        {"2024.backup", true, "2024.backup copy"},
        {".bashrc", false, ".bashrc copy"},
        {"notes.", false, "notes. copy"},
        {"archive.tar.gz", false, "archive.tar copy.gz"},
        {"README", false, "README copy"},
        {"caf\xe9.txt", false, "caf\xe9 copy.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain name has to be taken first, or it would be returned as it is.
        write_file(dir / c.name, "");
        auto name = free_copy_name(dir.path(), c.name, c.is_folder);
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, c.expected);
    }
    write_file(dir / "photo copy.jpg", "");
    // The first copy has no number, and the second starts at 2.
    EXPECT_EQ(free_copy_name(dir.path(), "photo.jpg", false).value(), "photo copy 2.jpg");
    EXPECT_EQ(free_copy_name(dir.path(), "free.txt", false).value(), "free.txt");
    // With Skip the plain name is passed over even though nothing has it.
    EXPECT_EQ(free_copy_name(dir.path(), "free.txt", false, PlainName::Skip).value(), "free copy.txt");
    // A dangling link takes its name as much as a file does.
    ASSERT_EQ(::symlink("nowhere", (dir / "free copy.txt").c_str()), 0);
    // Following the link would find nothing and call the name free, so the lookup has to see the
    // link itself.
    EXPECT_EQ(free_copy_name(dir.path(), "free.txt", false, PlainName::Skip).value(), "free copy 2.txt");
}

TEST(FreeCopyName, AllTakenFailsWithNoFreeName) {
    TempDir dir;
    write_file(dir / "r.pdf", "");
    for (int n = 1; n <= 10000; ++n) {
        // Follows the naming scheme: 1 gives "r copy.pdf", 2 gives "r copy 2.pdf", and so on up to
        // 10000. One name fewer would leave a free one to be found.
        const std::string name = n == 1 ? "r copy.pdf" : "r copy " + std::to_string(n) + ".pdf";
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    auto name = free_copy_name(dir.path(), "r.pdf", false);
    ASSERT_FALSE(name);
    EXPECT_EQ(name.error(), SystemError::make(ErrorKind::AlreadyExists, "no free name"));
}

// A source tree of folders, files of several sizes and links of every kind.
void make_tree(const stdfs::path& root) {
    // Tests rely on the totals of this tree: four files, three folders counting the root, and
    // three links. Adding an entry means changing those numbers too.
    write_file(root / "a.txt", "alpha");
    write_file(root / "empty", "");
    write_file(root / "sub" / "big.bin", std::string(kMiB + 1, 'b'));
    write_file(root / "sub" / "deeper" / "z", "z");
    ASSERT_EQ(::symlink("../a.txt", (root / "sub" / "relative").c_str()), 0);
    ASSERT_EQ(::symlink("/no/such/target", (root / "dangling").c_str()), 0);
    // A link to a folder has to arrive as a link. Walking into it would copy sub a second time.
    ASSERT_EQ(::symlink("sub", (root / "to-folder").c_str()), 0);
}

TEST(CopyTree, BuildsUnderAStagingFolderAndRenamesIntoPlace) {
    TempDir dir;
    make_tree(dir / "src");
    auto context = make_context();
    bool staged_before_placing = false;
    StepHook hook([&](CopyStep step, const stdfs::path& path) {
        if (step != CopyStep::BeforePlacing) return;
        EXPECT_EQ(path, dir / "dst");
        // At this step the whole tree must be complete under the hidden staging name while the
        // final name is still free, so nobody sees a half-built copy there.
        staged_before_placing =
            !stdfs::exists(dir / "dst") && stdfs::exists(dir / ".dst.quillon-partial" / "sub" / "big.bin");
    });

    auto plan = copy_tree(context, dir / "src", dir / "dst");
    ASSERT_TRUE(plan) << plan.error().text;
    EXPECT_TRUE(staged_before_placing);
    EXPECT_TRUE(plan->failures.empty());
    // Only source and copy are left, which shows that the staging folder was renamed and not
    // copied.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dst", "src"}));
    EXPECT_EQ(read_file(dir / "dst" / "a.txt"), "alpha");
    EXPECT_EQ(read_file(dir / "dst" / "sub" / "big.bin"), std::string(kMiB + 1, 'b'));
    EXPECT_EQ(read_file(dir / "dst" / "sub" / "deeper" / "z"), "z");
    EXPECT_EQ(stdfs::read_symlink(dir / "dst" / "sub" / "relative"), "../a.txt");
    EXPECT_EQ(stdfs::read_symlink(dir / "dst" / "dangling"), "/no/such/target");
    EXPECT_EQ(stdfs::read_symlink(dir / "dst" / "to-folder"), "sub");

    EXPECT_EQ(plan->files.size(), 4u);
    EXPECT_EQ(plan->folders.size(), 3u);
    EXPECT_EQ(plan->links.size(), 3u);
    EXPECT_EQ(plan->folders.front(), std::make_pair(dir / "src", dir / "dst"));
    for (const auto& [source, destination] : plan->files) {
        // The plan gives the final paths, not those inside the staging folder where the files were
        // first written.
        EXPECT_EQ(destination, dir / "dst" / source.lexically_relative(dir / "src"));
        EXPECT_TRUE(stdfs::exists(destination));
    }
    // Files count when complete, folders and links when planned.
    EXPECT_EQ(context.progress->done_items.load(), 4u + 3u + 3u);
    // The sum runs over the files alone: 5 for a.txt, 0 for empty, 1 MiB + 1 for big.bin and 1 for
    // z. Links and folders add no bytes.
    EXPECT_EQ(context.progress->done_bytes.load(), 5u + kMiB + 1 + 1);
}

TEST(CopyTree, SingleFileAndSingleLinkArriveWithoutPartialNames) {
    TempDir dir;
    write_file(dir / "file", "bytes");
    ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
    auto context = make_context();
    ASSERT_TRUE(copy_item(context, dir / "file", dir / "out"));
    ASSERT_TRUE(copy_item(context, dir / "link", dir / "out-link"));
    EXPECT_EQ(read_file(dir / "out"), "bytes");
    EXPECT_EQ(stdfs::read_symlink(dir / "out-link"), "file");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"file", "link", "out", "out-link"}));
    // Both copies share one context, so the count adds up across them: one file and one link.
    EXPECT_EQ(context.progress->done_items.load(), 2u);
}

TEST(CopyItem, AFifoInsideFailsOnlyItself) {
    TempDir dir;
    make_tree(dir / "src");
    ASSERT_EQ(::mkfifo((dir / "src" / "sub" / "pipe").c_str(), 0644), 0);
    auto context = make_context();
    auto copied = copy_item(context, dir / "src", dir / "dst");
    // The copy reports an error although the tree is put in place. Failures inside a folder are
    // collected and do not undo the rest.
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(),
              SystemError::make(ErrorKind::Other, "1 of the items inside could not be copied; the rest were. First: " +
                                                      (dir / "src" / "sub" / "pipe").string() +
                                                      ": a pipe, socket or device cannot be copied"));
    // Asks for the status of the name itself, so even a dangling link left there would count as
    // existing.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir / "dst" / "sub" / "pipe")));
    EXPECT_EQ(read_file(dir / "dst" / "sub" / "deeper" / "z"), "z");
    EXPECT_EQ(read_file(dir / "dst" / "a.txt"), "alpha");
    EXPECT_FALSE(stdfs::exists(dir / ".dst.quillon-partial"));
}

TEST(CopyItem, AnUnreadableFileFailsOnlyItself) {
    TempDir dir;
    write_file(dir / "src" / "secret", "hidden");
    write_file(dir / "src" / "open", "visible");
    ASSERT_EQ(::chmod((dir / "src" / "secret").c_str(), 0), 0);
    // The copy below runs without privileges, and that user has to be able to list the source and
    // create the copy here.
    for (const auto& folder : {dir.path(), dir / "src"}) ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);

    // The permission bits would not hold back root, so the copy runs unprivileged. The lambda
    // hands its finding back as text for the check outside.
    const std::string result = testing::run_unprivileged([&]() -> std::string {
        auto context = make_context();
        auto copied = copy_item(context, dir / "src", dir / "dst");
        if (copied) return "the copy succeeded";
        const std::string expected =
            "1 of the items inside could not be copied; the rest were. First: " + (dir / "src" / "secret").string() +
            ": Permission denied (os error 13)";
        if (copied.error().text != expected) return "wrong error: " + copied.error().text;
        if (read_file(dir / "dst" / "open") != "visible") return "the readable file did not arrive";
        if (stdfs::exists(dir / "dst" / "secret")) return "the unreadable file left a copy";
        return "";
    });
    EXPECT_EQ(result, "");
}

TEST(CopyItem, AFileCopiedOnItsOwnFailsWithItsOwnReasonAndTheEndThatFailed) {
    TempDir dir;
    write_file(dir / "note.txt", "mine");
    write_file(dir / "secret.txt", "hidden");
    ASSERT_EQ(::chmod((dir / "secret.txt").c_str(), 0), 0);
    ASSERT_EQ(::mkdir((dir / "read-only").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    struct Case {
        const char* label;
        stdfs::path source;
        stdfs::path target;
        std::string text;
    };
    // A failure at the target puts the target path before the reason, while a failure at the
    // source gives the reason alone.
    const Case cases[] = {
        {"into a folder that cannot be written", dir / "note.txt", dir / "read-only" / "note.txt",
         (dir / "read-only" / "note.txt").string() + ": Permission denied (os error 13)"},
        {"from a file that cannot be read", dir / "secret.txt", dir / "copy.txt", "Permission denied (os error 13)"},
    };
    const std::string result = testing::run_unprivileged([&]() -> std::string {
        for (const Case& c : cases) {
            auto context = make_context();
            auto copied = copy_item(context, c.source, c.target);
            if (copied) return std::string(c.label) + ": the copy succeeded";
            if (copied.error().text != c.text) return std::string(c.label) + ": wrong error: " + copied.error().text;
            // Adding a path to the text must not lose the error number or the kind, which callers
            // can test.
            if (!copied.error().is_os_error(EACCES) || copied.error().kind != ErrorKind::PermissionDenied)
                return std::string(c.label) + ": the error lost its kind";
        }
        return "";
    });
    EXPECT_EQ(result, "");
}

ssize_t no_space(int, off_t*, int, off_t*, std::size_t, unsigned) {
    errno = ENOSPC;
    return -1;
}

TEST(CopyItem, AFileInsideThatCannotBeWrittenIsNamedWhereItWasToGo) {
    TempDir dir;
    write_file(dir / "src" / "file", "bytes");
    // Without this, a file system that clones would finish the copy before the failing call was
    // ever reached.
    NoClone no_clone;
    ScopedSystemCall<decltype(SystemCalls::copy_file_range)> full{&SystemCalls::copy_file_range, &no_space};
    auto context = make_context();
    auto copied = copy_item(context, dir / "src", dir / "dst");
    ASSERT_FALSE(copied);
    // The path in the message is the final one under dst, although the write took place in the
    // staging folder, which is gone by then.
    EXPECT_EQ(copied.error().text, "1 of the items inside could not be copied; the rest were. First: " +
                                       (dir / "dst" / "file").string() + ": No space left on device (os error 28)");
}

TEST(CopyTree, StopInTheMiddleOfALargeFileLeavesNothing) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "in a folder" : "single file");
        TempDir dir;
        const stdfs::path source = folder ? dir / "src" : dir / "big";
        // Chunks hold at most 1 MiB, so this file takes at least four, and a stop after the first
        // chunk always finds work undone.
        write_file(folder ? source / "big" : source, std::string(4 * kMiB, 'x'));
        if (folder) write_file(source / "small", "s");
        NoClone no_clone;
        auto context = make_context(1);
        StepHook hook([&](CopyStep step, const stdfs::path&) {
            if (step == CopyStep::ChunkCopied) context.control->stopped = true;
        });
        auto plan = copy_tree(context, source, dir / "dst");
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error(), SystemError::stopped());
        // Only the source is left: no final name, no staging folder and no partial file.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{folder ? "src" : "big"});
    }
}

TEST(CopyTree, StopAfterTheLastFileStillRemovesTheCopy) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "in a folder" : "single file");
        TempDir dir;
        const stdfs::path source = folder ? dir / "src" : dir / "file";
        write_file(folder ? source / "file" : source, "data");
        auto context = make_context();
        StepHook hook([&](CopyStep step, const stdfs::path&) {
            // By now all the data has arrived and only the last steps remain. The stop has to be
            // noticed there too, or the copy would still be placed.
            if (step == CopyStep::FileCopied) context.control->stopped = true;
        });
        auto plan = copy_tree(context, source, dir / "dst");
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error(), SystemError::stopped());
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{folder ? "src" : "file"});
        // Progress is not taken back when the copy is removed. The folder case counts the folder
        // and its file, the other just the file.
        EXPECT_EQ(context.progress->done_items.load(), folder ? 2u : 1u);
        EXPECT_EQ(context.progress->done_bytes.load(), 4u);
    }
}

TEST(CopyTree, ANameTakenJustBeforePlacingIsNeverOverwritten) {
    struct Case {
        const char* label;
        bool folder_source;
        bool make_folder;  // the intruder is an empty folder rather than a file
        bool also_stop;
    };
    // A plain rename would silently replace a file with a file, or an empty folder with a folder.
    // Those two pairs show that placing refuses a taken name; the mixed pairs have to end with the
    // same error.
    const Case cases[] = {
        {"file over file", false, false, false},   {"file over empty folder", false, true, false},
        {"folder over file", true, false, false},  {"folder over empty folder", true, true, false},
        {"file, then a stop", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const stdfs::path source = c.folder_source ? dir / "src" : dir / "file";
        write_file(c.folder_source ? source / "inside" : source, "copy");
        auto context = make_context();
        StepHook hook([&](CopyStep step, const stdfs::path& path) {
            // The step comes after the copy is built and before it is renamed, so the intruder
            // appears too late for any check made at the start.
            if (step != CopyStep::BeforePlacing) return;
            if (c.make_folder)
                stdfs::create_directory(path);
            else
                write_file(path, "theirs");
            if (c.also_stop) context.control->stopped = true;
        });
        auto copied = copy_item(context, source, dir / "dst");
        ASSERT_FALSE(copied);
        // When a stop and a taken name meet, the stop is what gets reported.
        if (c.also_stop)
            EXPECT_EQ(copied.error(), SystemError::stopped());
        else if (c.folder_source)
            EXPECT_EQ(copied.error(), SystemError::make(ErrorKind::AlreadyExists, "the name is taken"));
        else
            EXPECT_EQ(copied.error(),
                      SystemError::make(ErrorKind::AlreadyExists, (dir / "dst").string() + ": the name is taken"));
        // The intruder must survive the clean-up as well: removing the unfinished copy may not
        // touch what now has the final name.
        if (c.make_folder)
            EXPECT_TRUE(stdfs::is_empty(dir / "dst"));
        else
            EXPECT_EQ(read_file(dir / "dst"), "theirs");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dst", c.folder_source ? "src" : "file"}));
    }
}

TEST(CopyTree, NothingOfTheCopyIsReadableByOthersUntilItEnds) {
    TempDir dir;
    write_file(dir / "src" / "private" / "big", std::string(2 * kMiB + 1, 'p'));
    write_file(dir / "single", std::string(kMiB + 1, 's'));
    ASSERT_EQ(::chmod((dir / "src").c_str(), 0750), 0);
    ASSERT_EQ(::chmod((dir / "src" / "private").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((dir / "src" / "private" / "big").c_str(), 0640), 0);
    ASSERT_EQ(::chmod((dir / "single").c_str(), 0644), 0);
    // A clone would land each file in one step. Chunks give the hook several moments at which to
    // look at the modes.
    NoClone no_clone;
    std::vector<std::string> exposed;
    int checks = 0;
    StepHook hook([&](CopyStep step, const stdfs::path& path) {
        if (step != CopyStep::ChunkCopied) return;
        ++checks;
        // Climbs from the reported path to the test folder and checks each level. The path has to
        // lie below that folder, because the parent of the root is the root and the loop would not
        // end.
        for (stdfs::path part = path; part != dir.path(); part = part.parent_path())
            if (mode_of(part) & 077) exposed.push_back(part.string());
    });
    auto context = make_context();
    ASSERT_TRUE(copy_item(context, dir / "src", dir / "dst"));
    ASSERT_TRUE(copy_item(context, dir / "single", dir / "single-copy"));
    // Guards against an empty result that means nothing: had the hook not run, no exposed path
    // would be found either. Files of 2 MiB + 1 and 1 MiB + 1 take at least 3 + 2 chunks.
    EXPECT_GE(checks, 4);
    EXPECT_EQ(exposed, std::vector<std::string>{});
    // The modes of the source appear only once the copy has ended, on folders as well as files.
    EXPECT_EQ(mode_of(dir / "dst"), 0750u);
    EXPECT_EQ(mode_of(dir / "dst" / "private"), 0700u);
    EXPECT_EQ(mode_of(dir / "dst" / "private" / "big"), 0640u);
    EXPECT_EQ(mode_of(dir / "single-copy"), 0644u);
}

TEST(RemovePath, RemovesLinksInsideWithoutFollowingThem) {
    TempDir dir;
    write_file(dir / "outside" / "keep", "keep");
    write_file(dir / "tree" / "sub" / "file", "x");
    // One link lies inside the tree and the next one is removed directly. Following either would
    // delete the file in outside.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "tree" / "sub" / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "top-link").c_str()), 0);
    remove_path(dir / "tree");
    remove_path(dir / "top-link");
    // A path that does not exist is accepted quietly and leaves the rest of the folder as it was.
    remove_path(dir / "missing");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"outside"});
    EXPECT_EQ(read_file(dir / "outside" / "keep"), "keep");
}

TEST(ItemBytes, CountsTheTreeOrZero) {
    TempDir dir;
    write_file(dir / "tree" / "a", "12345");
    write_file(dir / "tree" / "b" / "c", "123");
    // The sum is 5 + 3 bytes of file contents; the sizes that the folders themselves report are
    // left out.
    EXPECT_EQ(item_bytes(dir / "tree"), 8u);
    EXPECT_EQ(item_bytes(dir / "missing"), 0u);
}

}  // namespace
}  // namespace quillon::fs
