// New Folder, New File and Move Selection to New Folder in a main window on the test
// platform, over real folders: the free names, the result lines and undo steps, the
// rename that opens on the new item, and results that find the tab moved on or closed.
#include "app/files/new_folder.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/outline/outline.h"
#include "app/browse/tabs.h"
#include "app/files/files_record.h"
#include "app/files/tests/item_window.h"
#include "app/scan/navigation.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/panes/outline_host.h"
#include "core/log.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using app::testing::read_file;
using app::testing::write_file;
using window::QuillonWindow;

// Runs the creation commands on a main window over a real folder. Their results come back later
// through the loop, so the tests poll for the status line before they look at the disk, the undo
// step or the rename field.
class NewItems : public app::testing::ItemWindow {
protected:
    using Command = void (*)(FilesHost&, uikit::Window&);
    // Calls the command inside an update of the window, through the files host that the commands
    // work on.
    void run(Command command) {
        act([&](QuillonWindow& win, uikit::Window& ui, WindowCx&) {
            command(app::window::hosts::files_host(win).ref(), ui);
        });
    }

    // The path of the newest undo step of a creation; empty for any other step.
    stdfs::path created_step_path() {
        // With no undo step at all the path is empty too, so comparing it with a real path fails
        // cleanly.
        if (!w().files->undo_history.undo_top) return {};
        if (const auto* folder = std::get_if<undo::NewFolder>(&w().files->undo_history.undo_top->kind))
            return folder->path;
        if (const auto* file = std::get_if<undo::NewFile>(&w().files->undo_history.undo_top->kind)) return file->path;
        return {};
    }

    // A member, so it captures from before the window opens until the test is over.
    log::ScopedLogCapture logs{log::Level::Debug};
};

TEST_F(NewItems, ANewFolderTakesTheNextFreeNameAndOpensItsRenameWithTheWholeNameSelected) {
    // The plain name and number 2 are taken, so the next free one is 3.
    stdfs::create_directories(folder() / "untitled folder");
    stdfs::create_directories(folder() / "untitled folder 2");
    ASSERT_TRUE(open_window({"untitled folder", "untitled folder 2"}));
    run(new_folder_command);
    // Already set when the command returns, before the folder has been reported as created.
    EXPECT_EQ(w().chrome->flash.id, "new-folder");
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "Created untitled folder 3"; }, std::chrono::seconds(30)));
    EXPECT_TRUE(stdfs::is_directory(folder() / "untitled folder 3"));
    // The field can open later than the status line appears, so it gets a wait of its own.
    ASSERT_TRUE(t.run_until([&] { return w().tab.rename_field.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(created_step_path(), folder() / "untitled folder 3");
    EXPECT_TRUE(std::holds_alternative<undo::NewFolder>(w().files->undo_history.undo_top->kind));
    EXPECT_EQ(w().tab.rename_field->path, folder() / "untitled folder 3");
    EXPECT_EQ(field_text(), "untitled folder 3");
    // "untitled folder 3" is 17 bytes long, so the range covers the whole name.
    EXPECT_EQ(t.app().read(w().tab.rename_field->input).selected_range, (uikit::ByteRange{0, 17}));
    // The new folder alone is selected, whatever was selected before.
    EXPECT_EQ(w().tab.model.selection().size(), 1u);
    EXPECT_TRUE(w().tab.model.selection().contains("untitled folder 3"));
}

TEST_F(NewItems, ANewFilePassesOverAFolderOrADanglingLinkOfItsName) {
    ASSERT_TRUE(open_window());
    struct Case {
        const char* what;
        void (*take)(const stdfs::path&);
    };
    // A check that follows links would find nothing behind the dangling one and take the name for
    // free, though the link occupies it.
    const Case cases[] = {
        {"a folder", [](const stdfs::path& at) { stdfs::create_directory(at); }},
        {"a dangling link", [](const stdfs::path& at) { stdfs::create_symlink("nowhere", at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, so that both cases start with only "untitled" taken.
        for (const auto& entry : stdfs::directory_iterator(folder())) stdfs::remove_all(entry.path());
        c.take(folder() / "untitled");
        // Both cases end with the same line, so an old "Created untitled 2" would satisfy the wait
        // below at once.
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.chrome->flash = {};
            win.status_message.clear();
        });
        run(new_file_command);
        EXPECT_NE(w().chrome->flash.id, "new-folder") << "only folders flash the button";
        ASSERT_TRUE(t.run_until([&] { return w().echo() == "Created untitled 2"; }, std::chrono::seconds(30)));
        EXPECT_TRUE(stdfs::is_regular_file(folder() / "untitled 2"));
        EXPECT_EQ(stdfs::file_size(folder() / "untitled 2"), 0u);
        EXPECT_TRUE(std::holds_alternative<undo::NewFile>(w().files->undo_history.undo_top->kind));
        EXPECT_EQ(created_step_path(), folder() / "untitled 2");
        ASSERT_TRUE(t.run_until([&] { return w().tab.rename_field.has_value(); }, std::chrono::seconds(30)));
        EXPECT_EQ(w().tab.rename_field->path, folder() / "untitled 2");
        // Closed for the same reason: a field left open would pass the next case's wait too early.
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.rename_field.reset(); });
    }
}

TEST_F(NewItems, WithEveryNameTakenTheFolderIsNotCreatedAndTheReasonIsLogged) {
    write_file(folder() / "untitled folder", "");
    // With the plain name, all names up to number 1000 are taken. The search gives up there and
    // does not go on to 1001. They are files, which block a folder's name just as well.
    for (int n = 2; n <= 1000; ++n) write_file(folder() / fmt::format("untitled folder {}", n), "");
    ASSERT_TRUE(open_window());
    run(new_folder_command);
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "The folder could not be created: no free folder name"; },
                            std::chrono::seconds(30)));
    // The log names the folder as well; the status line gives only the reason.
    EXPECT_TRUE(logs.contains("new folder " + folder().string() + ": no free folder name", std::string(kNewFolderLog)));
    // A failed creation leaves nothing to undo and no rename waiting for the listing.
    EXPECT_FALSE(w().files->undo_history.undo_top);
    EXPECT_FALSE(w().tab.rename_when_listed);
}

TEST_F(NewItems, NothingIsMadeOverAVirtualViewOrSearchResults) {
    write_file(folder() / "a.txt", "a");
    ASSERT_TRUE(open_window({"a.txt"}));
    // Gives the move command something to move, so that only the guard can hold it back.
    select({"a.txt"});
    // Each entry puts the window into one state without a folder of its own to create in: a
    // virtual view, or a search over the home scope.
    const std::vector<std::function<void(QuillonWindow&)>> guards{
        [](QuillonWindow& win) { win.browse->virtual_views[win.tab.id] = browse::VirtualView{}; },
        [](QuillonWindow& win) {
            win.settings.search_scope = settings::SearchScope::home;
            win.tab.query = "a";
        },
    };
    for (const auto& guard : guards) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { guard(win); });
        for (Command command : {new_folder_command, new_file_command, move_to_new_folder_command}) run(command);
        EXPECT_NE(w().chrome->flash.id, "new-folder");
        // Takes the state away again, so the next guard is tested alone and the last command below
        // can work.
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.browse->virtual_views.clear();
            win.tab.query.clear();
        });
    }
    // A command a guard let through would leave an item more than this one.
    run(new_file_command);
    // Accepts a numbered name as well, so a stray "untitled" does not hang the wait but shows up
    // in the list compared below.
    ASSERT_TRUE(t.run_until([&] { return w().echo().starts_with("Created untitled"); }, std::chrono::seconds(30)));
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder())) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "untitled"}));
}

TEST_F(NewItems, AResultForATabNowElsewhereStillReportsButRenamesNothing) {
    stdfs::create_directories(work() / "elsewhere");
    ASSERT_TRUE(open_window());
    // The command and the move to another folder share one update, so the tab is already elsewhere
    // when the result is handled.
    act([&](QuillonWindow& win, uikit::Window& ui, WindowCx&) {
        new_folder_command(app::window::hosts::files_host(win).ref(), ui);
        scan::navigate_to(win, work() / "elsewhere");
    });
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "Created untitled folder"; }, std::chrono::seconds(30)));
    // The undo step keeps the folder where the item was made, not the one the tab shows now.
    EXPECT_EQ(created_step_path(), folder() / "untitled folder");
    // The new item is not in the folder on show, so no rename may wait for it there.
    EXPECT_FALSE(w().tab.rename_when_listed);
    EXPECT_FALSE(w().tab.rename_field);
}

TEST_F(NewItems, AResultForAClosedTabLeavesNoLineAndNoStep) {
    ASSERT_TRUE(open_window());
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx&) {
        // Noted first, because opening a tab changes which one the window holds as current.
        const std::uint64_t first = win.tab.id;
        new_folder_command(app::window::hosts::files_host(win).ref(), ui);
        // The result waits for the loop, which runs only after the tab is gone.
        browse::new_tab(app::window::hosts::browse_host(win).ref());
        ASSERT_NE(win.tab.id, first);
        // Closed only after the second tab is open, so the window still has one.
        ASSERT_TRUE(browse::close_tab(app::window::hosts::browse_host(win).ref(), first));
    });
    // The result leaves nothing in the window to wait for; the log line is the sign that it
    // arrived.
    ASSERT_TRUE(t.run_until([&] { return logs.contains("closed: result dropped", std::string(kNewFolderLog)); },
                            std::chrono::seconds(30)));
    // Only the report is dropped. The folder itself was made and stays on disk.
    EXPECT_TRUE(stdfs::is_directory(folder() / "untitled folder"));
    EXPECT_NE(w().echo(), "Created untitled folder");
    EXPECT_FALSE(w().files->undo_history.undo_top);
    EXPECT_FALSE(w().tab.rename_when_listed);
}

// ---- Moving the selection into a new folder.

TEST_F(NewItems, TheMoveCountsWhatMovedAndIsOneStep) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(folder() / name, name);
    ASSERT_TRUE(open_window({"a.txt", "b.txt", "c.txt"}));
    // An empty selection is the first case: the command returns without a flash.
    select({});
    run(move_to_new_folder_command);
    EXPECT_NE(w().chrome->flash.id, "new-folder") << "nothing selected, nothing done";

    select({"a.txt", "b.txt", "c.txt"});
    // Removed after it was selected, so the command still gets three names but can move only two.
    stdfs::remove(folder() / "b.txt");  // listed, but gone
    run(move_to_new_folder_command);
    EXPECT_EQ(w().chrome->flash.id, "new-folder");
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "Moved 2 items into New Folder With Items"; },
                            std::chrono::seconds(30)));
    const stdfs::path made = folder() / "New Folder With Items";
    EXPECT_EQ(read_file(made / "a.txt"), "a.txt");
    EXPECT_EQ(read_file(made / "c.txt"), "c.txt");
    ASSERT_TRUE(w().files->undo_history.undo_top);
    // The step records what really happened: one pair, from and to, for each of the two moved
    // files and none for b.txt, with the made folder as the one to remove afterwards.
    const auto& step = std::get<undo::MoveToNewFolder>(w().files->undo_history.undo_top->kind);
    EXPECT_EQ(step.remove_after, std::vector<stdfs::path>{made});
    EXPECT_EQ(step.pairs,
              (undo::PathPairs{{folder() / "a.txt", made / "a.txt"}, {folder() / "c.txt", made / "c.txt"}}));
    EXPECT_TRUE(step.create_first.empty());
    ASSERT_TRUE(t.run_until([&] { return w().tab.rename_field.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().tab.rename_field->path, made);
}

TEST_F(NewItems, WhenNothingMovesTheNewFolderGoesAgain) {
    write_file(folder() / "a.txt", "a");
    ASSERT_TRUE(open_window({"a.txt"}));
    select({"a.txt"});
    // The only selected item is gone, so the single move has to fail.
    stdfs::remove(folder() / "a.txt");
    run(move_to_new_folder_command);
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "The items could not be moved into a new folder"; },
                            std::chrono::seconds(30)));
    // An empty folder is not left behind when no item reached it.
    EXPECT_FALSE(stdfs::exists(folder() / "New Folder With Items"));
    EXPECT_TRUE(logs.contains("move to new folder " + folder().string() + ": ", std::string(kNewFolderLog)));
    EXPECT_FALSE(w().files->undo_history.undo_top);
}

TEST_F(NewItems, OfTwoItemsWithOneNameTheSecondStaysWhereItWas) {
    write_file(folder() / "one/x.txt", "1");
    write_file(folder() / "two/x.txt", "2");
    ASSERT_TRUE(open_window({"one", "two"}));
    // Both folders are expanded in the details view, so that items from different folders can be
    // selected together.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        window::panes::WindowOutlineHost host(win);
        win.view_mode = settings::ViewMode::details;
        browse::outline::expand_outline_folder(host, "one");
        browse::outline::expand_outline_folder(host, "two");
    });
    // The children are listed later; selecting them before they are in the model would name
    // entries it does not have.
    ASSERT_TRUE(
        t.run_until([&] { return w().tab.model.has_entry("one/x.txt") && w().tab.model.has_entry("two/x.txt"); },
                    std::chrono::seconds(30)));
    select({"one/x.txt", "two/x.txt"});
    run(move_to_new_folder_command);
    ASSERT_TRUE(
        t.run_until([&] { return w().echo() == "Moved 1 item into New Folder With Items"; }, std::chrono::seconds(30)));
    // The contents tell the two files apart: the first took the name, and the second was neither
    // moved over it nor lost.
    EXPECT_EQ(read_file(folder() / "New Folder With Items/x.txt"), "1");
    EXPECT_EQ(read_file(folder() / "two/x.txt"), "2");
}

}  // namespace
}  // namespace quillon::app::files
