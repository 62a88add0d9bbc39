// The key commands and the file commands of a main window on the test platform, opened on
// a real folder: each key is looked up in the window's bindings as the key listener does
// and run through the dispatcher; the outcome is the operation called (real, or the
// stand-in's log line), the window's state, the result line and settings.toml.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/list_glue.h"
#include "app/desktop/desktop_record.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspaces.h"
#include "app/search/search_field_record.h"
#include "app/settings/command_table.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings.h"
#include "app/settings/settings_page_record.h"
#include "app/tests/listing_settled.h"
#include "app/tests/window_fixture.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/actions.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "core/log.h"
#include "search/walk_index.h"
#include "uikit/input/keymap.h"

namespace quillon::app::testing {
namespace {

using window::QuillonWindow;
using window::commands::WindowCx;
namespace stdfs = std::filesystem;

// The log target that no record may carry after a disconnect command.
constexpr std::string_view kPending = "quillon::pending";

// Each letter in the spec turns on one modifier, in any order: "cas" sets ctrl, alt and shift, and
// a spec without these letters sets none.
KeyModifiers mods(std::string_view spec) {
    KeyModifiers m;
    m.ctrl = spec.find('c') != std::string_view::npos;
    m.alt = spec.find('a') != std::string_view::npos;
    m.shift = spec.find('s') != std::string_view::npos;
    return m;
}

// A main window on a folder of five files and one subfolder, whose listing is then replaced by
// rows in a known order. The helpers enter at different depths: press looks the key up in the
// bindings, run hands a command straight to the dispatcher as a menu would, type goes to the quick
// filter, and act is the update that all three go through.
class ActionDispatch : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) write_file(work() / name, name);
        stdfs::create_directories(work() / "sub");
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // Wait for the listing's hand-back, so that no late one replaces the rows below.
        ASSERT_TRUE(t.run_until(
            [&] {
                return !w().tab.scanning && w().tab.model.has_entry("e.txt") && w().tab.model.has_entry("sub") &&
                       w().tab.shown_listing.entry_count() == 6 && !w().tab.load_started;
            },
            std::chrono::seconds(30)));
        // The rows as the sort worker hands them over: the folder under its heading, then
        // the files under theirs.
        auto entries = std::make_shared<std::vector<FileEntry>>();
        // The order here fixes the entry indices used below: sub is 0, a.txt is 1 and e.txt is 5.
        // Dereferencing the lookups relies on the wait above having seen the whole folder.
        for (const char* name : {"sub", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            entries->push_back(*w().tab.model.find_entry(name));
        // Eight rows come out of six entries: heading, sub, heading, then a.txt at row 3 to e.txt
        // at row 7. Row numbers and entry numbers therefore differ, and moves have to step over
        // rows 0 and 2.
        auto rows = std::make_shared<std::vector<scan::DisplayRow>>();
        rows->push_back(scan::DisplayRow::heading(GroupKey{}));
        rows->push_back(scan::DisplayRow::entry_at(0));
        rows->push_back(scan::DisplayRow::heading(GroupKey{}));
        for (std::size_t i = 1; i < entries->size(); ++i) rows->push_back(scan::DisplayRow::entry_at(i));
        w().tab.shown_listing = scan::Listing{std::make_shared<const scan::ListedEntries>(*entries), rows};
        w().tab.load_started.reset();  // the listing's hand-back ends the loading
        ASSERT_EQ(entry_rows(), 6u);
        // Laid out once, so that what the rows ask of a new listing is asked here.
        window().request_frame();
        t.run_until_parked();
    }

    // The app hands out a const reference; the cast lets a test set window state directly, without
    // going through App::update. Changes that need a context go through act instead.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    uikit::Window& window() { return *t.app().window(handle.id()); }

    // Counts entries only, so the two headings do not add to the six. A listing without rows
    // counts as zero.
    std::size_t entry_rows() {
        const scan::Listing& listing = w().tab.shown_listing;
        if (!listing.rows) return 0;
        std::size_t count = 0;
        for (const scan::DisplayRow& row : *listing.rows) count += row.kind == scan::DisplayRow::Kind::entry;
        return count;
    }

    template <typename Fn>
    void act(Fn fn) {
        // The queue is drained after the update, so follow-up work that is ready has run when act
        // returns. What depends on background work may still be under way, and the tests that need
        // it wait with run_until.
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }

    // A key press that reached the bindings: looked up as the key listener does, then run.
    void press(std::string_view key, std::string_view modifiers = "", bool search_focused = false) {
        // An unbound key gives no command and fails the assertion. ASSERT_TRUE returns from press
        // only, so the calling test goes on after the failure.
        const std::optional<settings::CommandId> code =
            settings::binding_for(w().bindings, key, mods(modifiers), search_focused);
        ASSERT_TRUE(code) << key << " " << modifiers;
        act([&](QuillonWindow& win, WindowCx& cx) {
            window::commands::dispatch_command(win, *code, settings::CommandFrom::key, window(), cx);
        });
    }
    // No key lookup takes place, and the source given is the context menu. The dispatcher's result
    // is dropped here, so a test sees a refused command only by what did not change.
    void run(window::commands::CommandCall command) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            window::commands::dispatch_command(win, std::move(command), app::settings::CommandFrom::context_menu,
                                               window(), cx);
        });
    }

    // Returns whether the filter took the key. The focused element is read at the time of the
    // call, so a test sets the focus before it.
    bool type(const uikit::KeyDownEvent& key) {
        bool taken = false;
        act([&](QuillonWindow& win, WindowCx& cx) {
            taken = window::commands::type_to_filter(win, key, window().focused(), cx);
        });
        return taken;
    }

    void select(std::vector<std::string> names) { w().tab.model.select_names(names); }
    std::vector<std::string> selection() {
        // The names are copied out in the set's own order, so the vector stays as it was when the
        // selection changes later.
        const NameSet& set = w().tab.model.selection();
        return {set.begin(), set.end()};
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    // As a fixture member this captures from before SetUp, so records of the window's opening are
    // in it too. Tests that look for the absence of a line after an earlier step clear it first.
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- Guards.

TEST_F(ActionDispatch, CopyIsDroppedWhileSettingsSearchOrLoadingButCopyPathPassesLoading) {
    // The file stays selected through each state below, so a clipboard without a value is the
    // guard's doing and not that of a missing selection.
    select({"a.txt"});
    struct Case {
        const char* state;
        std::function<void(QuillonWindow&)> enter;
    };
    // Each case puts the window into exactly one of the states that block copying.
    const Case cases[] = {
        {"settings", [](QuillonWindow& win) { win.settings_open = true; }},
        {"virtual view", [](QuillonWindow& win) { win.browse->virtual_views[win.tab.id] = browse::VirtualView{}; }},
        {"loading", [&](QuillonWindow& win) { win.tab.load_started = t.app().now(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.enter(w());
        press("c", "c");
        EXPECT_FALSE(w().browse->row_data.clipboard.has_value());
        // All three states are undone whichever was entered, so that the next case is blocked by
        // its own state alone.
        w().settings_open = false;
        w().browse->virtual_views.clear();
        w().tab.load_started.reset();
    }
    // Loading blocks Ctrl+C, but the path of the selected file can still be copied with
    // Ctrl+Alt+C. Adding Shift makes it a different binding, which loading does block.
    w().tab.load_started = t.app().now();
    press("c", "ca");
    EXPECT_EQ(t.platform().read_clipboard_text(), (work() / "a.txt").string());
    // The text left by the press before is overwritten first; otherwise the read below would find
    // the old path and could not tell whether this press wrote anything.
    t.platform().write_clipboard_text("");
    press("c", "cas");
    EXPECT_EQ(t.platform().read_clipboard_text(), "");

    // The counterpart to the cases above: with the same selection and the same key, only the end
    // of loading makes the copy go through.
    w().tab.load_started.reset();
    press("c", "c");
    ASSERT_TRUE(w().browse->row_data.clipboard.has_value());
    EXPECT_EQ(w().browse->row_data.clipboard->paths, std::vector<std::filesystem::path>{work() / "a.txt"});
    EXPECT_FALSE(w().browse->row_data.clipboard->cut);
}

// A menu row goes through the guard of its command's key: the file menu greys out Copy in
// the states that drop Ctrl+C, and the row does nothing when run; a row that names the
// entry it was opened on does not read the list, and stays.
TEST_F(ActionDispatch, AMenuRowIsGreyedOutByTheRuleThatDropsItsKey) {
    select({"a.txt"});
    // Gives no value both when no overlay menu is open and when no row has the label. Comparing
    // with false then fails in those cases, so a missing row cannot pass for a greyed one.
    const auto row_enabled = [&](std::string_view label) {
        const auto* menu = w().modal->get<window::commands::OverlayMenu>();
        if (!menu) return std::optional<bool>();
        for (const window::commands::OverlayMenuItem& item : menu->items)
            if (item.label == label) return std::optional<bool>(item.enabled);
        return std::optional<bool>();
    };
    // The rows are built inside the update from the window's state at that moment, so a case has
    // to enter its state before it opens the menu.
    const auto open_menu = [&] {
        act([&](QuillonWindow& win, WindowCx& cx) {
            window::commands::show_menu_rows(win, window::commands::file_context_menu(win, work() / "a.txt", 1, false),
                                             cx);
        });
    };
    struct Case {
        const char* state;
        std::function<void(QuillonWindow&)> enter;
    };
    const Case cases[] = {
        {"settings", [](QuillonWindow& win) { win.settings_open = true; }},
        {"loading", [&](QuillonWindow& win) { win.tab.load_started = t.app().now(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.enter(w());
        open_menu();
        EXPECT_EQ(row_enabled("Copy"), false);
        EXPECT_EQ(row_enabled("Open"), true);
        // The command is sent although its row is greyed out, which shows that the dispatcher
        // applies the rule itself and does not rely on the menu to hold the command back.
        run(window::commands::command_call("copy_items"));
        EXPECT_FALSE(w().browse->row_data.clipboard.has_value());
        // The open menu keeps the enabled flags it was built with. It is closed before the state
        // is reset, and the next case builds its own.
        act([](QuillonWindow& win, WindowCx&) { win.modal->clear(); });
        w().settings_open = false;
        w().tab.load_started.reset();
    }
    open_menu();
    EXPECT_EQ(row_enabled("Copy"), true);
    run(window::commands::command_call("copy_items"));
    ASSERT_TRUE(w().browse->row_data.clipboard.has_value());
    EXPECT_EQ(w().browse->row_data.clipboard->paths, std::vector<std::filesystem::path>{work() / "a.txt"});
}

// A command given what its handler does not take is refused, not run on a guess.
TEST_F(ActionDispatch, ACommandGivenWhatItDoesNotTakeIsRefused) {
    namespace commands = window::commands;
    // Three ways for a payload not to fit: it is missing where an entry is needed, it is present
    // where none is taken, and it is of the wrong kind.
    const struct {
        const char* what;
        commands::CommandCall call;
    } refused[] = {
        {"an entry command with nothing", commands::command_call("open_item")},
        {"a plain command with an entry", commands::command_call("copy_items", commands::payload::Entry{work()})},
        {"a tab command with a name", commands::command_call("close_tab", commands::payload::Named{"x"})},
    };
    for (const auto& c : refused) {
        // Starts as true, so that the false expected below can only come from the dispatcher's
        // return value.
        bool ran = true;
        act([&](QuillonWindow& win, WindowCx& cx) {
            ran = commands::dispatch_command(win, c.call, settings::CommandFrom::context_menu, window(), cx);
            // The check and the dispatcher have to agree: a command that would be refused when run
            // is also reported as not allowed.
            EXPECT_FALSE(commands::command_allowed(win, c.call, settings::CommandFrom::context_menu)) << c.what;
        });
        EXPECT_FALSE(ran) << c.what;
    }
    EXPECT_TRUE(logs.contains("command open_item was given what it does not take", "quillon::commands"));
    EXPECT_FALSE(w().browse->row_data.clipboard.has_value());
}

// In a workspace view the delete keys follow the selected search row, not the file selection. Here
// a.txt is selected among the files while hit 0 is b.txt: the key takes b.txt off the workspace's
// list and leaves the file on disk. Once the view is closed, Ctrl+Backspace moves the selected
// a.txt to the trash.
TEST_F(ActionDispatch, DeleteInAWorkspaceViewTakesTheSelectedRowOutAndNeverTrashes) {
    places::WorkspaceList list;
    list.list.push_back(places::Workspace{7, "Work", {work() / "a.txt", work() / "b.txt"}});
    list.next_id = 8;
    // The store is reached without going through the window, so the list set here is not part of
    // the fixture's window state; the test puts an empty one back at its end.
    places::workspace_store().replace(list);
    // Views are kept by tab id, and this one refers to the workspace by its number, 7, which has
    // to match the entry in the store.
    w().browse->virtual_views[w().tab.id] = browse::VirtualView{browse::VirtualView::Kind::workspace, "Work", 7};
    select({"a.txt"});

    // No selected row: nothing.
    press("delete");
    press("backspace", "c");
    EXPECT_EQ(places::workspace_list().find(7)->items.size(), 2u);

    ::quillon::search::SearchHit hit;
    hit.path = work() / "b.txt";
    w().tab.search.hits = std::make_shared<const std::vector<::quillon::search::SearchHit>>(
        std::vector<::quillon::search::SearchHit>{hit});
    // An index into the hits set just above, so 0 stands for b.txt. Without it the same keys did
    // nothing.
    w().tab.search.selected_hit = 0;
    press("delete");
    EXPECT_EQ(places::workspace_list().find(7)->items, std::vector<stdfs::path>{work() / "a.txt"});
    EXPECT_TRUE(stdfs::exists(work() / "b.txt"));
    EXPECT_FALSE(logs.contains("started: Moving")) << "no trash job";

    // The trash lies under the user's data directory, so the variable is pointed into the test's
    // own folder before the key that really trashes a file.
    env.set("XDG_DATA_HOME", dir.path() / "data");
    w().browse->virtual_views.clear();
    // With the view and its hits gone, the key falls back to the file selection, which is still
    // a.txt from the start of the test.
    w().tab.search = {};
    press("backspace", "c");
    // The move runs as a background job, so the test waits for the file to turn up in the trash
    // before it looks at the old place.
    ASSERT_TRUE(
        t.run_until([&] { return stdfs::exists(dir.path() / "data/Trash/files/a.txt"); }, std::chrono::seconds(30)));
    EXPECT_FALSE(stdfs::exists(work() / "a.txt"));
    places::workspace_store().replace({});
}

// "Manage Workspaces…" carries no workspace and opens the manager as its own button does,
// on the first of the list; "Change Colour & Icon…" opens it on its row's workspace, even
// the one numbered 0.
TEST_F(ActionDispatch, ManageWorkspacesOpensOnTheGivenWorkspaceOrAsItsButtonDoes) {
    // The list order and the numbers run opposite ways, so "first of the list" gives 1 while
    // "lowest number" would give 0. Number 0 also shows that a payload of 0 is told apart from no
    // payload at all.
    places::WorkspaceList list;
    list.list.push_back(places::Workspace{1, "Moved first", {}});
    list.list.push_back(places::Workspace{0, "Made first", {}});
    list.next_id = 2;
    places::workspace_store().replace(list);
    // No value means that the manager is not open, which equals none of the expected numbers, so a
    // command that opens nothing fails its case.
    const auto selected = [&]() -> std::optional<std::uint64_t> {
        const places::WorkspaceManagerState* manager =
            places::manager_state(app::window::hosts::places_host(w()).ref());
        if (!manager) return std::nullopt;
        return manager->selected;
    };
    const struct {
        const char* entry;
        window::commands::CommandCall command;
        std::uint64_t shown;
    } cases[] = {
        {"manage workspaces", window::commands::command_call("manage_workspaces"), 1},
        {"change colour and icon",
         window::commands::command_call("manage_workspaces", window::commands::payload::Numbered{0}), 0},
        {"change colour and icon",
         window::commands::command_call("manage_workspaces", window::commands::payload::Numbered{1}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        run(c.command);
        EXPECT_EQ(selected(), c.shown);
        // The manager is closed between the cases, so each selection comes from a fresh opening
        // and not from the one before.
        act([](QuillonWindow& win, WindowCx&) { win.modal->clear(); });
    }
    places::workspace_store().replace({});
}

// Each key has its own trace to look for: Down would move the selection off a.txt, F2 would open a
// rename field, and Ctrl+Shift+N would leave the new-folder message.
TEST_F(ActionDispatch, TheSettingsPageAlsoDropsNavigationRenameOpenAndNewItems) {
    w().settings_open = true;
    select({"a.txt"});
    press("down");
    press("f2");
    press("n", "cs");
    EXPECT_EQ(selection(), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(w().tab.rename_field);
    EXPECT_NE(w().chrome->flash.id, "new-folder");
}

// ---- The cursor.

TEST_F(ActionDispatch, ShiftDownThreeTimesSelectsFourWithTheFirstAsAnchor) {
    // The anchor stays on a.txt while the focus moves to d.txt, so three steps give four selected
    // names. A move without Shift then starts from the focus, not the anchor, and selects only the
    // row above it, c.txt.
    act([](QuillonWindow& win, WindowCx&) { win.tab.model.select_only("a.txt"); });
    for (int i = 0; i < 3; ++i) press("down", "s");
    EXPECT_EQ(selection(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
    EXPECT_EQ(w().tab.model.anchor(), "a.txt");
    EXPECT_EQ(w().tab.model.focus(), "d.txt");

    press("up");
    EXPECT_EQ(selection(), std::vector<std::string>{"c.txt"});
}

// Without a cursor, Down lands on sub, since row 0 is a heading. The call with (true, false) goes
// to the last entry alone; the one with (false, true) goes to the first and extends from the
// anchor e.txt, which takes in all six.
TEST_F(ActionDispatch, MovesWithoutACursorTakeTheFirstRowAndEndsTakeTheEdges) {
    w().tab.model.clear_selection();
    press("down");
    EXPECT_EQ(selection(), std::vector<std::string>{"sub"});
    act([](QuillonWindow& win, WindowCx& cx) { window::commands::cursor_to_end(win, true, false, cx); });
    EXPECT_EQ(selection(), std::vector<std::string>{"e.txt"});
    act([](QuillonWindow& win, WindowCx& cx) { window::commands::cursor_to_end(win, false, true, cx); });
    EXPECT_EQ(selection().size(), 6u);
    EXPECT_EQ(w().tab.model.anchor(), "e.txt");
}

// A folder of more files than a page holds, with the page keys as the list receives them.
class PageKeys : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        write_file(state_file(), "tour = \"done\"\n");
        // Three digits with leading zeros make name order and number order the same: f010 sorts
        // after f009. So name(i) is also the entry at index i.
        for (int i = 0; i < 120; ++i) write_file(work() / fmt::format("f{:03}.txt", i), "x");
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // Unlike the fixture above, this one keeps the real listing and waits until it has settled
        // with all 120 files.
        ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab) && w().tab.shown_listing.entry_count() == 120; },
                                std::chrono::seconds(30)));
        frame();
    }
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    uikit::Window& window() { return *t.app().window(handle.id()); }
    // The first run lets pending updates finish, the second carries out the requested frame. The
    // viewport size that the page keys depend on is then that of the current state.
    void frame() {
        t.run_until_parked();
        window().request_frame();
        t.run_until_parked();
    }
    // The event enters through the platform, so it takes the window's own route by focus and
    // listener. The other fixture's press does the lookup itself and needs no focus for it.
    void key(const char* name, bool shift = false) {
        uikit::Modifiers held;
        held.shift = shift;
        t.platform().input(handle.id(), uikit::KeyDownEvent{name, held, std::nullopt});
        frame();
    }
    std::string name(std::size_t i) { return fmt::format("f{:03}.txt", i); }
    std::vector<std::string> selection() {
        const NameSet& set = w().tab.model.selection();
        return {set.begin(), set.end()};
    }
    // Both ends are included: names(2, 4) gives f002.txt, f003.txt and f004.txt.
    std::vector<std::string> names(std::size_t from, std::size_t to) {
        std::vector<std::string> out;
        for (std::size_t i = from; i <= to; ++i) out.push_back(name(i));
        return out;
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
};

TEST_F(PageKeys, PageDownAndUpMoveTheCursorAPageAndShiftExtendsFromTheAnchor) {
    for (const settings::ViewMode mode : {settings::ViewMode::details, settings::ViewMode::grid}) {
        SCOPED_TRACE(static_cast<int>(mode));
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            win.view_mode = mode;
            win.tab.model.select_only(name(0));
            // The keys arrive as platform input, so the list must hold the focus to receive them.
            window().focus(win.focus);
            win.redraw();
            cx.notify();
        });
        frame();
        // Read only after the frame, because the page is measured from the height the list was
        // laid out with in this mode.
        const std::size_t page = window::commands::page_steps(w());
        const float row = browse::list_row_height(mode, w().settings.icon_size.of(mode));
        ASSERT_GT(w().tab.list_viewport.height, row * 2) << "laid out";
        // The cast cuts off the part of a row that does not fit: a height of 100 with rows of 30
        // makes a page of 3.
        EXPECT_EQ(page, static_cast<std::size_t>(w().tab.list_viewport.height / row));
        // In the grid a page is that many lines of cards, in the same column.
        const std::size_t across =
            mode == settings::ViewMode::grid
                ? browse::grid_column_count(w().tab.list_viewport.width, w().settings.icon_size.grid)
                : 1;
        // The distance in entries. With 3 lines to a page and 4 cards across, one press moves 12
        // entries on and stays in the same column; in the details view the step is the page
        // itself.
        const std::size_t step = page * across;

        key("pagedown");
        EXPECT_EQ(selection(), std::vector<std::string>{name(step)});
        // The plain press before left both cursor and anchor at step, so the extended range runs
        // from step to 2 * step with both ends in it.
        key("pagedown", true);
        EXPECT_EQ(selection(), names(step, 2 * step));
        EXPECT_EQ(w().tab.model.anchor(), name(step));
        key("pageup", true);
        EXPECT_EQ(selection(), std::vector<std::string>{name(step)}) << "back to the anchor alone";
        // The first press returns from step to entry 0, and the second has nowhere to go and must
        // leave the cursor there.
        key("pageup");
        key("pageup");
        EXPECT_EQ(selection(), std::vector<std::string>{name(0)}) << "stops at the first item";
        for (int i = 0; i < 20; ++i) key("pagedown");
        // The grid keeps the first column: the first card of the last line.
        EXPECT_EQ(selection(), std::vector<std::string>{name(119 / across * across)}) << "stops at the last line";
    }
}

// The count is that of the entries, 6, and not of the 8 rows with their headings. The command
// without a key reports the same.
TEST_F(ActionDispatch, SelectAllSelectsEveryRowAndSaysHowMany) {
    press("a", "c");
    EXPECT_EQ(selection().size(), 6u);
    EXPECT_EQ(w().echo(), "6 selected");
    run(window::commands::command_call("select_all"));
    EXPECT_EQ(w().echo(), "6 selected");
}

// ---- Type-to-filter.

TEST_F(ActionDispatch, TypedKeysReachTheQuickFilterOnlyFromTheFocusedListWithoutCommandModifiers) {
    // The first four cases vary only the modifiers and leave enter unset; the others press a plain
    // letter in a state where the list must not take it.
    struct Case {
        const char* what;
        std::string_view modifiers;
        std::function<void(QuillonWindow&)> enter;
        bool taken;
    };
    const Case cases[] = {
        {"plain", "", {}, true},
        {"shift", "s", {}, true},
        {"ctrl", "c", {}, false},
        {"alt", "a", {}, false},
        {"settings page", "", [](QuillonWindow& win) { win.settings_open = true; }, false},
        {"virtual view", "", [](QuillonWindow& win) { win.browse->virtual_views[win.tab.id] = browse::VirtualView{}; },
         false},
        {"loading", "", [&](QuillonWindow& win) { win.tab.load_started = t.app().now(); }, false},
        {"search field focused", "",
         [&](QuillonWindow& win) { window().focus(t.app().read(win.search_field->input).focus_handle); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Focus goes back to the list before the case's own step, since the search field case
        // moves it away.
        window().focus(w().focus);
        if (c.enter) c.enter(w());
        // The event carries the text "a" even with Ctrl or Alt held, so those keys are refused for
        // their modifier and not for lack of text.
        EXPECT_EQ(type(uikit::KeyDownEvent{"a", mods(c.modifiers), std::string("a"), false}), c.taken);
        EXPECT_EQ(w().tab.query_typed_in_list, c.taken);
        // Both the states and the query are reset, so that no case starts with a filter that an
        // earlier one began.
        w().settings_open = false;
        w().browse->virtual_views.clear();
        w().tab.load_started.reset();
        w().tab.query.clear();
        w().tab.query_typed_in_list = false;
    }
}

TEST_F(ActionDispatch, ALetterStartsTheQuickFilterASpaceDoesNotAndBackspaceEndsIt) {
    window().focus(w().focus);
    // A space is taken only once a filter is running: alone it is refused, after "a" it makes "a
    // ". Two backspaces then go through "a" to an empty query, and the second also ends the mode.
    EXPECT_FALSE(type(uikit::KeyDownEvent{"space", {}, std::string(" "), false}));
    EXPECT_TRUE(w().tab.query.empty());
    EXPECT_TRUE(type(uikit::KeyDownEvent{"a", {}, std::string("a"), false}));
    EXPECT_TRUE(type(uikit::KeyDownEvent{"space", {}, std::string(" "), false}));
    EXPECT_EQ(w().tab.query, "a ");
    EXPECT_TRUE(w().tab.query_typed_in_list);
    EXPECT_TRUE(type(uikit::KeyDownEvent{"backspace", {}, std::nullopt, false}));
    EXPECT_TRUE(type(uikit::KeyDownEvent{"backspace", {}, std::nullopt, false}));
    EXPECT_FALSE(w().tab.query_typed_in_list);
    EXPECT_TRUE(w().tab.query.empty());
}

// ---- Commands of the table.

TEST_F(ActionDispatch, EnterRenamesOrOpensByTheSettingAndTheView) {
    // Text files open in /bin/true, the application chosen for them: no desktop opener starts.
    w().settings.default_types["txt"] = "/bin/true";
    // The log line that marks an opened file. The test looks for it after each press, for its
    // presence in one case and its absence in the others.
    const std::string opened = "chosen app /bin/true for " + (work() / "b.txt").string();
    act([](QuillonWindow& win, WindowCx&) { win.tab.model.select_only("b.txt"); });
    press("enter");
    ASSERT_TRUE(w().tab.rename_field);
    EXPECT_EQ(w().tab.rename_field->path, work() / "b.txt");
    EXPECT_FALSE(logs.contains(opened));

    // The field of the first press is removed, so that the check after the next one tells whether
    // that press opened another.
    w().tab.rename_field.reset();
    w().settings.enter_key = settings::EnterKeyAction::open;
    press("enter");
    EXPECT_TRUE(logs.contains(opened, "quillon::open"));
    EXPECT_FALSE(w().tab.rename_field);

    // The line of the opened file is still captured; without clearing, the last check would find
    // it although this press opened nothing.
    logs.clear();
    w().settings.enter_key = settings::EnterKeyAction::rename;
    // In a virtual view Enter neither renames nor opens the selected file, even with the setting
    // back on rename.
    w().browse->virtual_views[w().tab.id] = browse::VirtualView{};
    press("enter");
    EXPECT_FALSE(w().tab.rename_field);
    EXPECT_FALSE(logs.contains(opened));
}

// The window starts with one tab and Ctrl+T adds two. Ctrl+9 goes to the last of the three and not
// to a ninth, while Ctrl+5 names a tab that does not exist and leaves the current one.
TEST_F(ActionDispatch, TabKeysAndEditorWithoutOne) {
    press("t", "c");
    press("t", "c");
    ASSERT_EQ(w().panes[0].tabs.size(), 3u);
    const std::vector<std::uint64_t> tabs = w().panes[0].tabs;
    press("1", "c");
    EXPECT_EQ(w().tab.id, tabs[0]);
    press("9", "c");
    EXPECT_EQ(w().tab.id, tabs[2]);
    press("5", "c");
    EXPECT_EQ(w().tab.id, tabs[2]);

    // With the list of editors emptied the key has nothing to start, and the log must show no
    // attempt.
    w().desktop->code_editors.clear();
    logs.clear();
    press("e", "c");
    EXPECT_FALSE(logs.contains("open editor"));
}

TEST_F(ActionDispatch, ViewModeKeysSaveTheView) {
    press("4", "ca");
    EXPECT_EQ(w().view_mode, settings::ViewMode::grid);
    // Read back from the file without waiting, so the save has to be done by the time press
    // returns.
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.view, settings::ViewMode::grid);
}

TEST_F(ActionDispatch, IconSizeKeysStepWithinTheShownModesFamily) {
    press("2", "ca");  // details: 16, 20, 26, 32
    // Set directly to one step below the top: the first Ctrl+= gives 32, the second has no larger
    // size and stays there, and Ctrl+- returns to 26.
    w().settings.icon_size.details = 26;
    press("=", "c");
    EXPECT_EQ(w().settings.icon_size.details, 32);
    press("=", "c");
    EXPECT_EQ(w().settings.icon_size.details, 32);
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.icon_size.details, 32);
    press("-", "c");
    EXPECT_EQ(w().settings.icon_size.details, 26);
}

// The text-editing keys act on the focused text input; escape leaves the search for the
// file list.
TEST_F(ActionDispatch, TextKeysActOnTheFocusedInputAndEscapeReturnsToTheList) {
    t.app().update(w().search_field->input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
        input.set_text_quietly("hello", cx);
    });
    window().focus(t.app().read(w().search_field->input).focus_handle);
    // The last argument makes the lookup use the search field's bindings. There Ctrl+A selects the
    // text of the input, while without it the same key selects the files.
    press("a", "c", true);
    EXPECT_EQ(t.app().read(w().search_field->input).selected_text(), "hello");
    press("backspace", "", true);
    EXPECT_EQ(t.app().read(w().search_field->input).text, "");
    EXPECT_EQ(t.app().read(w().settings_page->search).text, "");

    t.app().update(w().search_field->input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
        input.set_text_quietly("abc", cx);
    });
    // Escape does two things in one press: it clears the text and hands the focus back to the
    // list.
    press("escape", "", true);
    EXPECT_EQ(t.app().read(w().search_field->input).text, "");
    EXPECT_TRUE(w().focus.is_focused(window()));
}

// With the settings page open, the first press goes to the page's own filter and starts no index,
// so the generation stays 0. The second moves on to the window's search field and raises the
// generation to 1, with nothing typed yet.
TEST_F(ActionDispatch, SearchKeyFocusesTheSettingsFilterFirstThenTheSearchField) {
    w().settings_open = true;
    press("f", "c");
    EXPECT_TRUE(t.app().read(w().settings_page->search).focus_handle.is_focused(window()));
    EXPECT_EQ(w().tab.search.build_generation->load(), 0u);
    press("f", "c");
    EXPECT_TRUE(t.app().read(w().search_field->input).focus_handle.is_focused(window()));
    EXPECT_TRUE(w().search_field->active);
    // The folder's name index is built before the first key.
    EXPECT_EQ(w().tab.search.build_generation->load(), 1u);
}

// ---- Outside programs, with none installed.

class OutsidePrograms : public ActionDispatch {
protected:
    void SetUp() override {
        ActionDispatch::SetUp();
        // The search path is replaced by this empty directory, so looking up a program by name
        // finds nothing, whatever the machine has installed. The window has been opened by then.
        stdfs::create_directories(dir.path() / "empty-bin");
        ::setenv("PATH", (dir.path() / "empty-bin").c_str(), 1);
        // Kept only if the variable was set; otherwise saved_terminal stays without a value and
        // TearDown leaves the variable unset.
        if (const char* terminal = std::getenv("TERMINAL")) saved_terminal = terminal;
        ::unsetenv("TERMINAL");
        // These settings reach beyond the fixture object, so TearDown replaces them with default
        // ones for the tests that follow.
        window::commands::testing::set_exec_request_seams(
            {.xdg_open_watch = std::chrono::milliseconds(0), .fixed_dirs = {}});
    }
    void TearDown() override {
        window::commands::testing::set_exec_request_seams({});
        // Background threads are stopped before setenv, because changing the environment while
        // another thread reads it is a data race.
        stop_background_work();
        if (saved_terminal) ::setenv("TERMINAL", saved_terminal->c_str(), 1);
        ActionDispatch::TearDown();
    }
    std::optional<std::string> saved_terminal;
};

TEST_F(OutsidePrograms, NoTerminalSaysSo) {
    press("t", "ca");
    // The search for a terminal ends after press has returned, so the message has to be waited
    // for.
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "No supported terminal was found"; }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "No supported terminal was found");
    EXPECT_TRUE(logs.contains("platform action terminal work: ", "quillon::commands"));
}

TEST_F(OutsidePrograms, ARevealFirstSaysItShowsTheItem) {
    select({"c.txt"});
    std::string echo_at_once;
    // The dispatcher is called here directly instead of through press, because act drains the
    // queue before it returns. By then the failure may already have replaced the first message, so
    // the text is taken inside the update.
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::commands::dispatch_command(win, *settings::binding_for(win.bindings, "r", mods("c"), false),
                                           settings::CommandFrom::key, window(), cx);
        echo_at_once = win.echo();
    });
    EXPECT_EQ(echo_at_once, "Showing c.txt in the file manager");
    // Waits for any change of the message, and the next line then checks that the change was to
    // the expected failure.
    ASSERT_TRUE(t.run_until([&] { return w().echo() != echo_at_once; }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Could not open c.txt.");
}

// ---- File commands.

TEST_F(ActionDispatch, CopyPathTakesTheSelectionWhenTheItemIsInIt) {
    select({"a.txt", "b.txt", "c.txt"});
    // The item b.txt is one of the three selected files, so all three paths are copied, one to a
    // line. The next call names e.txt, which is not selected, and gets that path alone while the
    // selection stays as it is.
    run(window::commands::command_call("copy_pathname", window::commands::payload::Entry{work() / "b.txt", true}));
    EXPECT_EQ(t.platform().read_clipboard_text(),
              (work() / "a.txt").string() + "\n" + (work() / "b.txt").string() + "\n" + (work() / "c.txt").string());
    run(window::commands::command_call("copy_pathname", window::commands::payload::Entry{work() / "e.txt", true}));
    EXPECT_EQ(t.platform().read_clipboard_text(), (work() / "e.txt").string());
}

TEST_F(ActionDispatch, OpenConnectsToAddressesAndOpensPaths) {
    w().settings.default_types["txt"] = "/bin/true";
    // One command goes three ways by what the path is: a server address starts a connection, a
    // file starts its chosen application, and a folder becomes the tab's folder. The log check in
    // between shows that the address was not handed to an application.
    run(window::commands::command_call("open_item", window::commands::payload::Entry{"smb://nas/share", false}));
    EXPECT_EQ(w().echo(), "Connecting to nas\u2026");
    EXPECT_FALSE(logs.contains("chosen app"));
    run(window::commands::command_call("open_item", window::commands::payload::Entry{work() / "a.txt", true}));
    EXPECT_TRUE(logs.contains("chosen app /bin/true for " + (work() / "a.txt").string(), "quillon::open"));
    run(window::commands::command_call("open_item", window::commands::payload::Entry{work() / "sub", false}));
    EXPECT_EQ(w().tab.folder, work() / "sub");
}

TEST_F(ActionDispatch, GoToAndGoToFolderActAlike) {
    run(window::commands::command_call("go_to_folder", window::commands::payload::Entry{work() / "sub"}));
    EXPECT_EQ(w().tab.folder, work() / "sub");
    run(window::commands::command_call("go_to_folder", window::commands::payload::Entry{work()}));
    EXPECT_EQ(w().tab.folder, work());
}

TEST_F(ActionDispatch, DisconnectChangesNothing) {
    const std::string echo = w().echo();
    // Cleared so that the loop below sees only what the command itself logged.
    logs.clear();
    run(window::commands::command_call("disconnect_server", window::commands::payload::Named{"smb://nas"}));
    EXPECT_EQ(w().echo(), echo);
    for (const auto& record : logs.records()) EXPECT_NE(record.target, kPending) << record.message;
}

TEST_F(ActionDispatch, APathTooLongFailureShowsItsOwnTextForAnyKind) {
    // The reason "path too long" decides the text, whichever message key is passed with it.
    for (std::string_view key : {"editor_unavailable", "external_open_failed", "run_failed"}) {
        act([&](QuillonWindow& win, WindowCx&) {
            window::commands::report_command_failure(win, "editor", "x.txt", "path too long", key);
        });
        EXPECT_EQ(w().echo(), "The path to x.txt is too long to open this way");
    }
    // Any other reason is left to the message key: "busy" with run_failed gives the general text
    // for running, and the reason itself appears only in the log.
    act([](QuillonWindow& win, WindowCx&) {
        window::commands::report_command_failure(win, "run", "x.txt", "busy", "run_failed");
    });
    EXPECT_EQ(w().echo(), "Could not run x.txt");
    EXPECT_TRUE(logs.contains("platform action run x.txt: busy", "quillon::commands"));
}

TEST_F(ActionDispatch, ViewCommandsReachTheViewOptions) {
    // A choice travels as a plain number: 1 is the mode that shows hidden files, 0 is no grouping,
    // and the sort key is its enum value cast to a byte.
    run(window::commands::command_call("set_hidden_mode", window::commands::payload::Choice{1}));
    EXPECT_EQ(w().hidden, settings::HiddenMode::show);
    run(window::commands::command_call("sort_by",
                                       window::commands::payload::Choice{static_cast<std::uint8_t>(SortKey::size)}));
    EXPECT_EQ(w().TabHost::view_options.sort_key, SortKey::size);
    run(window::commands::command_call("group_by", window::commands::payload::Choice{0}));
    EXPECT_EQ(w().TabHost::view_options.group_mode, GroupMode::none);
    // Reset is run after the sort key was moved to size, so finding name again shows that it was
    // changed back.
    run(window::commands::command_call("reset_view"));
    EXPECT_EQ(w().TabHost::view_options.sort_key, SortKey::name);
}

// ---- The framework keymap.

class Keymap : public ActionDispatch {
protected:
    // Goes from action to key, the way a menu finds the shortcut to show. No value means that the
    // framework keymap has no keystroke for the command.
    std::optional<Keystroke> trash_key() {
        return uikit::keymap(t.app()).keystroke_for_action(
            window::commands::RunCommand{settings::command_named("delete_selection")});
    }
    // Goes the other way, from key to action, in the "Workspace" context. The key text is
    // dereferenced after parsing, so it must be a valid binding.
    std::optional<uikit::AnyAction> matched(std::string_view key) {
        return uikit::keymap(t.app()).match(*settings::parse_binding_keys(key), std::vector<std::string>{"Workspace"});
    }
    // The whole set of overrides is replaced, so those of an earlier call are gone unless they are
    // passed again.
    void rebind(settings::KeyOverrides keys) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            win.settings.keys = keys;
            window::commands::rebind_shortcuts(win, cx);
        });
    }
};

TEST_F(Keymap, MenuKeysFollowTheBindingsAndQuitAndCloseStay) {
    EXPECT_EQ(trash_key(), settings::parse_binding_keys("cmd-backspace"));
    // An empty list of keys takes the default away. With alt-t as the only key the framework
    // keymap still gives no keystroke for the command, while the settings file holds the new
    // binding.
    rebind({{"delete_selection", {}}});
    EXPECT_EQ(trash_key(), std::nullopt);
    rebind({{"delete_selection", {"alt-t"}}});
    EXPECT_EQ(trash_key(), std::nullopt);
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.keys.at("delete_selection"),
              std::vector<std::string>{"alt-t"});

    // Every other action's keys taken away: quit and close-window still answer.
    settings::KeyOverrides none;
    // Each command outside the search field's scope gets an empty key list. Ctrl+Q and Ctrl+W must
    // match all the same, and Ctrl+C, which matches with the default bindings, shows that the keys
    // were really taken away.
    for (const settings::CommandRow& row : settings::binding_rows())
        if (row.scope != settings::BindingScope::SearchField) none[std::string(row.name)] = {};
    rebind(none);
    const auto quit = matched("ctrl-q");
    const auto close = matched("ctrl-w");
    ASSERT_TRUE(quit && close);
    EXPECT_TRUE(quit->is<window::commands::Quit>());
    EXPECT_TRUE(close->is<window::commands::CloseWindow>());
    EXPECT_FALSE(matched("ctrl-c"));
}

TEST_F(Keymap, TheMenusAreInstalledWithTheirCommands) {
    const std::vector<uikit::Menu>& menus = t.app().menus();
    ASSERT_EQ(menus.size(), 7u);
    // The counterpart to the test above: without overrides Ctrl+C does find its action.
    EXPECT_TRUE(matched("ctrl-c"));
}

// ---- The highlighted popup entry.

TEST(HighlightedMenuCommand, OnlyAnEnabledEntryInRange) {
    window::commands::OverlayMenu menu =
        window::commands::new_overlay_menu({{"Copy", window::commands::command_call("copy_items")},
                                            {"Paste", window::commands::command_call("paste_items")}},
                                           {});
    // A new menu has nothing highlighted, so there is no command to run yet.
    EXPECT_EQ(window::commands::highlighted_menu_command(menu), std::nullopt);
    // Index 1 is the second row, Paste; the result carries the index along with the command.
    menu.highlighted = 1;
    const auto found = window::commands::highlighted_menu_command(menu);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, 1u);
    EXPECT_EQ(found->second, window::commands::CommandCall{window::commands::command_call("paste_items")});
    menu.items[1].enabled = false;
    EXPECT_EQ(window::commands::highlighted_menu_command(menu), std::nullopt);
    // The menu has two rows, so 2 is the first index past the end and must give nothing instead of
    // reading there.
    menu.highlighted = 2;
    EXPECT_EQ(window::commands::highlighted_menu_command(menu), std::nullopt);
}

// ---- Grid cursor moves over a layout given as data.

scan::Listing listing_of(std::size_t count) {
    // Entries f0, f1 and so on without headings, so the row number and the entry number are the
    // same and the expected values below can be read as either.
    auto entries = std::make_shared<std::vector<FileEntry>>();
    auto rows = std::make_shared<std::vector<scan::DisplayRow>>();
    for (std::size_t i = 0; i < count; ++i) {
        FileEntry entry;
        entry.name = "f" + std::to_string(i);
        entries->push_back(std::move(entry));
        rows->push_back(scan::DisplayRow::entry_at(i));
    }
    return {entries, rows};
}

TEST(CursorDestination, GridRowsKeepTheColumnClampedToTheLastCard) {
    const scan::Listing listing = listing_of(12);
    // Twelve cards in lines of 5, 5 and 2. The second number is one past the line's last card: the
    // last line holds cards 10 and 11.
    const std::vector<window::commands::GridLayoutRow> grid = {{true, 0, 5}, {true, 5, 10}, {true, 10, 12}};
    using M = window::commands::CursorMove;
    struct Case {
        std::optional<std::size_t> from;
        M move;
        std::optional<std::size_t> to;
    };
    // The column is the distance from the line's start. Card 8 is at 8 - 5 = 3, and the last line
    // has no such place, so Down ends on its last card, 11. Card 5 is at 0 and goes up to card 0.
    // A move that would leave the grid returns the card it came from.
    const Case cases[] = {
        {5, M::up, 0},      // first card of row 2 → first card of row 1
        {8, M::down, 11},   // column 4 onto a last row of 2 → its second card
        {1, M::up, 1},      // no row above
        {11, M::down, 11},  // no row below
        {4, M::right, 5},   // left and right walk the rows
        {0, M::left, 0},    //
        {std::nullopt, M::down, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window::commands::cursor_destination(listing, c.from, c.move, true, grid), c.to)
            << (c.from ? *c.from : 99) << " " << static_cast<int>(c.move);
    // The same start outside the grid moves by one row, to 4, where the grid went to 0. An empty
    // listing has no destination at all.
    EXPECT_EQ(window::commands::cursor_destination(listing, 5, M::up, false, grid), 4u);
    EXPECT_EQ(window::commands::cursor_destination(listing_of(0), std::nullopt, M::down, false, {}), std::nullopt);
}

TEST(PageDestination, APageOfStepsStopsAtTheEdgesAlsoInAHundredThousandRows) {
    // Built once and used for the cases outside the grid; the grid cases need a listing that
    // matches their twelve cards.
    const scan::Listing listing = listing_of(100'000);
    const std::vector<window::commands::GridLayoutRow> grid = {{true, 0, 5}, {true, 5, 10}, {true, 10, 12}};
    struct Case {
        std::optional<std::size_t> from;
        bool down;
        std::size_t steps;
        bool in_grid;
        std::optional<std::size_t> to;
    };
    // Outside the grid a step is a row: 99,990 + 30 would pass the end and stops at 99,999, and 10
    // - 30 stops at 0, which an unsigned subtraction alone would not do. In the grid a step is a
    // line: card 1 goes to 5 + 1 = 6, and card 3 reaches the last line, where its column is cut to
    // card 11. No cursor gives the first row, however large the page.
    const Case cases[] = {
        {0, true, 30, false, 30},
        {50'000, false, 30, false, 49'970},
        {99'990, true, 30, false, 99'999},
        {10, false, 30, false, 0},
        {std::nullopt, true, 30, false, 0},
        {99'999, true, 30, false, 99'999},
        {1, true, 1, true, 6},
        {3, true, 5, true, 11},
        {11, false, 1, true, 6},
        {2, false, 3, true, 2},
    };
    for (const Case& c : cases) {
        const std::span<const window::commands::GridLayoutRow> layout =
            c.in_grid ? std::span<const window::commands::GridLayoutRow>(grid)
                      : std::span<const window::commands::GridLayoutRow>();
        // The two branches differ in kind, so the expression makes a temporary in either case, and
        // the const reference keeps it alive to the end of the loop body.
        const scan::Listing& rows = c.in_grid ? listing_of(12) : listing;
        EXPECT_EQ(window::commands::page_destination(rows, c.from, c.down, c.steps, c.in_grid, layout), c.to)
            << (c.from ? *c.from : 99) << (c.down ? " down " : " up ") << c.steps;
    }
    EXPECT_EQ(window::commands::page_destination(listing_of(0), std::nullopt, true, 5, false, {}), std::nullopt);
}

TEST(CursorDestination, HeadingsAreSkippedAndRangesHoldOnlyEntries) {
    scan::Listing listing = listing_of(3);
    // The rows are heading, f0, heading, f1, f2, so f0 is at row 1, f1 at row 3 and f2 at row 4.
    auto rows = std::make_shared<std::vector<scan::DisplayRow>>(std::vector<scan::DisplayRow>{
        scan::DisplayRow::heading(GroupKey{}), scan::DisplayRow::entry_at(0), scan::DisplayRow::heading(GroupKey{}),
        scan::DisplayRow::entry_at(1), scan::DisplayRow::entry_at(2)});
    listing.rows = rows;
    // Without a cursor even Up goes to the first entry, row 1, past the heading at 0. Down from 1
    // then jumps over the heading at row 2 to 3, and Up comes back the same way.
    EXPECT_EQ(window::commands::cursor_destination(listing, std::nullopt, window::commands::CursorMove::up, false, {}),
              1u);
    EXPECT_EQ(window::commands::cursor_destination(listing, 1, window::commands::CursorMove::down, false, {}), 3u);
    EXPECT_EQ(window::commands::cursor_destination(listing, 3, window::commands::CursorMove::up, false, {}), 1u);
    // The ends may come in either order, so 4 to 0 gives the same names as 0 to 4, in row order.
    // In the second range 99 is cut to the last row, and the heading at row 2 adds no name.
    EXPECT_EQ(window::commands::paths_in_row_range(listing, 4, 0), (std::vector<std::string>{"f0", "f1", "f2"}));
    EXPECT_EQ(window::commands::paths_in_row_range(listing, 2, 99), (std::vector<std::string>{"f1", "f2"}));
}

}  // namespace
}  // namespace quillon::app::testing
