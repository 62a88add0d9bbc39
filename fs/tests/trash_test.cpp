/*
 * Tests moving items to the trash and putting them back, on real files. move_to_trash gives one
 * outcome per name, and a successful one holds a TrashRecord: the trashed path, the original path
 * and the info file. restore_from_trash goes the other way, starting from the trashed path and
 * reading the info file beside it. Most tests pass in a trash rooted in a temporary data home, and
 * FailingAfter wraps it to break off a batch midway. Tests that need a second drive or a mount
 * namespace are skipped where there is none.
 */
#include "fs/trash.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "core/percent.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The engine's trash with its home trash in a temporary folder.
struct TrashFixture : ::testing::Test {
    TempDir dir;
    TempDir data_home;
    // Must stay below data_home: members are initialized in order of declaration, and this one
    // reads data_home's path.
    FreedesktopTrash trash{data_home / "Trash"};

    stdfs::path files() const { return data_home / "Trash/files"; }
    stdfs::path info() const { return data_home / "Trash/info"; }
};

// Fails a call of several paths after moving the first `moves` of them, and counts the
// single moves made afterwards.
class FailingAfter final : public TrashFacility {
public:
    // Keeps a reference, so the inner trash must outlive this object.
    FailingAfter(TrashFacility& inner, std::size_t moves) : inner_(inner), moves_(moves) {}
    Moved move_all(const std::vector<stdfs::path>& paths) override {
        Moved moved;
        // The first `moves` paths must be ones the inner trash can move, since their records are
        // taken straight from the results. With fewer paths than `moves`, all are moved and the
        // call still reports a failure.
        for (std::size_t i = 0; i < paths.size() && i < moves_; ++i)
            moved.records.push_back(*inner_.move_one(paths[i]));
        moved.failure = TrashFailure{"the trash gave up", 0};
        // Runs after the batch has moved its share and before the caller hears of the failure, so
        // a test can change the folder between the batch and the single moves.
        if (after_failure) after_failure();
        return moved;
    }
    std::expected<TrashRecord, TrashFailure> move_one(const stdfs::path& path) override {
        ++single_moves;
        return inner_.move_one(path);
    }
    int single_moves = 0;
    std::function<void()> after_failure;

private:
    TrashFacility& inner_;
    std::size_t moves_;
};

// Finds the value of `key` in an info file. The newline in the search ties the key to the start of
// a line, and + 2 skips that newline and the equals sign. In "[Trash Info]\nPath=/a\n" the match
// is at 12, the value starts at 12 + 4 + 2 = 18 and ends before the newline at 20, giving "/a". A
// last line without a newline is read to the end of the text.
std::string info_line(const stdfs::path& info, std::string_view key) {
    const std::string text = read_file(info);
    const std::size_t at = text.find(fmt::format("\n{}=", key));
    if (at == std::string::npos) return "<none>";
    const std::size_t start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

TEST_F(TrashFixture, EveryNameGetsItsOwnOutcomeInOrder) {
    write_file(dir / "a", "a");
    write_file(dir / "b", "b");
    // One good name, one that is not a plain name and one that does not exist: the refusal in the
    // middle must stop neither neighbour from getting its own answer.
    const auto outcomes = move_to_trash(dir.path(), {"a", "../b", "c"}, trash);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].name, "a");
    ASSERT_TRUE(outcomes[0].result) << outcomes[0].result.error().text;
    EXPECT_EQ(*outcomes[0].result, (TrashRecord{files() / "a", dir / "a", info() / "a.trashinfo"}));
    EXPECT_EQ(outcomes[1].result.error(),
              SystemError::make(ErrorKind::InvalidInput, "entry identity must be one directory-relative name"));
    EXPECT_EQ(outcomes[2].result.error(), SystemError::make(ErrorKind::NotFound, "the item is no longer there"));
    EXPECT_EQ(read_file(files() / "a"), "a");
    EXPECT_FALSE(stdfs::exists(dir / "a"));
    EXPECT_EQ(read_file(dir / "b"), "b");
    EXPECT_EQ(info_line(info() / "a.trashinfo", "Path"), percent_encode((dir / "a").native(), kUriPathBytes));
    EXPECT_TRUE(read_file(info() / "a.trashinfo").starts_with("[Trash Info]\n"));
    for (const stdfs::path& folder : {data_home / "Trash", files(), info()}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // The mask keeps the set-id and sticky bits as well, so the folders must have exactly
        // 0700: the owner's full access and nothing more.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

TEST_F(TrashFixture, AFailedBatchLeavesMovedItemsMovedAndTriesTheRestOneByOne) {
    for (const char* name : {"a", "b", "c"}) write_file(dir / name, name);
    FailingAfter failing(trash, 1);
    const auto outcomes = move_to_trash(dir.path(), {"a", "b", "c"}, failing);
    // The batch moved a before failing, which leaves b and c for one single move each. A count of
    // 3 would mean a was tried again although it had already gone.
    EXPECT_EQ(failing.single_moves, 2);
    for (const TrashOutcome& outcome : outcomes) {
        ASSERT_TRUE(outcome.result) << outcome.name << ": " << outcome.result.error().text;
        EXPECT_EQ(outcome.result->trashed, files() / outcome.name);
        EXPECT_EQ(read_file(outcome.result->trashed), outcome.name);
    }
}

TEST_F(TrashFixture, AnItemTheFailedBatchDidNotMoveAndThatVanishedIsReportedGone) {
    for (const char* name : {"a", "b", "c"}) write_file(dir / name, name);
    FailingAfter failing(trash, 1);
    // When the batch fails, a is in the trash and b and c are still in the folder. Removing b here
    // makes it vanish before its single move.
    failing.after_failure = [&] { stdfs::remove(dir / "b"); };
    const auto outcomes = move_to_trash(dir.path(), {"a", "b", "c"}, failing);
    EXPECT_TRUE(outcomes[0].result);
    EXPECT_EQ(outcomes[1].result.error(), SystemError::make(ErrorKind::NotFound, "the item is no longer there"));
    ASSERT_TRUE(outcomes[2].result);
    // Just c reaches move_one; b is found to be gone without asking the trash.
    EXPECT_EQ(failing.single_moves, 1);
}

TEST_F(TrashFixture, ASecondItemOfTheSameNameGetsAnotherTrashName) {
    write_file(dir / "x/report.txt", "1");
    write_file(dir / "y/report.txt", "2");
    write_file(dir / "z/report.txt", "3");
    // A file left in the trash without its record also holds its name.
    write_file(files() / "report.2.txt", "stale");
    const auto first = move_to_trash(dir / "x", {"report.txt"}, trash);
    const auto second = move_to_trash(dir / "y", {"report.txt"}, trash);
    const auto third = move_to_trash(dir / "z", {"report.txt"}, trash);
    ASSERT_TRUE(first[0].result && second[0].result && third[0].result);
    EXPECT_EQ(first[0].result->trashed, files() / "report.txt");
    // report.txt is held by the first item and report.2.txt by the stale file, so the second item
    // gets 3 and the third gets 4. The number goes before the extension, which keeps the file's
    // type visible.
    EXPECT_EQ(second[0].result->trashed, files() / "report.3.txt");
    EXPECT_EQ(third[0].result->trashed, files() / "report.4.txt");
    // A name that was passed over must not keep an info file, or the stale file would seem to have
    // come from y.
    EXPECT_FALSE(stdfs::exists(info() / "report.2.txt.trashinfo"));
    EXPECT_EQ(read_file(files() / "report.2.txt"), "stale");
    EXPECT_EQ(read_file(files() / "report.3.txt"), "2");
    EXPECT_EQ(info_line(info() / "report.3.txt.trashinfo", "Path"),
              percent_encode((dir / "y/report.txt").native(), kUriPathBytes));
}

TEST_F(TrashFixture, TheRecordedPathIsTheRawBytesPercentEncoded) {
    // E9 alone is not valid UTF-8, so this name survives only if its bytes are never turned into
    // text on the way. The space and the # must be escaped too, as %20 and %23.
    write_file(dir / "caf\xE9 #1", "x");
    const auto outcomes = move_to_trash(dir.path(), {"caf\xE9 #1"}, trash);
    ASSERT_TRUE(outcomes[0].result);
    const std::string path = info_line(outcomes[0].result->info, "Path");
    EXPECT_TRUE(path.ends_with("/caf%E9%20%231")) << path;
    EXPECT_EQ(percent_decode_bytes(path), (dir / "caf\xE9 #1").native());
}

TEST_F(TrashFixture, ALinkIsTrashedItselfEvenWhenItPointsNowhere) {
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    const auto outcomes = move_to_trash(dir.path(), {"dangling"}, trash);
    ASSERT_TRUE(outcomes[0].result) << outcomes[0].result.error().text;
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and fail, as its target does not exist.
    ASSERT_EQ(::lstat((files() / "dangling").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(TrashInfoText, RecordsTheLocalTimeOfDeletion) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(trash_info_text("/a b", 0), "[Trash Info]\nPath=/a%20b\nDeletionDate=1970-01-01T00:00:00\n");
    ::setenv("TZ", "XYZ-2", 1);
    ::tzset();
    // In a POSIX zone string the sign counts westward, so XYZ-2 is two hours ahead of UTC. 86399
    // is 23:59:59 UTC on the first day, and two hours more give 01:59:59 on the second.
    EXPECT_EQ(trash_info_text("/a", 86399), "[Trash Info]\nPath=/a\nDeletionDate=1970-01-02T01:59:59\n");
}

TEST(FreedesktopTrashForUser, UsesTheDataHomeTrash) {
    TempDir dir;
    TempDir data_home;
    ::setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    write_file(dir / "a", "a");
    // With no trash passed in, the user's own is used. It is found through XDG_DATA_HOME, which is
    // why the variable is set before this call.
    const auto outcomes = move_to_trash(dir.path(), {"a"});
    ASSERT_TRUE(outcomes[0].result) << outcomes[0].result.error().text;
    EXPECT_EQ(outcomes[0].result->trashed, data_home / "Trash/files/a");
}

TEST_F(TrashFixture, AnItemOnAnotherDriveGoesToThatDrivesTrash) {
    struct stat shm {};
    struct stat home {};
    // Differing device numbers are what makes it another drive; on the same one the item would go
    // to the home trash and the test would prove nothing.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(data_home.path().c_str(), &home) != 0 || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "/dev/shm is not another drive here";
    std::string pattern = "/dev/shm/quillon-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const stdfs::path folder = pattern;
    write_file(folder / "item", "on shm");
    const auto outcomes = move_to_trash(folder, {"item"}, trash);
    std::error_code ignored;
    // Cleared before the first assertion on the outcome, so a failure there does not leave the
    // folder behind. The trashed item is not inside it and can still be checked below.
    stdfs::remove_all(folder, ignored);
    ASSERT_TRUE(outcomes[0].result) << outcomes[0].result.error().text;
    const TrashRecord& record = *outcomes[0].result;
    const stdfs::path drive_trash = fmt::format("/dev/shm/.Trash-{}", ::getuid());
    EXPECT_EQ(record.trashed.parent_path(), drive_trash / "files");
    EXPECT_EQ(read_file(record.trashed), "on shm");
    // A drive's trash records the path relative to the top of the drive:
    // /dev/shm/quillon-trash-XXXXXX/item is written as quillon-trash-XXXXXX/item.
    EXPECT_EQ(info_line(record.info, "Path"), percent_encode(folder.filename().native() + "/item", kUriPathBytes));
    // This trash folder belongs to the user and may hold other items, so just this item and its
    // record are removed.
    stdfs::remove(record.trashed, ignored);
    stdfs::remove(record.info, ignored);
}

TEST_F(TrashFixture, AnItemWithoutATrashOnItsDriveStays) {
    // The body tells its outcome as text, empty for success, and the expectation is made on that
    // text out here. No result at all means the namespace could not be had, and the test is
    // skipped.
    auto result = testing::run_in_mount_namespace([&]() -> std::string {
        const stdfs::path mnt = dir / "mnt";
        stdfs::create_directories(mnt);
        if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
        // What should be the drive's trash folder is a file.
        write_file(mnt / fmt::format(".Trash-{}", ::getuid()), "");
        write_file(mnt / "item", "stays");
        // The mounted tmpfs is a drive of its own, and the fixture's home trash lies on another.
        // The item must be refused and left in place, not carried across to the home trash.
        const auto outcomes = move_to_trash(mnt, {"item"}, trash);
        std::string problem;
        if (outcomes[0].result)
            problem = "moved to " + outcomes[0].result->trashed.string();
        else if (outcomes[0].result.error() !=
                 SystemError::make(ErrorKind::Other, "there is no trash on this item's drive"))
            problem = "unexpected error " + outcomes[0].result.error().text;
        else if (read_file(mnt / "item") != "stays")
            problem = "the item moved";
        ::umount2(mnt.c_str(), MNT_DETACH);
        return problem;
    });
    if (!result) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*result, "");
}

// ---- Putting back.

TEST(RestoreFromTrash, PutsTheItemBackWhereItsRecordSaysAndNowhereElse) {
    const std::string uid = fmt::format("{}", ::getuid());
    const std::string no_place = "its trash record names no place to go back to";
    struct Case {
        const char* label;
        std::string trash;      // the trash folder, in the test folder
        std::string path_line;  // the record's Path; "@" stands for the test folder; empty: no record
        std::string back;       // where the item lands, in the test folder; empty: it stays
        std::string reason = {};
        std::string occupied = {};  // an item already standing there
    };
    // An absolute path is accepted in both kinds of trash, a relative one in a drive's trash
    // alone, where it starts at the folder holding .Trash-<uid> or .Trash. Climbing above that
    // folder with ".." is refused. "%00" decodes to a zero byte, which no file path can hold.
    const Case cases[] = {
        {"home trash", "data/Trash", "@/docs/a.txt", "docs/a.txt"},
        {"missing folders are made", "data/Trash", "@/gone/deeper/a.txt", "gone/deeper/a.txt"},
        {"percent-encoded name", "data/Trash", "@/docs/caf%E9%20%231", "docs/caf\xE9 #1"},
        {"drive trash, relative to its top", "drive/.Trash-" + uid, "docs/a.txt", "drive/docs/a.txt"},
        {"shared drive trash", "drive/.Trash/" + uid, "a.txt", "drive/a.txt"},
        {"drive trash, absolute", "drive/.Trash-" + uid, "@/docs/b.txt", "docs/b.txt"},
        {"name taken", "data/Trash", "@/docs/a.txt", "", "an item of that name is already there", "docs/a.txt"},
        {"no record", "data/Trash", "", "", "the trash has no record of where it came from"},
        {"relative path in the home trash", "data/Trash", "docs/a.txt", "", no_place},
        {"climbing out of the drive", "drive/.Trash-" + uid, "../outside.txt", "", no_place},
        {"empty path", "data/Trash", "%00", "", no_place},
        {"not in a trash", "elsewhere", "@/docs/a.txt", "", "the item is not in a trash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, so that no item or record of an earlier case can take a name
        // in a later one.
        TempDir dir;
        const std::string encoded_dir = percent_encode(dir.path().native(), kUriPathBytes);
        std::string path_line = c.path_line;
        // The record's Path is percent-encoded, so the test folder has to be encoded before it is
        // put in place of "@".
        if (path_line.starts_with('@')) path_line.replace(0, 1, encoded_dir);
        // The trashed name a.1.txt differs from the names in the records, so the item lands
        // correctly only if its name comes from the record.
        const stdfs::path item = dir / c.trash / "files" / "a.1.txt";
        const stdfs::path record = dir / c.trash / "info" / "a.1.txt.trashinfo";
        write_file(item, "trashed");
        // The info folder is made in the "no record" case as well, so the missing record is the
        // one thing that case tests.
        stdfs::create_directories(record.parent_path());
        if (!path_line.empty())
            write_file(record, "[Trash Info]\nPath=" + path_line + "\nDeletionDate=2026-01-02T03:04:05\n");
        if (!c.occupied.empty()) write_file(dir / c.occupied, "already here");

        const auto restored = restore_from_trash(item);
        if (!c.back.empty()) {
            ASSERT_TRUE(restored) << restored.error().text;
            EXPECT_EQ(*restored, dir / c.back);
            EXPECT_EQ(read_file(dir / c.back), "trashed");
            EXPECT_FALSE(stdfs::exists(item));
            // The record goes together with the item; left behind, it would describe something no
            // longer in the trash.
            EXPECT_FALSE(stdfs::exists(record));
            continue;
        }
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().text, c.reason);
        EXPECT_EQ(read_file(item), "trashed");
        // After a refusal the record must still be there if there was one, so that putting back
        // can be tried again, for instance once the taken name is free.
        EXPECT_EQ(stdfs::exists(record), !path_line.empty());
        if (!c.occupied.empty()) {
            EXPECT_EQ(read_file(dir / c.occupied), "already here");
        }
    }
}

TEST_F(TrashFixture, AnItemTrashedUnderAnotherNameComesBackUnderItsOwn) {
    write_file(dir / "x/report.txt", "first");
    write_file(dir / "y/report.txt", "second");
    ASSERT_TRUE(move_to_trash(dir / "x", {"report.txt"}, trash)[0].result);
    const auto second = move_to_trash(dir / "y", {"report.txt"}, trash);
    ASSERT_TRUE(second[0].result);
    // Guards the setup: with equal names the test would not show which name the item comes back
    // under.
    ASSERT_NE(second[0].result->trashed.filename(), "report.txt");
    // Removes the original folder too, so putting back has to make y again.
    stdfs::remove_all(dir / "y");

    const auto restored = restore_from_trash(second[0].result->trashed);
    ASSERT_TRUE(restored) << restored.error().text;
    EXPECT_EQ(*restored, dir / "y/report.txt");
    EXPECT_EQ(read_file(dir / "y/report.txt"), "second");
    EXPECT_FALSE(stdfs::exists(second[0].result->info));
    // The first item holds the name report.txt in the trash. Choosing the item by its original
    // name instead of its trashed path would have taken this one.
    EXPECT_EQ(read_file(files() / "report.txt"), "first");
}

}  // namespace
}  // namespace quillon::fs
