/*
 * Checks undo steps at two levels: functions that turn a step into its inverse or into a restore
 * for the window, and calls that change real files below a temporary folder. The disk tests first
 * lay out the files as they would stand after the original action, then undo it and compare both
 * the reported counts and the files left behind. A step is written in the direction the action
 * took, old place to new, and the files are expected to travel the other way. The trash handed to
 * the steps lies inside the same temporary folder.
 */
#include "app/files/undo/undo_steps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/tests/test_support.h"
#include "core/log.h"
#include "fs/transfer_records.h"
#include "fs/trash.h"

namespace quillon::app::files::testing {
namespace {

namespace stdfs = std::filesystem;
using app::testing::read_file;
using app::testing::TempDir;
using app::testing::write_file;

class UndoSteps : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in the order they are declared: this path needs dir, and the trash
    // in services needs this path, so the three must stay in this order.
    stdfs::path home_trash = dir / "Trash";
    undo::UndoServices services{std::make_shared<fs::FreedesktopTrash>(home_trash)};

    // This hides the namespace undo inside the tests, yet undo::UndoStep still resolves there,
    // because a name in front of :: is looked up without regard to functions.
    undo::UndoOutcome undo(const undo::UndoStep& step) { return undo::apply_undo_step(step, services); }
};

TEST(UndoStepShapes, InversesSwapTheirHalvesAndCreationsHaveNone) {
    const undo::UndoStep rename{undo::RenameItem{"/d", "a.txt", "b.txt"}};
    const auto back = undo::inverse_step(rename);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<undo::RenameItem>(back->kind).old_name, "b.txt");
    EXPECT_EQ(std::get<undo::RenameItem>(back->kind).new_name, "a.txt");

    // A pair is the place before and the place after, so the inverse holds the same two paths
    // exchanged.
    const auto moved = undo::inverse_step(undo::UndoStep{undo::MovedItems{{{"/a/x", "/b/x"}}}});
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::get<undo::MovedItems>(moved->kind).pairs.front(),
              (std::pair<stdfs::path, stdfs::path>{"/b/x", "/a/x"}));

    // The alias went from none to "Stuff", so the inverse starts at "Stuff" and ends at none,
    // which stands for taking the alias away.
    const auto alias = undo::inverse_step(undo::UndoStep{undo::PlaceAlias{"/p", std::nullopt, "Stuff"}});
    ASSERT_TRUE(alias);
    EXPECT_EQ(std::get<undo::PlaceAlias>(alias->kind).alias_before, "Stuff");
    EXPECT_FALSE(std::get<undo::PlaceAlias>(alias->kind).alias_after);

    // One expectation serves all these steps, so the variant's index is printed to tell which kind
    // failed.
    for (const undo::UndoStep& none :
         {undo::UndoStep{undo::NewFolder{"/n"}}, undo::UndoStep{undo::NewFile{"/n"}},
          undo::UndoStep{undo::CreatedItems{{"/c"}}}, undo::UndoStep{undo::TypeDefaultApp{"text/plain", {}, {}, {}}},
          undo::UndoStep{undo::StepGroup{}}, undo::UndoStep{undo::MoveToNewFolder{}}})
        EXPECT_FALSE(undo::inverse_step(none)) << none.kind.index();
}

TEST(UndoStepShapes, OnlyWindowRecordsHaveAWindowHalf) {
    // The first list holds the pins from before the change, and that is the one the restore
    // carries.
    const auto pins = undo::undo_restore_for(undo::UndoStep{undo::PinList{{places::Pin{"/old", {}}}, {}}});
    ASSERT_TRUE(pins);
    ASSERT_EQ(std::get<undo::restore::PinList>(pins->kind).pins.size(), 1u);
    EXPECT_EQ(std::get<undo::restore::PinList>(pins->kind).pins.front().path, "/old");

    const auto own =
        undo::undo_restore_for(undo::UndoStep{undo::TypeDefaultApp{"text/plain", {}, "text/plain", "gedit.desktop"}});
    ASSERT_TRUE(own);
    EXPECT_EQ(std::get<undo::restore::TypeDefaultApp>(own->kind).app, "gedit.desktop");
    // With only the second field filled, the restore carries the type in system_type and leaves
    // key empty.
    const auto system = undo::undo_restore_for(
        undo::UndoStep{undo::TypeDefaultApp{"text/plain", "/usr/share/applications/a.desktop", {}, {}}});
    ASSERT_TRUE(system);
    EXPECT_EQ(std::get<undo::restore::TypeDefaultApp>(system->kind).system_type, "text/plain");
    EXPECT_FALSE(std::get<undo::restore::TypeDefaultApp>(system->kind).key);
    // None of the three optional fields is filled, so there is no window half at all.
    EXPECT_FALSE(undo::undo_restore_for(undo::UndoStep{undo::TypeDefaultApp{"text/plain", {}, {}, {}}}));
    EXPECT_FALSE(undo::undo_restore_for(undo::UndoStep{undo::RenameItem{"/d", "a", "b"}}));
    EXPECT_FALSE(undo::undo_restore_for(undo::UndoStep{undo::MovedItems{}}));
}

TEST_F(UndoSteps, ARenameGoesBackUnlessItsOldNameWasTakenMeanwhile) {
    // Only b.txt is written, as if a.txt had already been renamed; the test never runs the rename
    // itself.
    write_file(dir / "b.txt", "b");
    undo::UndoOutcome done = undo(undo::UndoStep{undo::RenameItem{dir.path(), "a.txt", "b.txt"}});
    EXPECT_EQ(done.done, 1u);
    // The outcome lists the name the item has after the undo.
    EXPECT_EQ(done.names, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(read_file(dir / "a.txt"), "b");

    // Now both names are taken and the same undo would have to overwrite a.txt. It reports 0 of 1
    // and leaves both contents alone.
    write_file(dir / "b.txt", "new b");
    undo::UndoOutcome blocked = undo(undo::UndoStep{undo::RenameItem{dir.path(), "a.txt", "b.txt"}});
    EXPECT_EQ(blocked.done, 0u);
    EXPECT_EQ(blocked.total, 1u);
    EXPECT_EQ(read_file(dir / "a.txt"), "b");
    EXPECT_EQ(read_file(dir / "b.txt"), "new b");
}

TEST_F(UndoSteps, CreatedItemsGoToTheTrashAndAMissingOneCountsAsNotDone) {
    // Each file holds its own name, so the content found in the trash shows which file arrived.
    for (const char* name : {"one.txt", "two.txt", "three"}) write_file(dir / "d" / name, name);
    // d/gone was never written. It counts in total but not in done, which gives 3 of 4, and the
    // others are trashed regardless.
    undo::UndoOutcome outcome = undo(
        undo::UndoStep{undo::CreatedItems{{dir / "d/one.txt", dir / "d/two.txt", dir / "d/three", dir / "d/gone"}}});
    EXPECT_EQ(outcome.done, 3u);
    EXPECT_EQ(outcome.total, 4u);
    EXPECT_TRUE(outcome.names.empty());
    EXPECT_FALSE(stdfs::exists(dir / "d/one.txt"));
    EXPECT_EQ(read_file(home_trash / "files/two.txt"), "two.txt");
    EXPECT_TRUE(stdfs::exists(home_trash / "info/three.trashinfo"));

    EXPECT_EQ(undo(undo::UndoStep{undo::NewFolder{dir / "none"}}).done, 0u);
}

TEST_F(UndoSteps, MovedItemsReturnRecreatingTheirFolderAndKeepingWhatTookTheirPlace) {
    // Three cases share one step: a.txt left a folder that no longer exists, b.txt arrived under a
    // copy name, and the old place of c.txt is taken.
    write_file(dir / "to/a.txt", "a");
    write_file(dir / "to/b copy.txt", "b");
    write_file(dir / "to/c.txt", "moved c");
    write_file(dir / "from/c.txt", "c made meanwhile");
    const undo::PathPairs pairs{{dir / "gone/a.txt", dir / "to/a.txt"},
                                {dir / "from/b.txt", dir / "to/b copy.txt"},
                                {dir / "from/c.txt", dir / "to/c.txt"}};
    undo::UndoOutcome outcome = undo(undo::UndoStep{undo::MovedItems{pairs}});
    EXPECT_EQ(outcome.done, 2u);
    EXPECT_EQ(outcome.total, 3u);
    EXPECT_EQ(outcome.names, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(read_file(dir / "gone/a.txt"), "a");
    EXPECT_EQ(read_file(dir / "from/b.txt"), "b") << "arrived as a copy name, took its old name back";
    EXPECT_EQ(read_file(dir / "from/c.txt"), "c made meanwhile");
    EXPECT_EQ(read_file(dir / "to/c.txt"), "moved c");
}

TEST_F(UndoSteps, ATrashedItemComesBackAndTheTrashForgetsIt) {
    write_file(dir / "docs/report.txt", "r");
    const std::vector<fs::TrashOutcome> trashed = fs::move_to_trash(dir / "docs", {"report.txt"}, *services.trash);
    ASSERT_TRUE(trashed.front().result);
    const fs::TrashRecord record = *trashed.front().result;

    // Trashing is undone as a plain move whose second half is the place in the trash.
    undo::UndoOutcome outcome = undo(undo::UndoStep{undo::MovedItems{{{record.original, record.trashed}}}});
    EXPECT_EQ(outcome.done, 1u);
    EXPECT_EQ(read_file(dir / "docs/report.txt"), "r");
    EXPECT_FALSE(stdfs::exists(record.trashed));
    // The info file has to go too, or the trash would describe an item it no longer holds.
    EXPECT_FALSE(stdfs::exists(record.info));
}

TEST_F(UndoSteps, AStoppedRestoreLeavesTheRestWhereTheyAre) {
    write_file(dir / "to/a.txt", "a");
    auto control = std::make_shared<fs::JobControl>();
    // Set before the call, so the restore meets the stop before its first item.
    control->stopped = true;
    undo::UndoOutcome outcome = undo::restore_moved_item({{dir / "from/a.txt", dir / "to/a.txt"}},
                                                         std::make_shared<fs::JobProgress>(), control);
    EXPECT_EQ(outcome.done, 0u);
    EXPECT_EQ(outcome.total, 1u);
    EXPECT_TRUE(stdfs::exists(dir / "to/a.txt"));
}

// An organize that moved items into a new folder and then renamed one: undoing it
// renames first, then moves the items out and removes the emptied folder.
TEST_F(UndoSteps, AGroupReversesItsStepsNewestFirst) {
    write_file(dir / "Photos/renamed.jpg", "1");
    write_file(dir / "Photos/b.jpg", "2");
    // The steps stand in the order they were done. Undone in that order, the move would look for
    // Photos/a.jpg, which by then is called renamed.jpg.
    const undo::UndoStep group{undo::StepGroup{{
        undo::UndoStep{undo::MoveToNewFolder{
            {dir / "Photos"}, {{dir / "a.jpg", dir / "Photos/a.jpg"}, {dir / "b.jpg", dir / "Photos/b.jpg"}}, {}}},
        undo::UndoStep{undo::RenamePaths{{{dir / "Photos/a.jpg", dir / "Photos/renamed.jpg"}}}},
    }}};
    undo::UndoOutcome outcome = undo(group);
    // The rename counts one and the moves count two; removing Photos adds nothing. For the same
    // reason a.jpg is named twice below.
    EXPECT_EQ(outcome.done, 3u);
    EXPECT_EQ(outcome.total, 3u);
    EXPECT_EQ(outcome.names, (std::vector<std::string>{"a.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(read_file(dir / "a.jpg"), "1");
    EXPECT_EQ(read_file(dir / "b.jpg"), "2");
    EXPECT_FALSE(stdfs::exists(dir / "Photos"));
}

TEST_F(UndoSteps, AFailedBatchRenameIsLoggedAndCountsAsNothing) {
    write_file(dir / "x2.txt", "x");
    // Must exist before the undo runs, so that it sees the line logged there.
    log::ScopedLogCapture logs;
    undo::UndoOutcome outcome =
        undo(undo::UndoStep{undo::RenamePaths{{{dir / "x1.txt", dir / "x2.txt"}, {dir / "y1.txt", dir / "y2.txt"}}}});
    // The first pair could be renamed back alone, but y2.txt is missing, so the whole batch counts
    // as 0 of 2.
    EXPECT_EQ(outcome.done, 0u);
    EXPECT_EQ(outcome.total, 2u);
    EXPECT_TRUE(logs.contains("undo batch rename at", "quillon::file_ops"));
    EXPECT_EQ(read_file(dir / "x2.txt"), "x") << "the batch puts back what it did";
}

}  // namespace
}  // namespace quillon::app::files::testing
