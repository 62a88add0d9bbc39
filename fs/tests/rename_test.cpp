/*
 * Checks single renames, whole rename batches and the creation of numbered new items, with the
 * focus on never overwriting a name and on undoing a batch that fails. The tests work in temporary
 * folders and replace the renameat2 entry of SystemCalls through a scoped seam, either to record
 * the order of renames or to make chosen ones fail. Both replacements reach their test through
 * static members, since the seam takes a plain function. Results are judged by folder listings,
 * file contents and exact errors.
 */
#include "fs/rename.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fs/rename_batch.h"
#include "fs/system_calls.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Behaves like a kernel or file system that knows no rename flags: any flag gives EINVAL. A plain
// renameat overwrites its target, so the caller has to look for a taken name itself.
int renameat2_without_noreplace(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat(old_dir, old_name, new_dir, new_name);
}

// Directory order is not defined, so the names are sorted to make listings comparable. The order
// is by byte, which puts capitals first: A, a, dangling.
std::vector<std::string> names_in(const stdfs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The name holds the process id, so it must be built in the process that runs the batch. The tests
// expect numbers to start at 1.
std::string temporary_name(int number) {
    return fmt::format(".quillon-rename-{}-{}", ::getpid(), number);
}

// Records every rename the engine makes, in order, while it is in scope.
struct RenameLog {
    // record is a plain function and cannot capture an object, so it finds the current log through
    // this pointer. With one pointer for all, only one log can be in use at a time.
    static inline std::vector<std::pair<std::string, std::string>>* steps = nullptr;
    static int record(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
        // Goes straight to the kernel, because a call through SystemCalls would come back to this
        // function.
        const int result = static_cast<int>(::syscall(SYS_renameat2, old_dir, old_name, new_dir, new_name, flags));
        // Refused renames are left out, so an attempt on a taken name does not show in the log.
        if (result == 0 && steps)
            steps->emplace_back(stdfs::path(old_name).filename().string(), stdfs::path(new_name).filename().string());
        return result;
    }
    std::vector<std::pair<std::string, std::string>> recorded;
    // The seam goes in before the constructor body sets steps, and comes out after the destructor
    // body clears it. The null check in record covers both gaps. Declared after recorded, the seam
    // is also destroyed before it.
    ScopedSystemCall<decltype(SystemCalls::renameat2)> seam{&SystemCalls::renameat2, &RenameLog::record};
    RenameLog() { steps = &recorded; }
    ~RenameLog() { steps = nullptr; }
};

TEST(RenameNoReplace, NeverOverwritesWithOrWithoutTheKernelFlag) {
    TempDir dir;
    write_file(dir / "a", "a");
    write_file(dir / "b", "b");
    auto kernel = rename_no_replace(dir / "a", dir / "b");
    ASSERT_FALSE(kernel);
    // With the flag, the refusal is the system's own EEXIST; the fallback further down reports an
    // error built by the program. The two are compared differently for that reason.
    EXPECT_TRUE(kernel.error().is_os_error(EEXIST));
    {
        // The inner block limits the replacement to the fallback calls. The free name c shows that
        // the fallback still renames and does not just refuse.
        ScopedSystemCall seam(&SystemCalls::renameat2, &renameat2_without_noreplace);
        auto fallback = rename_no_replace(dir / "a", dir / "b");
        ASSERT_FALSE(fallback);
        EXPECT_EQ(fallback.error(), SystemError::make(ErrorKind::AlreadyExists, "the name is taken"));
        ASSERT_TRUE(rename_no_replace(dir / "a", dir / "c"));
    }
    EXPECT_EQ(read_file(dir / "b"), "b");
    EXPECT_EQ(read_file(dir / "c"), "a");
}

TEST(OneDirectoryRelativeName, ReadsTheNameAsAPath) {
    // A trailing slash or dot still means the same entry, so both reduce to a. A leading ./ is
    // refused although it would lead to the same place. The lone byte E9 is not valid UTF-8 and
    // must come through unchanged.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a", "a"},
        {"a/", "a"},
        {"a/.", "a"},
        {"caf\xE9", "caf\xE9"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"/a", std::nullopt},
        {"a/b", std::nullopt},
        {"./a", std::nullopt},
        {"../b", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(one_directory_relative_name(name), expected) << name;
}

TEST(RenameItem, RefusesBadNamesAndTakenTargets) {
    TempDir dir;
    write_file(dir / "a", "a");
    write_file(dir / "A", "other");
    // The link's target does not exist, so a check that follows links would take this name for
    // free. The rename has to treat the link itself as the taken item.
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    struct Case {
        std::string from, to;
        ErrorKind kind;
        std::string text;
    };
    // In the second case a/ differs from a as text but names the same entry, so the comparison
    // must come after the name has been read as a path.
    const std::vector<Case> cases = {
        {"a", "a", ErrorKind::InvalidInput, "rename target must differ from the source"},
        {"a", "a/", ErrorKind::InvalidInput, "rename target must differ from the source"},
        {"a", "x/y", ErrorKind::InvalidInput, "entry identity must be one directory-relative name"},
        {"a", "", ErrorKind::InvalidInput, "entry identity must be one directory-relative name"},
        {"../a", "b", ErrorKind::InvalidInput, "entry identity must be one directory-relative name"},
        {"a", "A", ErrorKind::AlreadyExists, "rename target already exists"},
        {"a", "dangling", ErrorKind::AlreadyExists, "rename target already exists"},
    };
    for (const Case& c : cases) {
        auto result = rename_item(dir.path(), c.from, c.to);
        ASSERT_FALSE(result) << c.from << " -> " << c.to;
        EXPECT_EQ(result.error(), SystemError::make(c.kind, c.text)) << c.from << " -> " << c.to;
    }
    // All the refusals share one folder, so this single listing shows that none of them moved
    // anything.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"A", "a", "dangling"}));
    EXPECT_EQ(read_file(dir / "A"), "other");
}

TEST(RenameItem, RenamesInsideTheFolder) {
    TempDir dir;
    write_file(dir / "photo.jpg", "x");
    ASSERT_TRUE(rename_item(dir.path(), "photo.jpg", "Photo.jpg"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Photo.jpg"});
    auto missing = rename_item(dir.path(), "gone", "b");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_os_error(ENOENT));
}

// On such a file system Photo.jpg already finds photo.jpg, so a plain test for a taken name would
// refuse the change. The rename has to see that the target is the source itself.
TEST(RenameItem, ChangesOnlyTheLetterCaseOnACaseInsensitiveFileSystem) {
    TempDir dir;
    auto result = testing::with_case_insensitive_mount(dir.path(), [](const stdfs::path& mnt) -> std::string {
        write_file(mnt / "photo.jpg", "x");
        write_file(mnt / "other", "y");
        if (auto renamed = rename_item(mnt, "photo.jpg", "Photo.jpg"); !renamed) return renamed.error().text;
        if (names_in(mnt) != std::vector<std::string>{"Photo.jpg", "other"}) return "not renamed in place";
        const std::atomic<bool> stop{false};
        // The batch checks its targets separately from rename_item, so the same hurdle is tried
        // here as well.
        if (auto batch = apply_rename_batch({{mnt / "other", mnt / "OTHER"}}, stop); !batch)
            return batch.error().error.text;
        if (names_in(mnt) != std::vector<std::string>{"OTHER", "Photo.jpg"}) return "batch did not change the case";
        return "";
    });
    if (!result) GTEST_SKIP() << "no loop-mounted vfat here";
    EXPECT_EQ(*result, "");
}

TEST(CreateNewFolder, TakesTheFirstFreeNumber) {
    TempDir dir;
    auto first = create_new_folder(dir.path(), "New Folder");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "New Folder");
    // Takes number 2 from outside. The next call finds the bare name and 2 in use, so it must
    // answer 3: numbering starts at 2 and the bare name counts as the first.
    stdfs::create_directory(dir / "New Folder 2");
    auto third = create_new_folder(dir.path(), "New Folder");
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, "New Folder 3");
    EXPECT_TRUE(stdfs::is_directory(dir / "New Folder 3"));
}

TEST(CreateNewFolder, GivesUpAfterOneThousand) {
    TempDir dir;
    write_file(dir / "x", "");
    // With the bare x, the names up to x 1000 make one thousand taken ones. x 1001 is free, so the
    // error shows a limit on the attempts and not a lack of names.
    for (int n = 2; n <= 1000; ++n) write_file(dir / fmt::format("x {}", n), "");
    auto result = create_new_folder(dir.path(), "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SystemError::make(ErrorKind::AlreadyExists, "no free folder name"));
}

TEST(CreateNewFolder, AReadOnlyParentFailsAtOnce) {
    TempDir dir;
    stdfs::create_directory(dir / "ro");
    // The parent refuses new entries, which no other number can cure. The error must therefore be
    // EACCES, not the one for running out of names.
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string problem = testing::run_unprivileged([&]() -> std::string {
        auto result = create_new_folder(dir / "ro", "New Folder");
        if (result) return "created " + *result;
        if (!result.error().is_os_error(EACCES)) return "unexpected error " + result.error().text;
        return "";
    });
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(stdfs::is_empty(dir / "ro"));
}

TEST(CreateNewFile, PassesOverEveryKindOfTakenNameAndMakesAnEmptyFile) {
    struct Case {
        const char* what;
        std::function<void(const stdfs::path&)> take;
    };
    // Three ways to hold a name. The dangling link is the hard one, since its name looks free to
    // any check that follows links.
    const Case cases[] = {
        {"a file", [](const stdfs::path& at) { write_file(at, "kept"); }},
        {"a folder", [](const stdfs::path& at) { stdfs::create_directory(at); }},
        {"a dangling link", [](const stdfs::path& at) { stdfs::create_symlink("nowhere", at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.take(dir / "untitled");
        // The mask is fixed so that the expected mode 0644 does not depend on who runs the test.
        // It belongs to the whole process, so it is put back before the first ASSERT, which could
        // leave the function early.
        const mode_t mask = ::umask(022);
        auto made = create_new_file(dir.path(), "untitled");
        ::umask(mask);
        ASSERT_TRUE(made) << made.error().text;
        EXPECT_EQ(*made, "untitled 2");
        struct stat st {};
        ASSERT_EQ(::lstat((dir / "untitled 2").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        // An open that creates without O_EXCL goes through a dangling link and makes its target,
        // so a file called nowhere would give that away.
        EXPECT_FALSE(stdfs::exists(dir / "nowhere")) << "the link is not followed";
    }
}

TEST(CreateNewFile, GivesUpAfterOneThousandAndAReadOnlyParentFailsAtOnce) {
    TempDir dir;
    stdfs::create_directory(dir / "a.txt");
    // The number comes after the whole name, extension included: a.txt 2 and not a 2.txt. The
    // first name is held by a folder, which blocks a new file just as well.
    for (int n = 2; n <= 1000; ++n) write_file(dir / fmt::format("a.txt {}", n), "");
    auto full = create_new_file(dir.path(), "a.txt");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), SystemError::make(ErrorKind::AlreadyExists, "no free file name"));

    stdfs::create_directory(dir / "ro");
    // The first name is taken here, so passing over it must not hide the folder's refusal: the
    // result has to be EACCES and not a search through all the numbers.
    write_file(dir / "ro" / "untitled", "");
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string problem = testing::run_unprivileged([&]() -> std::string {
        auto result = create_new_file(dir / "ro", "untitled");
        if (result) return "created " + *result;
        if (!result.error().is_os_error(EACCES)) return "unexpected error " + result.error().text;
        return "";
    });
    EXPECT_EQ(problem, "");
    EXPECT_EQ(names_in(dir / "ro"), std::vector<std::string>{"untitled"});
}

// --- batches ---

const std::atomic<bool> kNoStop{false};

TEST(ApplyRenameBatch, AnEmptyBatchSucceedsWithoutProgress) {
    int calls = 0;
    // An empty batch must not report 0 of 0, which a receiver might divide by.
    EXPECT_TRUE(apply_rename_batch({}, kNoStop, [&](std::size_t, std::size_t) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

TEST(ApplyRenameBatch, AChainRenamesItsEndFirstWithoutATemporaryName) {
    TempDir dir;
    write_file(dir / "a", "a");
    write_file(dir / "b", "b");
    RenameLog log;
    ASSERT_TRUE(apply_rename_batch({{dir / "a", dir / "b"}, {dir / "b", dir / "c"}}, kNoStop));
    // The entries come in as a to b, then b to c. Done in that order, the first would meet the
    // existing b. Moving b to c first frees the name, so no item needs parking.
    EXPECT_EQ(log.recorded, (std::vector<std::pair<std::string, std::string>>{{"b", "c"}, {"a", "b"}}));
    EXPECT_EQ(read_file(dir / "b"), "a");
    EXPECT_EQ(read_file(dir / "c"), "b");
}

TEST(ApplyRenameBatch, SwapsParkUnderNumberedTemporaryNames) {
    TempDir dir;
    for (const char* name : {"a", "b", "c", "d"}) write_file(dir / name, name);
    RenameLog log;
    ASSERT_TRUE(apply_rename_batch(
        {{dir / "a", dir / "b"}, {dir / "b", dir / "a"}, {dir / "c", dir / "d"}, {dir / "d", dir / "c"}}, kNoStop));
    // In a swap neither name is free, so one item must step aside: a is parked, b takes the name
    // a, and the parked item becomes b. The second pair is a cycle of its own and uses the next
    // number.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", temporary_name(1)}, {"b", "a"}, {temporary_name(1), "b"},
        {"c", temporary_name(2)}, {"d", "c"}, {temporary_name(2), "d"},
    };
    EXPECT_EQ(log.recorded, expected);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Each file began with its own name as contents, so badc read in the order a, b, c, d means
    // that both pairs changed places.
    EXPECT_EQ(read_file(dir / "a") + read_file(dir / "b") + read_file(dir / "c") + read_file(dir / "d"), "badc");
}

TEST(ApplyRenameBatch, ALeftoverTemporaryNameIsPassedOver) {
    TempDir dir;
    write_file(dir / "a", "a");
    write_file(dir / "b", "b");
    write_file(dir / temporary_name(1), "leftover");
    RenameLog log;
    ASSERT_TRUE(apply_rename_batch({{dir / "a", dir / "b"}, {dir / "b", dir / "a"}}, kNoStop));
    // The number 1 is held by the leftover, so parking moves on to 2 and the leftover keeps its
    // contents. The log starts with the successful rename.
    EXPECT_EQ(log.recorded.front(), std::make_pair(std::string("a"), temporary_name(2)));
    EXPECT_EQ(read_file(dir / temporary_name(1)), "leftover");
    EXPECT_EQ(read_file(dir / "a"), "b");
}

TEST(ApplyRenameBatch, ProgressOfACycleCountsOnlyRenamesToTargets) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) write_file(dir / name, name);
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    ASSERT_TRUE(apply_rename_batch({{dir / "a", dir / "b"}, {dir / "b", dir / "c"}, {dir / "c", dir / "a"}}, kNoStop,
                                   [&](std::size_t done, std::size_t total) { seen.emplace_back(done, total); }));
    // Three items in a ring need four renames, one of them to a temporary name. The parking step
    // is not reported, so the count reaches 3 of 3 and never passes the total.
    EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    // cab: a now holds what was in c, b what was in a, and c what was in b.
    EXPECT_EQ(read_file(dir / "a") + read_file(dir / "b") + read_file(dir / "c"), "cab");
}

TEST(ApplyRenameBatch, RefusesBadBatchesBeforeRenamingAnything) {
    TempDir dir;
    write_file(dir / "a", "a");
    write_file(dir / "b", "b");
    write_file(dir / "taken", "t");
    struct Case {
        std::vector<RenameEntry> entries;
        ErrorKind kind;
        std::string text;
        // The path the error must point at. It is the source when the entry itself is wrong or
        // repeated, and the target when the clash is over the new name.
        stdfs::path item;
    };
    // The /x paths need not exist: their errors are about the shape of the entry, so that check
    // has to come before any look at the disk. The last two cases each begin with an entry that
    // could be renamed on its own, so doing entries one by one would leave a moved file behind.
    const std::vector<Case> cases = {
        {{{dir / "a", dir / ".."}}, ErrorKind::InvalidInput, "entry identity must be one name", dir / "a"},
        {{{"/x/a", "/y/b"}}, ErrorKind::InvalidInput, "a rename stays in its folder", "/x/a"},
        {{{"/x/a", "/x/a/"}}, ErrorKind::InvalidInput, "rename target must differ from the source", "/x/a"},
        {{{dir / "a", dir / "c"}, {dir / "a", dir / "d"}},
         ErrorKind::InvalidInput,
         "an item is in the batch twice",
         dir / "a"},
        {{{dir / "a", dir / "c"}, {dir / "b", dir / "c"}},
         ErrorKind::InvalidInput,
         "two items would get the same name",
         dir / "c"},
        {{{dir / "a", dir / "c"}, {dir / "b", dir / "taken"}},
         ErrorKind::AlreadyExists,
         "the name is taken",
         dir / "taken"},
    };
    for (const Case& c : cases) {
        auto result = apply_rename_batch(c.entries, kNoStop);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().error, SystemError::make(c.kind, c.text));
        EXPECT_EQ(result.error().item, c.item) << c.text;
        // Nothing has been renamed at this point, so there can be no item left away from its old
        // name.
        EXPECT_TRUE(result.error().stranded.empty());
    }
    auto missing = apply_rename_batch({{dir / "gone", dir / "c"}}, kNoStop);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().error.is_os_error(ENOENT));
    EXPECT_EQ(missing.error().item, dir / "gone");
    // The one listing covers every case above: a and b still have their names, and c was never
    // made.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "b", "taken"}));
}

TEST(ApplyRenameBatch, AStopBeforeTheFirstStepRenamesNothing) {
    TempDir dir;
    write_file(dir / "a", "a");
    const std::atomic<bool> stop{true};
    auto result = apply_rename_batch({{dir / "a", dir / "b"}}, stop);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().error, SystemError::stopped());
    // A stop is not the fault of one item, so the error names none.
    EXPECT_FALSE(result.error().item);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a"});
}

// Renames normally, but fails the rename of one chosen source with "Permission denied"
// and, on the way back, may find one old name taken by another program.
struct FailingRenames {
    // call has to be a plain function, so its settings are static and carry over from one test to
    // the next. Each test sets all three before installing the seam; steps is used without a null
    // check.
    static inline std::string fail_source;
    static inline std::string block_back_to;
    static inline std::vector<std::pair<std::string, std::string>>* steps = nullptr;
    static int call(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
        const std::string from = stdfs::path(old_name).filename().string();
        const std::string to = stdfs::path(new_name).filename().string();
        // Compares the last part of the path, so it fails each attempt to move that name, whatever
        // folder it is in.
        if (from == fail_source) {
            errno = EACCES;
            return -1;
        }
        // The file appears just before the real rename, as if another program had taken the name
        // after any earlier check. Only the no-replace flag of the rename itself can then protect
        // it. The file is written without regard to new_dir, so new_name must be a full path.
        if (to == block_back_to) write_file(new_name, "intruder");
        const int result = static_cast<int>(::syscall(SYS_renameat2, old_dir, old_name, new_dir, new_name, flags));
        if (result == 0) steps->emplace_back(from, to);
        return result;
    }
};

TEST(ApplyRenameBatch, AFailureMidwayPutsBackNewestFirst) {
    TempDir dir;
    std::vector<RenameEntry> entries;
    for (int i = 1; i <= 5; ++i) {
        write_file(dir / fmt::format("f{}", i), fmt::format("{}", i));
        entries.push_back({dir / fmt::format("f{}", i), dir / fmt::format("g{}", i)});
    }
    std::vector<std::pair<std::string, std::string>> steps;
    FailingRenames::steps = &steps;
    FailingRenames::fail_source = "f3";
    FailingRenames::block_back_to = "";
    ScopedSystemCall seam(&SystemCalls::renameat2, &FailingRenames::call);
    auto result = apply_rename_batch(entries, kNoStop);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().error.is_os_error(EACCES));
    EXPECT_EQ(result.error().item, dir / "f3");
    EXPECT_TRUE(result.error().stranded.empty());
    // f1 and f2 have moved when f3 fails, and they go back in reverse; f4 and f5 are never
    // touched. Reverse order matters for chains: after b to c and a to b, the name b has to be
    // emptied before c can return to it.
    EXPECT_EQ(steps, (std::vector<std::pair<std::string, std::string>>{
                         {"f1", "g1"}, {"f2", "g2"}, {"g2", "f2"}, {"g1", "f1"}}));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"f1", "f2", "f3", "f4", "f5"}));
}

TEST(ApplyRenameBatch, AnItemThatCannotGoBackIsStranded) {
    TempDir dir;
    std::vector<RenameEntry> entries;
    for (int i = 1; i <= 3; ++i) {
        write_file(dir / fmt::format("f{}", i), fmt::format("{}", i));
        entries.push_back({dir / fmt::format("f{}", i), dir / fmt::format("g{}", i)});
    }
    std::vector<std::pair<std::string, std::string>> steps;
    FailingRenames::steps = &steps;
    FailingRenames::fail_source = "f3";
    // The forward renames all go to g names, so this setting takes effect only on the way back,
    // when g1 should become f1 again.
    FailingRenames::block_back_to = "f1";
    ScopedSystemCall seam(&SystemCalls::renameat2, &FailingRenames::call);
    auto result = apply_rename_batch(entries, kNoStop);
    ASSERT_FALSE(result);
    // Each stranded item gives where it is now and then the name it should have had. f2 is not
    // listed because its way back was free.
    EXPECT_EQ(result.error().stranded, (std::vector<StrandedItem>{{dir / "g1", dir / "f1"}}));
    EXPECT_EQ(read_file(dir / "g1"), "1");
    // The intruder keeps its contents: undoing a batch may not overwrite either, even when the
    // item was there first.
    EXPECT_EQ(read_file(dir / "f1"), "intruder");
    EXPECT_EQ(read_file(dir / "f2"), "2");
}

TEST(RenameBatchWorker, CountsAndHandsOverTheOutcome) {
    TempDir dir;
    write_file(dir / "a", "a");
    write_file(dir / "b", "b");
    JobProgress progress;
    // Two layers: the optional tells whether the callback ran at all, and the outcome inside
    // whether the batch succeeded. It is read right after the call, so the worker must hand it
    // over before returning.
    std::optional<RenameBatchOutcome> received;
    rename_batch_worker({{dir / "a", dir / "b"}, {dir / "b", dir / "a"}}, progress, kNoStop,
                        [&](RenameBatchOutcome outcome) { received = std::move(outcome); });
    ASSERT_TRUE(received);
    EXPECT_TRUE(*received);
    // The swap takes three renames, yet the item counts stand at two, because parking under a
    // temporary name is not counted.
    EXPECT_EQ(progress.total_items.load(), 2u);
    EXPECT_EQ(progress.done_items.load(), 2u);
    EXPECT_EQ(progress.done_bytes.load(), 2u);
    EXPECT_EQ(read_file(dir / "a"), "b");
}

}  // namespace
}  // namespace quillon::fs
