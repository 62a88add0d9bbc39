// The workspace operations in main windows on the test platform: the commit path and
// state.toml, the edits and their result lines and undo steps, the add-to-workspace menu,
// moving real items to a trash in a temporary data folder, and two windows at once.
#include "app/places/workspace_view.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>

#include "app/browse/browse_record.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/workspaces.h"
#include "app/settings/aliases.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/state_file.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/area_services.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "fs/tests/support/fs_test_support.h"
#include "fs/trash.h"
#include "window_fixture.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using uikit::Ctx;
using window::QuillonWindow;

// Fails every move of an item with the given name; passes the rest to the real trash.
class FailingFor final : public fs::TrashFacility {
public:
    // The names are compared with a path's last component, while home_trash is handed on to the
    // real trash. Tests pass data_home() / "Trash", the same folder that trash_files() looks into.
    FailingFor(std::set<std::string> names, stdfs::path home_trash)
        : names_(std::move(names)), inner_(std::move(home_trash)) {}
    // Goes through this class's own move_one, so a failing name also fails inside a batch. The
    // batch ends at the first failure: records made before it are kept, and later paths are not
    // tried.
    Moved move_all(const std::vector<stdfs::path>& paths) override {
        Moved moved;
        for (const stdfs::path& path : paths) {
            auto one = move_one(path);
            if (!one) {
                moved.failure = one.error();
                break;
            }
            moved.records.push_back(*one);
        }
        return moved;
    }
    std::expected<fs::TrashRecord, fs::TrashFailure> move_one(const stdfs::path& path) override {
        // The refusal comes before the real trash is called, so a refused file stays on disk where
        // it was. With an empty set nothing is refused, and the class behaves as the real trash
        // does.
        if (names_.contains(path.filename().string())) return std::unexpected(fs::TrashFailure{"the trash is full", 0});
        return inner_.move_one(path);
    }

private:
    std::set<std::string> names_;
    fs::FreedesktopTrash inner_;
};

// Gives each test its own data folder through XDG_DATA_HOME, so that deletions go to a trash under
// the temporary folder. The variable belongs to the whole process, so it has to be put back after
// each test.
class Workspaces : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        const char* data = std::getenv("XDG_DATA_HOME");
        // The text is copied before setenv runs, because the pointer from getenv may not survive a
        // change of the variable. An empty optional means the variable was not set, which TearDown
        // must tell apart from one set to empty text.
        saved_data_home_ = data ? std::optional<std::string>(data) : std::nullopt;
        ::setenv("XDG_DATA_HOME", data_home().c_str(), 1);
    }
    void TearDown() override {
        // Background work ends before the environment is put back. A job still running could
        // otherwise pick up the restored data folder, and setenv must not run while another thread
        // reads the environment.
        stop_background_work();
        if (saved_data_home_)
            ::setenv("XDG_DATA_HOME", saved_data_home_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        WindowFixture::TearDown();
    }

    stdfs::path data_home() const { return dir.path() / "data"; }
    // The freedesktop trash layout keeps the items themselves in files, and a .trashinfo for each
    // of them in info beside it.
    stdfs::path trash_files() const { return data_home() / "Trash/files"; }

    // Runs `fn` on the window's entity, then lets the loop settle.
    void act(const window::MainWindowHandle& handle,
             const std::function<void(QuillonWindow&, uikit::Window&, Ctx<QuillonWindow>&)>& fn) {
        // fn has run by the time act returns, so callers may capture their locals by reference and
        // check results right after. Slower jobs, such as moves to the trash, are waited for with
        // run_until instead.
        handle.update(t.app(), [&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) { fn(w, ui, cx); });
        t.run_until_parked();
    }
    // The short form acts on main, so the test must have opened a window into main first.
    void act(const std::function<void(QuillonWindow&, uikit::Window&, Ctx<QuillonWindow>&)>& fn) { act(main, fn); }

    // Makes a workspace through the dialog's confirmation, as the user does.
    void make(const std::string& name, std::vector<stdfs::path> items = {}, window::MainWindowHandle* in = nullptr) {
        // A null `in` means the main window. The name goes in just as given, so trimming and the
        // refusal of blank names are exercised here too. The nullopt is the dialog's anchor point.
        act(in ? *in : main, [&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            create_workspace(app::window::hosts::places_host(w, cx).ref(), items,
                             ui::components::new_text_input_with_text(cx.app(), name), std::nullopt, ui);
        });
    }

    const QuillonWindow& w() { return window(main); }
    const WorkspaceList& list() { return workspace_list(); }
    // Returns the first workspace of that name. Zero cannot serve as a sign of "not found", since
    // the first workspace made has id 0; the recorded failure is what marks a miss.
    std::uint64_t id_of(const std::string& name) {
        for (const Workspace& workspace : list().list)
            if (workspace.name == name) return workspace.id;
        ADD_FAILURE() << "no workspace " << name;
        return 0;
    }
    // The list as state.toml holds it now.
    WorkspaceList saved() {
        // Reads from disk and not from memory, so comparing the result with list() shows that a
        // change reached the file. A file that cannot be read gives an empty list, and a missing
        // key goes to load_workspaces as null.
        const auto document = settings::read_toml_file(state_file());
        if (!document) return {};
        const auto found = document->find("workspaces");
        return load_workspaces(found == document->end() ? nullptr : &found->second);
    }
    // Null until something has been recorded. The pointer leads into the window's own state, so
    // fetch it again after any act that may record or undo a step.
    const files::undo::UndoStep* undo_top() {
        const auto& top = w().files->undo_history.undo_top;
        return top ? &*top : nullptr;
    }
    // Null in two cases: there is no step, or the newest one is of another kind, such as moved
    // items. Tests check for null before reading the lists in it.
    const files::undo::WorkspaceList* workspace_step() {
        const auto* step = undo_top();
        return step ? std::get_if<files::undo::WorkspaceList>(&step->kind) : nullptr;
    }

    // Makes a real file in the work folder, which the trash tests need because their moves happen
    // on disk. The text in it plays no part.
    stdfs::path item(const std::string& name, const std::string& text = "x") {
        testing::write_file(work() / name, text);
        return work() / name;
    }

    // Opened by each test and not in SetUp, because some tests have to write state.toml before the
    // first window loads it.
    window::MainWindowHandle main;

private:
    std::optional<std::string> saved_data_home_;
};

TEST_F(Workspaces, AStateFileWithoutTheKeyGivesNoneAndTheFirstMadeGetsIdZero) {
    main = open();
    EXPECT_TRUE(list().list.empty());
    // The spaces around the name are there to be trimmed: the stored name has to be exactly
    // "Work".
    make("  Work ");
    ASSERT_EQ(list().list.size(), 1u);
    EXPECT_EQ(list().list[0].id, 0u);
    EXPECT_EQ(list().list[0].name, "Work");
    EXPECT_EQ(saved(), list()) << "saved at once";
}

TEST_F(Workspaces, AddingReportsWhatHappenedAndOnlyANewItemIsStoredOrUndoable) {
    main = open();
    make("Work");
    const std::uint64_t work = id_of("Work");

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // The same path twice in one call: the first is new, and the second then counts as already
        // there, which gives the 1 and 1 of the message. The step holds the list from before, with
        // no items, and from after, with /n.
        add_to_workspace(app::window::hosts::places_host(w, cx).ref(), work, {"/n", "/n"});
    });
    EXPECT_EQ(w().echo(), "Added 1 to Work. 1 already there");
    ASSERT_NE(workspace_step(), nullptr);
    EXPECT_EQ(workspace_step()->workspaces_after[0].items, (std::vector<stdfs::path>{"/n"}));
    EXPECT_TRUE(workspace_step()->workspaces_before[0].items.empty());
    EXPECT_EQ(saved(), list());

    WorkspaceList nearly_full = list();
    // The list already holds /n, and i runs from 1 to 498, so it ends with 499 items, one below
    // the limit. Of the three paths added next, /x takes the last place, while /y and /z are left
    // out.
    for (int i = 1; i < 499; ++i) nearly_full.list[0].items.push_back("/full/" + std::to_string(i));
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        store_workspaces(app::window::hosts::places_host(w, cx).ref(), nearly_full, "filled");
        add_to_workspace(app::window::hosts::places_host(w, cx).ref(), work, {"/x", "/y", "/z"});
    });
    EXPECT_EQ(w().echo(), "Added 1 to Work. 2 left out, the workspace holds 500");
    EXPECT_EQ(list().list[0].items.size(), 500u);

    // The file's text and the number of steps are noted here, so that the next add can be shown to
    // change neither.
    const std::string state_before = testing::read_file(state_file());
    const std::size_t undo_before = w().files->undo_history.undo_history.size();
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // Both paths are relative, and a workspace does not take those. The list is full at this
        // point as well, yet the message says nothing of the limit of 500, so the paths are turned
        // down for their form and not for lack of room.
        add_to_workspace(app::window::hosts::places_host(w, cx).ref(), work, {"a", "b/c"});
    });
    EXPECT_EQ(w().echo(), "Nothing new for Work. 2 left out");
    EXPECT_EQ(testing::read_file(state_file()), state_before) << "nothing saved";
    EXPECT_EQ(w().files->undo_history.undo_history.size(), undo_before) << "nothing recorded";

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // A planted message shows whether the call writes one of its own. Removing a path that is
        // not in the workspace must leave the message, the list of steps and so the next undo as
        // they were.
        w.status_message = "untouched";
        remove_from_workspace(app::window::hosts::places_host(w, cx).ref(), work, {"/not/there"});
    });
    EXPECT_EQ(w().echo(), "untouched");
    EXPECT_EQ(w().files->undo_history.undo_history.size(), undo_before);

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // "/x/" has to match the stored "/x", so a trailing slash makes no difference when
        // removing. Two of the 500 items go, which leaves 498.
        remove_from_workspace(app::window::hosts::places_host(w, cx).ref(), work, {"/x/", "/n"});
    });
    EXPECT_EQ(w().echo(), "Took 2 out of Work. The files stay where they are");
    EXPECT_EQ(list().list[0].items.size(), 498u);
}

TEST_F(Workspaces, ReorderingMovesWithinTheListAndARowDroppedOnItselfMovesNothing) {
    main = open();
    for (const char* name : {"A", "B", "C"}) make(name);
    const std::size_t steps = w().files->undo_history.undo_history.size();
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        w.status_message = "before";
        // Neither call may do anything: the first moves a row onto itself, and the second names
        // position 3 in a list whose positions are 0 to 2.
        move_workspace(app::window::hosts::places_host(w, cx).ref(), 1, 1);
        move_workspace(app::window::hosts::places_host(w, cx).ref(), 0, 3);
    });
    EXPECT_EQ(w().echo(), "before");
    EXPECT_EQ(w().files->undo_history.undo_history.size(), steps);

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // The target is the position the row has after the move. A goes from 0 to 2, so ABC
        // becomes BCA; read as "insert before row 2", the same numbers would give BAC.
        move_workspace(app::window::hosts::places_host(w, cx).ref(), 0, 2);
    });
    std::string order;
    for (const Workspace& workspace : saved().list) order += workspace.name;
    EXPECT_EQ(order, "BCA");
    EXPECT_EQ(w().echo(), "Moved the workspace");
}

TEST_F(Workspaces, MakingWithAnEmptyNameReopensTheDialogAndTheTipShowsOnce) {
    // With the tour finished, so that it does not hold the tips back.
    testing::write_file(state_file(), "tour = \"done\"\n");
    main = open();
    ASSERT_FALSE(w().tour->guide && w().tour->guide->running());
    uikit::Handle<ui::components::TextInput> field;
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        // Three spaces trim down to nothing, so this counts as an empty name although the field
        // holds text.
        field = ui::components::new_text_input_with_text(cx.app(), "   ");
        create_workspace(app::window::hosts::places_host(w, cx).ref(), {"/a", "rel"}, field,
                         uikit::Point<float>{40, 50}, ui);
    });
    // The reopened dialog carries the same field, items and anchor, so the user loses nothing.
    // Even "rel" is still among the items: paths are sorted out when the workspace is really made,
    // as the third one below shows.
    const auto* dialog = w().modal->get<window::NewWorkspace>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->error, "Give the workspace a name");
    EXPECT_EQ(dialog->items, (std::vector<stdfs::path>{"/a", "rel"}));
    EXPECT_EQ(dialog->name, field);
    EXPECT_EQ(dialog->anchor, (uikit::Point<float>{40, 50}));
    EXPECT_TRUE(list().list.empty());
    EXPECT_EQ(undo_top(), nullptr);

    // The first workspace made shows the tip in place of the usual result line. From the second
    // on, the result line is back.
    make("Work");
    EXPECT_EQ(w().echo(), "Workspaces keep links: the files stay where they are.") << "the first time";
    make("Second");
    EXPECT_EQ(w().echo(), "Made the workspace Second");
    // "/a/" is the same item as "/a" once the trailing slash is dropped, and "rel" is not
    // absolute. So one is added, one is already there and one is left out.
    make("Third", {"/a", "/a/", "rel"});
    EXPECT_EQ(w().echo(), "Added 1 to Third. 1 already there, 1 left out");
    EXPECT_EQ(list().list.back().items, (std::vector<stdfs::path>{"/a"}));
}

TEST_F(Workspaces, RenamingInTheSidebarStoresOnlyARealChange) {
    main = open();
    make("Work");
    const std::uint64_t work = id_of("Work");
    const std::size_t steps = w().files->undo_history.undo_history.size();
    // Opens the field, types and commits within one act. It expects the field to start with
    // "Work", so it can be called only while the workspace still has that name; the call that
    // really renames it therefore comes last.
    const auto rename_to = [&](std::string text) {
        act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            start_sidebar_workspace_rename(app::window::hosts::places_host(w, cx).ref(), work, ui);
            ASSERT_TRUE(w.places->sidebar.workspace_rename.has_value());
            EXPECT_EQ(cx.app().read(w.places->sidebar.workspace_rename->field).text, "Work");
            cx.app().update(w.places->sidebar.workspace_rename->field,
                            [&](ui::components::TextInput& input, Ctx<ui::components::TextInput>& icx) {
                                input.set_text(text, icx);
                            });
            commit_sidebar_workspace_rename(app::window::hosts::places_host(w, cx).ref(), ui);
        });
        EXPECT_FALSE(w().places->sidebar.workspace_rename.has_value());
    };
    // A collapsed section opens so that the field shows, and stays open.
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        settings::save_settings(w, [](settings::Settings& settings) {
            settings.collapsed_sections = {"pinned", "workspaces"};
        });
    });
    // Trimmed, this is the name the workspace already has, so no step may be recorded. Opening the
    // field still takes "workspaces" out of the collapsed sections and leaves "pinned" in.
    rename_to("  Work\t");
    EXPECT_EQ(w().settings.collapsed_sections, (std::vector<std::string>{"pinned"}));
    // Read from the settings file, to show that the opened section was saved and not just changed
    // in this window.
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.collapsed_sections,
              w().settings.collapsed_sections);
    // A blank name here closes the field and keeps the old name without a word. The dialog for a
    // new workspace differs: it comes back with an error, as it has no earlier name to fall back
    // on.
    rename_to("   ");
    EXPECT_EQ(w().files->undo_history.undo_history.size(), steps) << "nothing recorded";
    EXPECT_EQ(list().list[0].name, "Work");

    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        start_sidebar_workspace_rename(app::window::hosts::places_host(w, cx).ref(), work, ui);
        cancel_sidebar_workspace_rename(app::window::hosts::places_host(w, cx).ref(), ui);
    });
    EXPECT_FALSE(w().places->sidebar.workspace_rename.has_value());

    rename_to(" Play ");
    EXPECT_EQ(list().list[0].name, "Play");
    EXPECT_EQ(w().echo(), "Renamed the workspace to Play");

    // A place's name field open with a typed alias goes, unapplied: one name field at a time.
    const stdfs::path place = dir.path() / "work";
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        start_place_rename(app::window::hosts::places_host(w, cx).ref(), place, RenameSite::Sidebar, ui);
        ASSERT_TRUE(w.places->sidebar.place_rename.has_value());
        cx.app().update(w.places->sidebar.place_rename->input,
                        [&](ui::components::TextInput& input, Ctx<ui::components::TextInput>& icx) {
                            input.set_text("Typed alias", icx);
                        });
        start_sidebar_workspace_rename(app::window::hosts::places_host(w, cx).ref(), work, ui);
    });
    EXPECT_FALSE(w().places->sidebar.place_rename.has_value());
    ASSERT_TRUE(w().places->sidebar.workspace_rename.has_value());
    // Focus is checked in an act of its own, after the loop has settled from the one that opened
    // the field.
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        EXPECT_TRUE(cx.app().read(w.places->sidebar.workspace_rename->field).focus_handle.is_focused(ui));
    });
    EXPECT_FALSE(settings::alias_of(w().settings.aliases, place).has_value());
}

TEST_F(Workspaces, DeletingIsUndoneByPuttingTheStepsListBackWhole) {
    // The ids have gaps, and next_id is above the highest id plus one. A new id worked out from
    // the list would be 10, while the stored counter gives 12, so the check on "New" below can
    // tell the two apart.
    testing::write_file(state_file(), R"(
[workspaces]
next_id = 12
[[workspaces.list]]
id = 3
name = "First"
items = ["/one"]
[[workspaces.list]]
id = 7
name = "Work"
items = ["/a", "/b"]
color = "green"
icon = "code"
opened = 99
[[workspaces.list]]
id = 9
name = "Last"
items = []
)");
    main = open();
    // A full copy, because list() returns a reference to the live list, which the deletion below
    // changes.
    const WorkspaceList loaded = list();
    ASSERT_EQ(loaded.list.size(), 3u);

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // Asking only opens the dialog with the name and the item count. The deletion itself is
        // the separate call below, made here without going through the dialog's button.
        ask_delete_workspace(app::window::hosts::places_host(w, cx).ref(), 7);
    });
    const auto* dialog = w().modal->get<window::DeleteWorkspace>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->name, "Work");
    EXPECT_EQ(dialog->item_count, 2u);

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        delete_workspace(app::window::hosts::places_host(w, cx).ref(), 7);
    });
    EXPECT_EQ(w().echo(), "Deleted the workspace Work. Its files stay where they are");
    EXPECT_EQ(saved().list.size(), 2u);
    make("New");
    EXPECT_EQ(id_of("New"), 12u) << "a deleted id is never given again";

    // Undo of the delete, as the undo job puts a step's list back.
    ASSERT_GE(w().files->undo_history.undo_history.size(), 1u);
    // Making "New" became the newest step and sits in undo_top, which pushed the deletion to the
    // end of undo_history. That is why it is looked up there and not with workspace_step().
    const auto* deleted =
        std::get_if<files::undo::WorkspaceList>(&w().files->undo_history.undo_history.back().step.kind);
    ASSERT_NE(deleted, nullptr);
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        w.status_message = "kept";
        // The whole list is replaced, so "New" disappears along with the deletion. The counter has
        // to go back too: it was 12 before the deletion and moved on when "New" took that id, and
        // loaded still has 12.
        apply_restored_workspaces(app::window::hosts::places_host(w, cx).ref(),
                                  WorkspaceList{deleted->workspaces_before, deleted->next_id_before});
    });
    EXPECT_EQ(list(), loaded) << "id, items, colour, icon and place";
    EXPECT_EQ(saved(), loaded);
    EXPECT_EQ(w().echo(), "kept");
}

TEST_F(Workspaces, OpeningStampsTheTimeWithoutAnUndoStepAndShowsTheView) {
    main = open();
    make("Work");
    const std::size_t steps = w().files->undo_history.undo_history.size();
    const auto* step_before = undo_top();
    ASSERT_NE(step_before, nullptr);
    // Taken before the workspace is opened and in whole seconds. The stamp may fall within the
    // same second, so the check below allows equality.
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        open_workspace(app::window::hosts::places_host(w, cx).ref(), id_of("Work"));
    });
    ASSERT_TRUE(list().list[0].opened.has_value());
    EXPECT_GE(*list().list[0].opened, now);
    EXPECT_EQ(saved().list[0].opened, list().list[0].opened);
    // The stamp is saved to state.toml, but looking into a workspace is no edit. If it made a
    // step, the next undo would take back the visit and not the last real change.
    EXPECT_EQ(w().files->undo_history.undo_history.size(), steps);
    ASSERT_NE(workspace_step(), nullptr);
    EXPECT_FALSE(workspace_step()->workspaces_after[0].opened.has_value()) << "the newest step is still the making";
    // Views are kept by tab id, so the entry is looked up under the window's current tab.
    const auto view = w().browse->virtual_views.find(w().tab.id);
    ASSERT_NE(view, w().browse->virtual_views.end());
    EXPECT_EQ(view->second, (browse::VirtualView{browse::VirtualView::Kind::workspace, "Work", id_of("Work")}));
}

TEST_F(Workspaces, TheMenuChecksAWorkspaceHoldingEveryPathThenOffersANewOne) {
    main = open();
    make("Both", {"/a", "/b"});
    make("One", {"/a"});
    const auto rows_for = [&](std::vector<stdfs::path> paths) {
        // places_host needs a window it may change, while w() gives a const reference. The cast is
        // allowed because the window object itself is not const; act hands out the same window for
        // changes.
        return workspace_menu_items(app::window::hosts::places_host(const_cast<QuillonWindow&>(w())).ref(), paths);
    };

    // Four rows: the two workspaces, a separator and the one for a new workspace. Both holds /a
    // and /b, with "/b/" counting as /b, so it is checked; One lacks /b, so it is not.
    const auto rows = rows_for({"/a", "/b/"});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].label, "Both");
    EXPECT_TRUE(rows[0].checked);
    EXPECT_FALSE(rows[1].checked);
    // The command carries the paths as they were given, with the slash still on "/b/". Matching
    // for the check mark does not rewrite them.
    EXPECT_EQ(rows[0].command,
              window::commands::CommandCall(window::commands::command_call(
                  "add_to_workspace", window::commands::payload::Numbered{id_of("Both"), {"/a", "/b/"}})));
    EXPECT_EQ(rows[2].kind, window::commands::OverlayMenuItem::Kind::Separator);
    EXPECT_EQ(rows[3].label, "New Workspace…");
    EXPECT_FALSE(rows[3].checked);
    EXPECT_EQ(rows[3].command, window::commands::CommandCall(window::commands::command_call(
                                   "new_workspace", window::commands::payload::Items{{"/a", "/b/"}})));

    // With no paths, "holds every path" is true of any workspace in the plain logical sense, so
    // this case needs its own answer: nothing is checked.
    for (const auto& row : rows_for({})) EXPECT_FALSE(row.checked);
}

TEST_F(Workspaces, ThreeItemsMovedToTheTrashMakeOneStepAndStayInTheWorkspace) {
    main = open();
    const std::vector<stdfs::path> items{item("a"), item("b"), item("c")};
    make("Work", items);
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        ask_delete_workspace_items(app::window::hosts::places_host(w, cx).ref(), items);
    });
    ASSERT_NE(w().modal->get<window::TrashWorkspaceItems>(), nullptr);

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        w.modal->clear();
        delete_workspace_items(app::window::hosts::places_host(w, cx).ref(), items);
        // Checked inside the act, because once act has let the loop run, the finished move may
        // already have replaced this text.
        EXPECT_EQ(w.echo(), "Moving items to Trash");
    });
    // The files are moved in the background, so the test waits for the message to change. The 30
    // seconds are an upper limit, not a fixed delay.
    ASSERT_TRUE(t.run_until([&] { return w().echo() != "Moving items to Trash"; }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Moved 3 items to Trash");
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_FALSE(stdfs::exists(work() / name));
        EXPECT_TRUE(stdfs::exists(trash_files() / name));
    }
    ASSERT_NE(undo_top(), nullptr);
    const auto* moved = std::get_if<files::undo::MovedItems>(&undo_top()->kind);
    ASSERT_NE(moved, nullptr);
    // Each pair gives the old path and the place in the trash, in the order of the items. Undo
    // needs both ends to put a file back.
    EXPECT_EQ(moved->pairs,
              (files::undo::PathPairs{
                  {items[0], trash_files() / "a"}, {items[1], trash_files() / "b"}, {items[2], trash_files() / "c"}}));
    EXPECT_EQ(list().list[0].items, items) << "the entries stay";
    // The items went to the home trash, which is not listed among the extra folders; those are for
    // trashes on other drives.
    EXPECT_TRUE(w().files->trash.extra_folders.empty());
}

// The open workspace shows its items missing once they are in the trash, and there again
// once undo has put them back.
TEST_F(Workspaces, UndoingTheTrashShowsTheItemsInTheOpenWorkspaceAgain) {
    main = open();
    const std::vector<stdfs::path> items{item("a"), item("b")};
    make("Work", items);
    // One flag for each item the view shows, in its order. Until the details have loaded the
    // result may be shorter, so comparing with two flags also waits for both items to appear.
    const auto missing = [&] {
        std::vector<bool> out;
        for (const PathDetails& details : app::window::shown_view_details(w())) out.push_back(details.missing);
        return out;
    };
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        open_workspace(app::window::hosts::places_host(w, cx).ref(), id_of("Work"));
    });
    ASSERT_TRUE(t.run_until([&] { return missing() == std::vector<bool>{false, false}; }, std::chrono::seconds(30)));

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        delete_workspace_items(app::window::hosts::places_host(w, cx).ref(), items);
    });
    ASSERT_TRUE(t.run_until([&] { return missing() == std::vector<bool>{true, true}; }, std::chrono::seconds(30)));

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        files::history::undo_last(app::window::hosts::files_host(w).ref());
    });
    ASSERT_TRUE(t.run_until([&] { return w().echo().starts_with("Undone"); }, std::chrono::seconds(30)));
    for (const char* name : {"a", "b"}) EXPECT_TRUE(stdfs::exists(work() / name));
    // The message and the view need not change at the same moment, so the view gets a wait of its
    // own after "Undone" and the check on disk.
    EXPECT_TRUE(t.run_until([&] { return missing() == std::vector<bool>{false, false}; }, std::chrono::seconds(10)));
}

TEST_F(Workspaces, FailuresAreCountedLoggedAndLeftOutOfTheUndoStep) {
    main = open();
    const std::vector<stdfs::path> items{item("a"), item("stuck"), item("c")};
    FailingFor trash({"stuck"}, data_home() / "Trash");
    // Moving and reporting are called one after the other here, so that the failing trash can be
    // used. "c" comes after "stuck" and is still moved: one failure does not end the run, unlike
    // in move_all above.
    const TrashResults results = trash_workspace_items(items, trash);
    // The capture starts after the move, so the one warning expected comes from the reporting
    // step.
    log::ScopedLogCapture logs{log::Level::Warn};
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        workspace_items_trashed(app::window::hosts::places_host(w, cx).ref(), results);
    });
    EXPECT_EQ(w().echo(), "Moved 2 items, 1 failed");
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].target, "quillon::workspace_view");
    EXPECT_EQ(logs.records()[0].message, "trash " + items[1].string() + ": the trash is full");
    const auto* moved = std::get_if<files::undo::MovedItems>(&undo_top()->kind);
    ASSERT_NE(moved, nullptr);
    // The failed item has no pair, or undo would try to fetch from the trash something that never
    // got there.
    EXPECT_EQ(moved->pairs.size(), 2u);
    EXPECT_TRUE(stdfs::exists(items[1]));
}

TEST_F(Workspaces, NothingMovedNamesTheKeyThatDeletesImmediatelyWhenThereIsOne) {
    main = open();
    const std::vector<stdfs::path> items{item("stuck")};
    FailingFor trash({"stuck"}, data_home() / "Trash");
    const TrashResults results = trash_workspace_items(items, trash);
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        workspace_items_trashed(app::window::hosts::places_host(w, cx).ref(), results);
    });
    EXPECT_EQ(w().echo(), "Could not move to Trash — nothing was deleted. Ctrl+Alt+Backspace deletes immediately");
    // When nothing was moved there must be no step at all, not one with an empty list of pairs,
    // which would use up an undo without any effect.
    EXPECT_EQ(undo_top(), nullptr) << "no step";

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // With its key taken away, the message drops the last sentence and names no shortcut. The
        // same results can be reported again, since reporting moves no files.
        w.bindings.action_map["delete_immediately"].clear();
        workspace_items_trashed(app::window::hosts::places_host(w, cx).ref(), results);
    });
    EXPECT_EQ(w().echo(), "Could not move to Trash — nothing was deleted");
}

TEST_F(Workspaces, APathWithoutAFinalNameFailsWithoutReachingTheTrash) {
    FailingFor trash({}, data_home() / "Trash");
    // std::filesystem gives "/" an empty filename but "/tmp/.." the filename "..", so a test for
    // an empty name alone would let the second through. The third has a proper name and does reach
    // the trash, where it fails because the file does not exist.
    const TrashResults results = trash_workspace_items({"/", "/tmp/..", "/nowhere/gone"}, trash);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].second, TrashOutcome(TrashFailed{"no name"}));
    EXPECT_EQ(results[1].second, TrashOutcome(TrashFailed{"no name"}));
    EXPECT_TRUE(std::holds_alternative<TrashFailed>(results[2].second));
    EXPECT_TRUE(trashed_pairs(results).empty());
}

// Two items of a folder on another drive go to that drive's trash one call each; its
// files folder is remembered once. Answers what went wrong, empty when nothing did.
std::string second_drive_case(QuillonWindow& w, Ctx<QuillonWindow>& cx, const stdfs::path& drive,
                              const stdfs::path& folder, const stdfs::path& home_trash) {
    // Problems come back as text and not as EXPECT failures, because one caller runs this in a
    // mount namespace and passes the answer out as a string.
    testing::write_file(folder / "one", "1");
    testing::write_file(folder / "two", "2");
    FailingFor trash({}, home_trash);
    // Two separate calls, so that the second report finds the drive's folder already remembered
    // and must not add it again.
    for (const char* name : {"one", "two"}) {
        const TrashResults results = trash_workspace_items({folder / name}, trash);
        workspace_items_trashed(app::window::hosts::places_host(w, cx).ref(), results);
    }
    // The freedesktop trash for a drive without a shared one is .Trash- and the user id at the top
    // of the drive. The comparison below asks for exactly this one folder, so a second copy of it
    // would fail too.
    const stdfs::path drive_files = drive / fmt::format(".Trash-{}", ::getuid()) / "files";
    if (w.files->trash.extra_folders != std::vector<stdfs::path>{drive_files})
        return "extra trash folders: " + std::to_string(w.files->trash.extra_folders.size());
    if (!stdfs::exists(drive_files / "one") || !stdfs::exists(drive_files / "two")) return "not in the drive's trash";
    return "";
}

TEST_F(Workspaces, AnItemOnAnotherDriveAddsThatDrivesTrashFolderOnce) {
    main = open();
    struct stat shm {};
    struct stat here {};
    // Different device numbers mean different file systems, which is what makes /dev/shm count as
    // another drive. The numbers are compared only after both stat calls have worked, and the
    // folder must also be writable.
    const bool shm_apart = ::stat("/dev/shm", &shm) == 0 && ::stat(dir.path().c_str(), &here) == 0 &&
                           shm.st_dev != here.st_dev && ::access("/dev/shm", W_OK) == 0;
    if (shm_apart) {
        std::string pattern = "/dev/shm/quillon-workspace-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
        // afterwards and top has to be built from it after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        const stdfs::path top = pattern;
        std::string problem;
        act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
            // The drive is /dev/shm itself, not the new folder, because a drive's trash lies at
            // its mount point. It is therefore outside top, and removing top does not clear it.
            problem = second_drive_case(w, cx, "/dev/shm", top / "items", data_home() / "Trash");
        });
        std::error_code ignored;
        // The drive's trash lies at the top of /dev/shm: take out what this test put there.
        const stdfs::path drive_trash = fmt::format("/dev/shm/.Trash-{}", ::getuid());
        // Only the two items and their info files are removed, since the trash folder may hold
        // other things of this user. Errors are ignored, and the result is checked after the
        // cleaning up, so a failed case still tidies up.
        for (const char* name : {"one", "two"}) {
            stdfs::remove(drive_trash / "files" / name, ignored);
            stdfs::remove(drive_trash / "info" / (std::string(name) + ".trashinfo"), ignored);
        }
        stdfs::remove_all(top, ignored);
        EXPECT_EQ(problem, "");
        return;
    }
    const stdfs::path mnt = dir.path() / "mnt";
    stdfs::create_directories(mnt);
    auto result = fs::testing::run_in_mount_namespace([&]() -> std::string {
        if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
        std::string problem;
        // Calls update directly and not through act, so the event loop is not run inside the
        // namespace. problem is filled in by the time update returns.
        main.update(t.app(), [&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
            problem = second_drive_case(w, cx, mnt, mnt / "items", data_home() / "Trash");
        });
        ::umount2(mnt.c_str(), MNT_DETACH);
        return problem;
    });
    // No result means the other drive could not be set up, which skips the test. An empty string
    // is a result, and means that the case passed.
    if (!result) GTEST_SKIP() << "neither /dev/shm nor a mount namespace gives another drive here";
    EXPECT_EQ(*result, "");
}

TEST_F(Workspaces, TwoWindowsShareOneListSoNeitherUndoesTheOther) {
    main = open();
    window::MainWindowHandle second = open();
    make("From A", {}, &main);
    // If each window saved a list of its own, this save would write a file without "From A".
    // Finding both names in the file, in the order they were made, shows that there is one list.
    make("From B", {}, &second);
    ASSERT_EQ(saved().list.size(), 2u);
    EXPECT_EQ(saved().list[0].name, "From A");
    EXPECT_EQ(saved().list[1].name, "From B");

    // B shows A's workspace; A renames it and B's view follows.
    const std::uint64_t from_a = id_of("From A");
    act(second, [&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        open_workspace(app::window::hosts::places_host(w, cx).ref(), from_a);
    });
    act(main, [&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // The edit is made on a copy of the shared list and then stored whole, with the workspace
        // found by id, so the entry from the other window is kept.
        WorkspaceList next = workspace_list();
        set_workspace_name(next.list, from_a, "Renamed in A");
        store_workspaces(app::window::hosts::places_host(w, cx).ref(), std::move(next), "renamed");
    });
    // The view keeps the name as text, so it would go stale unless the store also refreshed the
    // other window. Nothing was done in the second window after the rename.
    EXPECT_EQ(window(second).browse->virtual_views.at(window(second).tab.id).text, "Renamed in A");
    EXPECT_EQ(saved().list.size(), 2u);
}

TEST_F(Workspaces, AnItemWhoseNameIsNotUtf8SurvivesARestart) {
    main = open();
    // The byte E9 on its own is not valid UTF-8, and a TOML file has to be UTF-8. The item is
    // therefore written as a file URI with the byte as %E9.
    make("Bytes", {"/home/u/caf\xE9"});
    EXPECT_NE(testing::read_file(state_file()).find("file:///home/u/caf%E9"), std::string::npos);
    ASSERT_EQ(saved().list.size(), 1u);
    // Compares the raw bytes of the path: %E9 must come back as the single byte E9, not as the two
    // bytes that UTF-8 uses for é, or the link would point to another file.
    EXPECT_EQ(saved().list[0].items.at(0).native(), "/home/u/caf\xE9");
}

}  // namespace
}  // namespace quillon::app::places
