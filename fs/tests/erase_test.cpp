/*
 * Runs the erase code against files in temporary folders and checks what is overwritten and
 * removed, what is kept, and which failure text each case leaves. Many tests go through EraseRun,
 * which hands a path to erase_item and records the hook calls; the test then compares those
 * records and the context's counters with what is left on disk. ScopedSystemCall swaps one entry
 * of SystemCalls for a fake while the object lives, so its scope decides which erases meet the
 * fault. The permission and mount tests run their body in a helper and pass a text back, where an
 * empty text means success.
 */
#include "fs/erase.h"

#include <sys/mount.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <regex>
#include <set>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fs/system_calls.h"
#include "fs/tests/support/fs_test_support.h"
#include "fs/tree_walk.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::uint64_t kMiB = 1024 * 1024;

// An erase run that notes what its hooks saw.
struct EraseRun {
    // The context holds a pointer to this flag, so a test can raise it before an erase or from a
    // hook in the middle of one.
    std::atomic<bool> cancel{false};
    std::vector<std::uint64_t> bytes;
    int items = 0;
    EraseContext context;
    // Called after the amount has been recorded, on the erase's own call path, so what it changes
    // is in place when the hook returns. Empty unless a test sets it.
    std::function<void()> after_chunk;

    // The context points back into this object through the flag's address and the captured this.
    // The atomic member makes the type non-copyable, which keeps those pointers valid.
    EraseRun() {
        context.cancel = &cancel;
        context.on_bytes = [this](std::uint64_t n) {
            bytes.push_back(n);
            if (after_chunk) after_chunk();
        };
        context.on_item = [this] { ++items; };
    }

    // Uses lstat, so a selected link is described as itself and not as its target. The item's own
    // device number goes along as the drive the erase belongs to. A path that lstat cannot read
    // gives false without an entry in failures().
    bool erase(const stdfs::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return false;
        return erase_item(context, path, st, st.st_dev);
    }

    // Flattens the failures to plain pairs in the order they were recorded, so that a test
    // compares the whole list with one equality and an extra failure is noticed too.
    std::vector<std::pair<std::string, std::string>> failures() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const EraseFailure& failure : context.failures) out.emplace_back(failure.path.string(), failure.reason);
        return out;
    }
};

using Failures = std::vector<std::pair<std::string, std::string>>;

// Sorted because directory_iterator gives entries in no fixed order.
std::vector<std::string> names_in(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IsErasablePath, OnlyAnAbsolutePathToOneItem) {
    // Repeated slashes, a trailing slash and single dots add no component, so each of these still
    // names one item below the root.
    for (const char* path : {"/a", "/a//b/", "/a/./b", "/a/."}) EXPECT_TRUE(is_erasable_path(path)) << path;
    // A ".." is refused wherever it stands, even in "/x/../y", which would lead to an item. "//"
    // and "/." have no component left once slashes and dots are dropped, so they count as the
    // root.
    for (const char* path : {"/", "", "a/b", "/x/..", "/x/../y", "//", "/."})
        EXPECT_FALSE(is_erasable_path(path)) << path;
}

TEST(EraseSelected, RefusesPathsOutsideTheRuleAndErasesTheRest) {
    TempDir dir;
    write_file(dir / "a/b", "secret");
    EraseRun run;
    // The system refuses a regular file's path that ends in a slash, so erasing this one shows
    // that the spelling is tidied before the file is looked up.
    const std::string doubled = (dir / "a").string() + "//b/";
    erase_selected(run.context, {"/", "a/b", "/x/..", "", doubled, dir / "missing"});
    // One entry for each refused path, in the order given and in the caller's spelling. The
    // missing path passes the rule and fails only at the lookup, hence the system's text.
    const Failures expected = {
        {"/", std::string(kNotErasableText)},
        {"a/b", std::string(kNotErasableText)},
        {"/x/..", std::string(kNotErasableText)},
        {"", std::string(kNotErasableText)},
        {(dir / "missing").string(), "No such file or directory (os error 2)"},
    };
    EXPECT_EQ(run.failures(), expected);
    EXPECT_TRUE(stdfs::is_empty(dir / "a"));
    EXPECT_EQ(run.context.erased_files, 1u);
}

TEST(EraseItem, ChunksOfOneMebibyteAndNoTraceLeft) {
    struct Case {
        std::uint64_t size;
        std::vector<std::uint64_t> chunks;
    };
    // The sizes sit on the chunk boundary: an empty file reports no bytes at all, exactly 1 MiB is
    // one chunk with no empty one after it, and one byte more gives a second chunk of 1.
    const std::vector<Case> cases = {{0, {}}, {kMiB, {kMiB}}, {kMiB + 1, {kMiB, 1}}};
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "folder/f", std::string(c.size, 'S'));
        write_file(dir / "folder/sub/g", "small");
        EraseRun run;
        EXPECT_TRUE(run.erase(dir / "folder/f")) << c.size;
        EXPECT_EQ(run.bytes, c.chunks) << c.size;
        // The item hook fires once for each file whatever its number of chunks, also for the empty
        // one.
        EXPECT_EQ(run.items, 1);
        EXPECT_EQ(run.context.erased_files, 1u);
        EXPECT_TRUE(run.context.failures.empty());
        // No name with the old contents and no hidden random name stays behind.
        EXPECT_EQ(names_in(dir / "folder"), std::vector<std::string>{"sub"});
    }
}

TEST(EraseItem, AFolderGoesDepthFirstAndLinksAreNotFollowed) {
    TempDir dir;
    write_file(dir / "outside/file", "keep");
    write_file(dir / "sel/a", "a");
    write_file(dir / "sel/sub/b", "b");
    // Both links lead out of the selection, one to a file and one to a folder. Following either
    // would destroy outside/file.
    stdfs::create_symlink(dir / "outside/file", dir / "sel/file-link");
    stdfs::create_directory_symlink(dir / "outside", dir / "sel/folder-link");
    EraseRun run;
    EXPECT_TRUE(run.erase(dir / "sel"));
    EXPECT_FALSE(stdfs::exists(dir / "sel"));
    EXPECT_EQ(read_file(dir / "outside/file"), "keep");
    EXPECT_EQ(run.context.erased_files, 2u);
    EXPECT_EQ(run.context.removed_items, 4u);  // two links, sub and sel
    // Only the two regular files reach the item hook; links and folders are counted in
    // removed_items alone.
    EXPECT_EQ(run.items, 2);
}

TEST(EraseItem, AFileWithOtherLinksIsKeptUnread) {
    TempDir dir;
    write_file(dir / "sel/f", "old bytes");
    // Both names now share one inode, so writing through sel/f would change what other-name reads.
    stdfs::create_hard_link(dir / "sel/f", dir / "other-name");
    EraseRun run;
    // The kept file leaves sel non-empty, so the folder stays as well and the result for the whole
    // selection is false.
    EXPECT_FALSE(run.erase(dir / "sel"));
    EXPECT_EQ(run.failures(), (Failures{{(dir / "sel/f").string(),
                                         "kept: it has other hard links, and overwriting it would change them too"}}));
    // The kept file still reports its 9 bytes, the length of "old bytes", so a progress total that
    // included them can be reached.
    EXPECT_EQ(run.bytes, std::vector<std::uint64_t>{9});
    EXPECT_EQ(run.items, 1);
    EXPECT_EQ(read_file(dir / "other-name"), "old bytes");
    EXPECT_EQ(read_file(dir / "sel/f"), "old bytes");
}

TEST(EraseItem, AFailingTruncationKeepsTheOverwrittenFile) {
    TempDir dir;
    write_file(dir / "f", "contents");
    // Only the truncation fails. The overwrite before it has already succeeded, which is why the
    // failure text says the contents are gone although the file is still there.
    ScopedSystemCall seam(
        &SystemCalls::ftruncate, +[](int, off_t) -> int {
            errno = EIO;
            return -1;
        });
    EraseRun run;
    EXPECT_FALSE(run.erase(dir / "f"));
    EXPECT_EQ(
        run.failures(),
        (Failures{{(dir / "f").string(), "overwritten, but could not be emptied: Input/output error (os error 5)"}}));
    EXPECT_EQ(run.items, 1);
    EXPECT_NE(read_file(dir / "f"), "contents");
    // The overwrite works in place and keeps the length: "contents" has 8 bytes, and so have the
    // random ones.
    EXPECT_EQ(read_file(dir / "f").size(), 8u);
}

TEST(EraseItem, AFailingRandomSourceEndsTheFile) {
    TempDir dir;
    write_file(dir / "f", std::string(2 * kMiB, 'x'));
    ScopedSystemCall seam(
        &SystemCalls::getrandom, +[](void*, std::size_t, unsigned) -> ssize_t {
            errno = ENOSYS;
            return -1;
        });
    EraseRun run;
    EXPECT_FALSE(run.erase(dir / "f"));
    EXPECT_EQ(run.failures(),
              (Failures{{(dir / "f").string(), "overwriting failed: Function not implemented (os error 38)"}}));
    // One amount for the whole file, not two chunks of 1 MiB: nothing was written, and the
    // unwritten rest is reported in one go so that progress still adds up.
    EXPECT_EQ(run.bytes, std::vector<std::uint64_t>{2 * kMiB});
    EXPECT_EQ(run.items, 1);
}

TEST(FillRandom, AsksAgainAfterShortAnswersAndInterruptionsButNotAfterNothing) {
    // Static because the fake is a lambda without captures, turned into a plain function pointer,
    // and can reach no ordinary local.
    static int calls;
    calls = 0;
    {
        // One byte at a time, with an interruption before each.
        ScopedSystemCall seam(
            &SystemCalls::getrandom, +[](void* buffer, std::size_t, unsigned) -> ssize_t {
                // Even calls are interrupted and odd calls give one byte, so 4 bytes take 4 × 2 =
                // 8 calls. A loop that gave up on EINTR or took the short answer as complete would
                // fail here.
                if (calls++ % 2 == 0) {
                    errno = EINTR;
                    return -1;
                }
                *static_cast<unsigned char*>(buffer) = 0xA5;
                return 1;
            });
        unsigned char bytes[4] = {};
        ASSERT_TRUE(fill_random(bytes, sizeof bytes));
        EXPECT_EQ(calls, 8);
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 4), std::vector<unsigned char>(4, 0xA5));
    }
    calls = 0;
    ScopedSystemCall seam(
        &SystemCalls::getrandom, +[](void*, std::size_t, unsigned) -> ssize_t {
            // An answer of 0 is no error and sets no errno, yet it brings the loop no further.
            // Retrying it as if it were a short answer would never end.
            ++calls;
            return 0;
        });
    unsigned char bytes[4];
    const auto filled = fill_random(bytes, sizeof bytes);
    ASSERT_FALSE(filled);
    EXPECT_EQ(filled.error().text, "the random source gave no bytes");
    EXPECT_EQ(calls, 1) << "a source that gives nothing is not asked forever";
}

// A failing truncation keeps what the overwrite wrote, so a test can read it.
ScopedSystemCall<int (*)(int, off_t)> keep_overwritten_bytes() {
    // The truncation fails only while the returned object lives, so the caller has to keep it in a
    // named variable.
    return {&SystemCalls::ftruncate, +[](int, off_t) -> int {
                errno = EIO;
                return -1;
            }};
}

TEST(EraseItem, EveryOverwriteWritesFreshUnpredictableBytes) {
    TempDir dir;
    // Two full chunks and a rest of 17 bytes, so the short last write is covered as well.
    const std::uint64_t size = 2 * kMiB + 17;
    write_file(dir / "f", std::string(size, 'o'));
    auto seam = keep_overwritten_bytes();
    std::vector<std::string> overwrites;
    // The failing truncation leaves the file in place under its name, so the second round
    // overwrites the random bytes of the first.
    for (int i = 0; i < 2; ++i) {
        EraseRun run;
        EXPECT_FALSE(run.erase(dir / "f"));
        EXPECT_EQ(run.bytes, (std::vector<std::uint64_t>{kMiB, kMiB, 17}));
        overwrites.push_back(read_file(dir / "f"));
        ASSERT_EQ(overwrites.back().size(), size);
    }
    EXPECT_TRUE(overwrites[0] != overwrites[1]) << "two erases wrote the same bytes";
    for (const std::string& bytes : overwrites) {
        // No stretch of the stream comes back, and every byte value is about as common
        // as the others (8,192 times each in 2 MiB; the bounds are some 12 deviations).
        std::set<std::string> blocks;
        // Cuts the 2 MiB into 512 blocks of 4096 bytes and leaves out the 17 at the end. The set
        // drops duplicates, so a single repeated block would make it smaller than 512.
        for (std::size_t at = 0; at + 4096 <= bytes.size(); at += 4096) blocks.insert(bytes.substr(at, 4096));
        EXPECT_EQ(blocks.size(), size / 4096);
        std::array<std::size_t, 256> counts{};
        // Plain char may be signed, and a byte above 127 would then give a negative index without
        // the cast.
        for (const char c : bytes) ++counts[static_cast<unsigned char>(c)];
        const auto [least, most] = std::minmax_element(counts.begin(), counts.end());
        EXPECT_GT(*least, 7000u);
        EXPECT_LT(*most, 9400u);
    }
}

TEST(EraseItem, TheRandomSourceIsAskedBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string contents(3 * kMiB, 'x');
    write_file(dir / "f", contents);
    {
        // Limited to this block so that the failing source is gone before the second half installs
        // its own fake.
        ScopedSystemCall seam(
            &SystemCalls::getrandom, +[](void*, std::size_t, unsigned) -> ssize_t {
                errno = EIO;
                return -1;
            });
        EraseRun run;
        EXPECT_FALSE(run.erase(dir / "f"));
        EXPECT_EQ(run.failures(),
                  (Failures{{(dir / "f").string(), "overwriting failed: Input/output error (os error 5)"}}));
        // Unchanged contents prove the order: the random bytes are asked for before the first
        // write, so a source that fails costs the user nothing.
        EXPECT_EQ(read_file(dir / "f"), contents);
    }
    // One draw keys a whole file of several chunks; with no second draw for the hidden
    // name the file is removed under its own name.
    static int draws;
    draws = 0;
    ScopedSystemCall seam(
        &SystemCalls::getrandom, +[](void* buffer, std::size_t length, unsigned flags) -> ssize_t {
            // The first draw gets through and every later one fails. If each chunk drew for
            // itself, the second of the three would fail and the erase with it.
            if (draws++ > 0) {
                errno = EIO;
                return -1;
            }
            // Goes straight to the system's function. Calling through SystemCalls would land in
            // this fake again.
            return ::getrandom(buffer, length, flags);
        });
    EraseRun run;
    EXPECT_TRUE(run.erase(dir / "f"));
    // One draw for the contents and one failed attempt for the hidden name. That failure does not
    // make the erase fail.
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(run.bytes, (std::vector<std::uint64_t>{kMiB, kMiB, kMiB}));
    EXPECT_TRUE(stdfs::is_empty(dir.path()));
}

TEST(EraseItem, StoppingKeepsTheFileAndEndsTheRun) {
    TempDir dir;
    write_file(dir / "partway", std::string(3 * kMiB, 'p'));
    write_file(dir / "untouched", std::string(10, 'u'));
    EraseRun run;
    // Raised during the report of the first of three chunks, so the erase has to look at the flag
    // between chunks and not only between files.
    run.after_chunk = [&run] { run.cancel = true; };
    EXPECT_FALSE(run.erase(dir / "partway"));
    EXPECT_TRUE(run.context.stopped);
    // A file that was stopped partway does not count as a finished item.
    EXPECT_EQ(run.items, 0);
    EXPECT_EQ(run.bytes, std::vector<std::uint64_t>{kMiB});
    const std::string partway = read_file(dir / "partway");
    EXPECT_EQ(partway.size(), 3 * kMiB);
    // Everything after the first MiB still holds the old bytes, so no second chunk was written
    // once the flag was up.
    EXPECT_EQ(partway.substr(kMiB), std::string(2 * kMiB, 'p'));

    // A flag raised before the start gives a different text, because here the contents are still
    // whole.
    EraseRun before;
    before.cancel = true;
    EXPECT_FALSE(before.erase(dir / "untouched"));
    EXPECT_EQ(read_file(dir / "untouched"), std::string(10, 'u'));
    EXPECT_EQ(before.failures(),
              (Failures{{(dir / "untouched").string(), "stopped before it was touched, and it was kept"}}));
    EXPECT_EQ(run.failures(),
              (Failures{{(dir / "partway").string(),
                         "stopped partway: part of its contents were already overwritten, and it was kept"}}));
    // The job starts no further item once the run was stopped.
    erase_selected(run.context, {dir / "untouched"});
    // The context still carries stopped from the first erase, so this file is left alone although
    // nothing is wrong with it.
    EXPECT_EQ(read_file(dir / "untouched"), std::string(10, 'u'));
}

TEST(EraseItem, PermissionBits) {
    TempDir dir;
    write_file(dir / "sel/read-only", "r");
    write_file(dir / "sel/group-only", "g");
    ASSERT_EQ(::chmod((dir / "sel/read-only").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((dir / "sel/group-only").c_str(), 0070), 0);
    // Handing files to another user needs root rights. The folder changes owner too, because
    // removing an entry takes write permission on its folder, not on the file.
    for (const char* name : {"sel", "sel/read-only", "sel/group-only"})
        ASSERT_EQ(::chown((dir / name).c_str(), 65534, 65534), 0);
    // The temporary folder has to be passable for other users, or the unprivileged run could not
    // reach sel at all.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string problem = testing::run_unprivileged([&]() -> std::string {
        EraseRun run;
        // The result is not used: group-only is kept, so sel cannot go either. The failure list
        // below says more than the bare false.
        run.erase(dir / "sel");
        // Write permission missing from 0444 does not stop an erase by the owner, but 0070 does:
        // the system checks the owner's bits first and never falls back to the group's.
        const Failures expected = {
            {(dir / "sel/group-only").string(), "could not be opened to overwrite: Permission denied (os error 13)"}};
        if (run.failures() != expected)
            return run.failures().empty() ? "no failure" : run.failures()[0].first + ": " + run.failures()[0].second;
        if (stdfs::exists(dir / "sel/read-only")) return "the read-only file stayed";
        struct stat st {};
        // The failed attempt must also leave the mode as it was, not only the contents.
        if (::stat((dir / "sel/group-only").c_str(), &st) != 0 || (st.st_mode & 07777) != 0070) return "mode changed";
        return "";
    });
    EXPECT_EQ(problem, "");
    EXPECT_EQ(read_file(dir / "sel/group-only"), "g");
}

TEST(EraseItem, AMountInsideIsNotTouched) {
    TempDir dir;
    auto result = testing::run_in_mount_namespace([&]() -> std::string {
        const stdfs::path sel = dir / "sel";
        write_file(sel / "a", "a");
        // Writing the placeholder creates the folders above it; removing it again leaves an empty
        // folder to mount on.
        write_file(sel / "sub/mnt/.placeholder", "");
        stdfs::remove(sel / "sub/mnt/.placeholder");
        write_file(sel / "sub/b", "b");
        // _exit ends the process at once without running destructors, so the temporary folder is
        // not deleted from here.
        if (::mount("tmpfs", (sel / "sub/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
        write_file(sel / "sub/mnt/on-drive", "kept");
        const std::vector<stdfs::path> paths = {sel};
        const std::atomic<bool> no_cancel{false};
        // The survey has to come before the erase, which removes the very files it counts. It
        // should find a and sub/b with one byte each, and the folders sel and sub, but neither the
        // mount point nor on-drive.
        const EraseSurvey survey = survey_erase(paths, no_cancel);
        EraseRun run;
        // The mounted tmpfs has a device number of its own, different from the one of sel that the
        // erase is given.
        const bool gone = run.erase(sel);
        std::string problem;
        // The first check that fails names the problem. None of them returns early, so the unmount
        // below is always reached.
        if (gone)
            problem = "reported gone";
        else if (run.failures() !=
                 Failures{{(sel / "sub/mnt").string(), "another drive is mounted here, so it was not touched"}})
            problem = "unexpected failures";
        else if (stdfs::exists(sel / "a") || stdfs::exists(sel / "sub/b"))
            problem = "files left";
        else if (read_file(sel / "sub/mnt/on-drive") != "kept")
            problem = "the mounted drive was touched";
        else if (survey.files != 2 || survey.folders != 2 || survey.bytes != 2)
            problem = "survey counted the mount";
        ::umount2((sel / "sub/mnt").c_str(), MNT_DETACH);
        return problem;
    });
    if (!result) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*result, "");
}

// Swaps the entry `name` for a link to `target` once, at `when`.
struct SwapForLink {
    SwapForLink(WalkStep when, std::string name, stdfs::path target) {
        // The hook copies name and target, so it does not depend on the constructor's arguments.
        // The captured done lives in the hook and makes later visits to the same name pass through
        // unchanged.
        set_walk_step_hook([=, done = false](WalkStep step, int folder, const char* entry) mutable {
            if (done || step != when || name != entry) return;
            done = true;
            // Works relative to the open folder that the walk hands over, so the swap happens in
            // exactly the folder being read.
            ASSERT_EQ(::unlinkat(folder, entry, 0), 0);
            ASSERT_EQ(::symlinkat(target.c_str(), folder, entry), 0);
        });
    }
    // The hook is shared by all walks. If it stayed installed, it would also swap entries in later
    // tests. Two of these objects alive at once would replace each other's hook.
    ~SwapForLink() { set_walk_step_hook({}); }
};

TEST(EraseItem, AnEntrySwappedForALinkIsNotFollowed) {
    // The two moments are just after the name was read and just after the file was checked. The
    // second swap comes when the erase already believes it knows what the entry is.
    for (const WalkStep when : {WalkStep::EntryRead, WalkStep::FileChecked}) {
        TempDir dir;
        write_file(dir / "outside", "precious");
        // Read-only, like the victim. If the erase changed permissions by way of the link, the
        // mode compared below would no longer be 0444.
        ASSERT_EQ(::chmod((dir / "outside").c_str(), 0444), 0);
        write_file(dir / "sel/victim", "v");
        ASSERT_EQ(::chmod((dir / "sel/victim").c_str(), 0444), 0);
        SwapForLink swap(when, "victim", dir / "outside");
        EraseRun run;
        // The link that took the victim's place is removed as an entry of the folder, so the
        // selection still goes completely and without a failure.
        EXPECT_TRUE(run.erase(dir / "sel"));
        EXPECT_EQ(run.failures(), Failures{});
        EXPECT_EQ(read_file(dir / "outside"), "precious");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "outside").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_FALSE(stdfs::exists(dir / "sel"));
    }
}

TEST(SurveyErase, CountsWhatAnEraseWouldTouch) {
    TempDir dir;
    write_file(dir / "sel/a", "12345");
    write_file(dir / "sel/sub/b", "123");
    write_file(dir / "sel/linked", "xx");
    // The second name lies outside the selection, but the link count of 2 is enough to make the
    // file one that an erase would keep.
    stdfs::create_hard_link(dir / "sel/linked", dir / "second");
    stdfs::create_symlink(dir / "second", dir / "sel/link");
    write_file(dir / "single", "1");
    const std::atomic<bool> no_cancel{false};
    // The files are a, sub/b and single, with 5 + 3 + 1 = 9 bytes. The hard-linked file is counted
    // apart and its 2 bytes are left out. The symbolic link, the relative path and the missing one
    // add to none of the counts checked here.
    const EraseSurvey survey = survey_erase({dir / "sel", dir / "single", "relative", dir / "missing"}, no_cancel);
    EXPECT_EQ(survey.files, 3u);
    EXPECT_EQ(survey.folders, 2u);
    EXPECT_EQ(survey.bytes, 9u);
    EXPECT_EQ(survey.linked_files, 1u);
    EXPECT_EQ(survey.other_kept, 0u);
    EXPECT_FALSE(survey.on_cloud_storage);
    EXPECT_FALSE(survey.stopped);

    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(survey_erase({dir / "sel"}, cancelled).stopped);
    // The path does not exist, so the cloud answer must come from its spelling alone.
    EXPECT_TRUE(survey_erase({"/x/Dropbox/missing"}, no_cancel).on_cloud_storage);
}

TEST(CloudStorageName, TheFirstMatchingComponentDecides) {
    // Names match with their exact case and as whole components, except that OneDrive may carry a
    // suffix after a hyphen. Below CloudStorage a known provider gives its own name and any other
    // folder the general one. With two matches in a path, the one nearer the root wins.
    const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
        {"/x/OneDrive - Work/f", "OneDrive"},
        {"/x/OneDrive-Personal/f", "OneDrive"},
        {"/x/OneDriveX/f", std::nullopt},
        {"/x/dropbox/f", std::nullopt},
        {"/x/Dropbox/f", "Dropbox"},
        {"/x/Mobile Documents/f", "iCloud Drive"},
        {"/x/iCloudDrive", "iCloud Drive"},
        {"/home/u/Library/CloudStorage/GoogleDrive-me/x", "Google Drive"},
        {"/home/u/Library/CloudStorage/Box/x", "cloud storage"},
        {"/home/u/Google Drive/Dropbox", "Google Drive"},
        {"/home/u/file", std::nullopt},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(cloud_storage_name(path), expected) << path;
}

}  // namespace
}  // namespace quillon::fs
