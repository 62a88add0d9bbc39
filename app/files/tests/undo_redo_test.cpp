/*
 * Drives undo and redo of file changes through a main window, then checks the status line, the
 * files on disk and the two histories. A test lays the files out as the change would have left
 * them, records the matching step by hand with `record`, and calls `undo_last` or `redo_last`
 * inside `act`. The work ends on another thread, so a test waits with `settle` or `eventually`
 * before it looks at the result. What is known at once, such as an empty history, is checked
 * without waiting.
 */
#include "app/files/undo/undo_redo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/tabs.h"
#include "app/files/files_record.h"
#include "app/files/tests/job_test_host.h"
#include "app/tests/window_fixture.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using app::testing::write_file;
using testing::eventually;
using window::QuillonWindow;

// Gives an empty string for a file that is missing or cannot be opened, because the stream
// iterators are then equal from the start. Comparing with a non-empty text therefore proves that
// the file exists as well.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UndoRedo : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        write_file(state_file(), "tour = \"done\"\n");
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        stdfs::create_directories(folder());
        main = open(folder());
        handle = *uikit::AnyWindowHandle(main.id()).root<QuillonWindow>(t.app());
    }

    stdfs::path folder() const { return work() / "w"; }

    // Runs `fn` inside a window update, then turns the loop until nothing is ready to run. Work on
    // other threads may still be going when it returns.
    template <typename F>
    void act(F&& fn) {
        (void)main.update(t.app(), [&](QuillonWindow& w, uikit::Window&, uikit::Ctx<QuillonWindow>& cx) {
            fn(w);
            (void)w.take_redraw();
            (void)w.take_jobs_changed();
            cx.notify();
        });
        t.run_until_parked();
    }
    const QuillonWindow& w() { return t.app().read(handle); }

    // Undo and redo end on the background executor or a job thread: wait for the line.
    [[nodiscard]] ::testing::AssertionResult settle(const std::string& line) {
        // The loop has to turn on each try: the result reaches the window through it, so waiting
        // alone would not bring the line.
        const bool shown = eventually([&] {
            t.run_until_parked();
            return w().status_message == line;
        });
        if (shown) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "status is \"" << w().status_message << "\", waited for \"" << line << "\"";
    }

    // Writes only the status line and the histories, not the disk, so the caller lays out the
    // files as they are after the change. The label comes back in later lines: "Renamed b.txt"
    // gives "Undone: Renamed b.txt".
    void record(undo::UndoStep step, const std::string& label) {
        act([&](QuillonWindow& win) {
            win.status_message = label;
            undo::record_undo(win.files->undo_history, std::move(step), label);
        });
    }

    window::MainWindowHandle main;
    uikit::Handle<QuillonWindow> handle;
};

TEST_F(UndoRedo, EmptyHistoriesSaySoAndANewChangeEndsRedo) {
    act([](QuillonWindow& win) { undo::undo_last(app::window::hosts::files_host(win).ref()); });
    EXPECT_EQ(w().status_message, "Nothing to undo");
    act([](QuillonWindow& win) { undo::redo_last(app::window::hosts::files_host(win).ref()); });
    EXPECT_EQ(w().status_message, "Nothing to redo");

    write_file(folder() / "b.txt", "b");
    // The step holds the folder, the old name and the new one, so undoing it renames b.txt to
    // a.txt.
    record(undo::UndoStep{undo::RenameItem{folder(), "a.txt", "b.txt"}}, "Renamed b.txt");
    act([](QuillonWindow& win) { undo::undo_last(app::window::hosts::files_host(win).ref()); });
    ASSERT_TRUE(settle("Undone: Renamed b.txt"));
    EXPECT_EQ(w().files->undo_history.redo_history.size(), 1u);
    // The redo list holds one step at this point, and recording another change empties it. The
    // folder need not exist, as this step is not undone.
    record(undo::UndoStep{undo::NewFolder{folder() / "n"}}, "Created n");
    act([](QuillonWindow& win) { undo::redo_last(app::window::hosts::files_host(win).ref()); });
    EXPECT_EQ(w().status_message, "Nothing to redo");
}

TEST_F(UndoRedo, ARenameIsUndoneAndRedoneThroughBothHistories) {
    write_file(folder() / "b.txt", "b");
    // No such folder is on disk. The step is there to be seen moving to the top and is not undone
    // itself.
    record(undo::UndoStep{undo::NewFolder{folder() / "older"}}, "Created older");
    record(undo::UndoStep{undo::RenameItem{folder(), "a.txt", "b.txt"}}, "Renamed b.txt");

    act([](QuillonWindow& win) { undo::undo_last(app::window::hosts::files_host(win).ref()); });
    // The older step is the newest at once, before the work is done.
    ASSERT_TRUE(w().files->undo_history.undo_top);
    EXPECT_TRUE(std::holds_alternative<undo::NewFolder>(w().files->undo_history.undo_top->kind));
    ASSERT_TRUE(settle("Undone: Renamed b.txt"));
    EXPECT_EQ(read_text(folder() / "a.txt"), "b");
    ASSERT_TRUE(eventually([&] {
        t.run_until_parked();
        return w().tab.model.selection().contains("a.txt");
    })) << "the restored item is selected once listed";

    act([](QuillonWindow& win) { undo::redo_last(app::window::hosts::files_host(win).ref()); });
    ASSERT_TRUE(settle("Done again: Renamed b.txt"));
    EXPECT_EQ(read_text(folder() / "b.txt"), "b");
    EXPECT_FALSE(stdfs::exists(folder() / "a.txt"));
    ASSERT_TRUE(w().files->undo_history.undo_top);
    EXPECT_TRUE(std::holds_alternative<undo::RenameItem>(w().files->undo_history.undo_top->kind));
    EXPECT_EQ(w().files->undo_history.undo_top_label, "Renamed b.txt");
    // The newest step is kept in `undo_top` and not in this list, so of the two steps only the
    // older one is counted here.
    ASSERT_EQ(w().files->undo_history.undo_history.size(), 1u);
    EXPECT_TRUE(w().files->undo_history.redo_history.empty());
    // Renames run as tasks: no job, no outcome row.
    EXPECT_TRUE(w().jobs->lists.outcomes.empty());
}

TEST_F(UndoRedo, AnUndoThatCannotBeCarriedOutLeavesNoRedo) {
    // The old name is taken, so b.txt cannot get it back without replacing another file. The step
    // then leaves the undo side without reaching the redo side.
    write_file(folder() / "a.txt", "made meanwhile");
    write_file(folder() / "b.txt", "b");
    record(undo::UndoStep{undo::RenameItem{folder(), "a.txt", "b.txt"}}, "Renamed b.txt");
    act([](QuillonWindow& win) { undo::undo_last(app::window::hosts::files_host(win).ref()); });
    ASSERT_TRUE(settle("Nothing was undone"));
    EXPECT_TRUE(w().files->undo_history.redo_history.empty());
    EXPECT_FALSE(w().files->undo_history.undo_top);
}

TEST_F(UndoRedo, MovesRunAsJobsAndAPartialUndoSaysHowMuch) {
    write_file(folder() / "to/a.txt", "a");
    write_file(folder() / "to/b.txt", "b");
    write_file(folder() / "to/c.txt", "c");
    // This file blocks one way back: a.txt and b.txt can return, c.txt cannot, hence 2 of 3.
    write_file(folder() / "c.txt", "taken");
    // Each pair is the original place, then the present one.
    record(undo::UndoStep{undo::MovedItems{{{folder() / "a.txt", folder() / "to/a.txt"},
                                            {folder() / "b.txt", folder() / "to/b.txt"},
                                            {folder() / "c.txt", folder() / "to/c.txt"}}}},
           "Moved 3 items");
    act([](QuillonWindow& win) {
        undo::undo_last(app::window::hosts::files_host(win).ref());
        // Looked at inside the update, because `act` turns the loop afterwards and that may
        // already bring the final line.
        EXPECT_EQ(win.status_message, "Undoing: Moved 3 items");
    });
    ASSERT_TRUE(settle("Undid 2 of 3. The rest stayed where they are"));
    EXPECT_EQ(read_text(folder() / "a.txt"), "a");
    EXPECT_EQ(read_text(folder() / "c.txt"), "taken");
    EXPECT_TRUE(w().files->undo_history.redo_history.empty());
    ASSERT_EQ(w().jobs->lists.outcomes.size(), 1u);
    EXPECT_EQ(w().jobs->lists.outcomes.back().label, "Undid 2 of 3. The rest stayed where they are");
    EXPECT_TRUE(w().jobs->lists.outcomes.back().problems.empty());
    EXPECT_TRUE(w().jobs->lists.running.empty());
}

TEST_F(UndoRedo, AMoveUndoneAndRedoneGoesBothWaysAsJobs) {
    write_file(folder() / "to/a.txt", "a");
    record(undo::UndoStep{undo::MovedItems{{{folder() / "a.txt", folder() / "to/a.txt"}}}}, "Moved a.txt");
    act([](QuillonWindow& win) { undo::undo_last(app::window::hosts::files_host(win).ref()); });
    ASSERT_TRUE(settle("Undone: Moved a.txt"));
    EXPECT_TRUE(stdfs::exists(folder() / "a.txt"));
    act([](QuillonWindow& win) {
        undo::redo_last(app::window::hosts::files_host(win).ref());
        EXPECT_EQ(win.status_message, "Undoing: Moved a.txt");
    });
    ASSERT_TRUE(settle("Done again: Moved a.txt"));
    EXPECT_TRUE(stdfs::exists(folder() / "to/a.txt"));
    EXPECT_FALSE(stdfs::exists(folder() / "a.txt"));
    EXPECT_EQ(w().jobs->lists.outcomes.size(), 2u);
}

TEST_F(UndoRedo, TheOutcomeLandsInTheStartingTabOrNowhereWhenItClosed) {
    stdfs::create_directories(work() / "other");
    write_file(folder() / "b.txt", "b");
    record(undo::UndoStep{undo::RenameItem{folder(), "a.txt", "b.txt"}}, "Renamed b.txt");
    std::uint64_t starting = 0;
    // The other tab opens in the same update that starts the undo, so the result cannot arrive
    // while the starting tab is still shown.
    act([&](QuillonWindow& win) {
        starting = win.tab.id;
        undo::undo_last(app::window::hosts::files_host(win).ref());
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), work() / "other");
    });
    ASSERT_TRUE(settle("Undone: Renamed b.txt"));
    EXPECT_NE(w().tab.id, starting) << "the user stays on the tab they are on";
    EXPECT_TRUE(w().tab.search.pending_select.empty());
    EXPECT_EQ(w().files->undo_history.redo_history.size(), 1u);

    write_file(folder() / "d.txt", "d");
    // Recording this step empties the redo list, which held one entry from the first half. The
    // empty list at the end therefore speaks for the second undo alone.
    record(undo::UndoStep{undo::RenameItem{folder(), "c.txt", "d.txt"}}, "Renamed d.txt");
    act([&](QuillonWindow& win) {
        undo::undo_last(app::window::hosts::files_host(win).ref());
        const std::uint64_t shown = win.tab.id;
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), folder());
        (void)browse::close_tab(app::window::hosts::browse_host(win).ref(), shown);
        // A marker: a line written by the undo would replace it.
        win.status_message = "before";
    });
    // The undo in the closed tab ran, but says nothing and offers no redo.
    ASSERT_TRUE(eventually([&] {
        t.run_until_parked();
        return stdfs::exists(folder() / "c.txt");
    }));
    // The file can appear before its result gets back to the window, so the loop turns once more
    // before the line is checked.
    t.run_until_parked();
    EXPECT_EQ(w().status_message, "before");
    EXPECT_TRUE(w().files->undo_history.redo_history.empty());
}

}  // namespace
}  // namespace quillon::app::files
