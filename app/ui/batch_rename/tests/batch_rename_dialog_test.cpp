// The batch-rename dialog in a main window on the test platform over a temporary folder:
// opening it from the selection, its keys, what it draws, moving rows, and the rename it
// confirms with the files on disk, the result line, the undo step and the Jobs list.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/files/batch_rename_job.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/ui/batch_rename/batch_rename_rows.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "batch_rename_fixture.h"
#include "fs/system_calls.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
namespace stdfs = std::filesystem;
using files::BatchRenameState;

// Goes straight to the kernel. The fakes below stand in for fs::SystemCalls::renameat2, so a call
// through that table would lead back into the fake.
int real_rename(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
    return static_cast<int>(::syscall(SYS_renameat2, old_dir, old_name, new_dir, new_name, flags));
}

// Renames that work for the first `allowed` calls and are refused after.
struct RefusedRenames {
    // Static, because a plain function pointer carries no object with it. The count also outlives
    // a test, so each test that installs this fake sets it first.
    static inline std::atomic<int> allowed{0};
    static int call(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
        // fetch_sub returns the value before the subtraction. With allowed at 2 the first two
        // calls see 2 and 1 and go through, the third sees 0 and is refused. The count keeps
        // falling below zero, so every later call is refused too.
        if (allowed.fetch_sub(1) > 0) return real_rename(old_dir, old_name, new_dir, new_name, flags);
        // Fails the way the system call does: the reason in errno and -1 as the result.
        errno = EACCES;
        return -1;
    }
};

// The first rename waits until the test lets it go, so that the test can act while the
// job runs.
struct HeldRenames {
    // Both flags are static and keep their values after a test, so they must be cleared before the
    // confirm that uses them.
    static inline std::atomic<bool> started{false};
    static inline std::atomic<bool> go{false};
    static int call(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
        // Set before the wait, so a test that sees it knows a rename has been asked for but not
        // yet done. Once `go` is true, later calls pass without waiting.
        started = true;
        while (!go) std::this_thread::yield();
        return real_rename(old_dir, old_name, new_dir, new_name, flags);
    }
};

// Adds one shared path to the window fixture, for the tests that are about what follows a confirm
// and not about the dialog's fields.
class BatchRenameDialog : public BatchRenameWindow {
protected:
    // Renames trip-* to tour-* through the dialog and confirms.
    [[nodiscard]] ::testing::AssertionResult confirm_trip_to_tour() {
        // The failed result is passed on as it is, so its message reaches the ASSERT_TRUE of the
        // calling test.
        if (::testing::AssertionResult done(open_dialog({"trip-a.txt", "trip-b.txt", "trip-c.txt"})); !done)
            return done;
        type(files::kFindField, "trip");
        type(files::kReplaceField, "tour");
        // A confirm without a finished plan does nothing, so without this check a missing plan
        // would show up only as a timeout later in the caller.
        if (!files::finished_rename_plan(dialog()))
            return ::testing::AssertionFailure() << "the rename plan did not finish";
        click_id("dialog-confirm");
        // Success means the button was clicked, not that the files are renamed. Callers wait for
        // the echo line before they look at the folder.
        return ::testing::AssertionSuccess();
    }
};

// ---- Opening and keys.

TEST_F(BatchRenameDialog, OpensForTwoOrMoreSelectedItemsInDisplayOrderThenTheHiddenOnes) {
    ASSERT_TRUE(open_on({"m.txt", "b.txt", ".c.txt"}));
    // The dialog needs at least two items, so a single one is tried first through the same
    // function that would open it.
    select({"m.txt"});
    act([](QuillonWindow& win, Window& ui, WindowCx&) {
        files::open_batch_rename(app::window::hosts::files_host(win).ref(), ui);
    });
    EXPECT_FALSE(state()) << "one item opens nothing";

    // The hidden item is selected but not among the visible rows: it comes last, although
    // it comes first by name.
    ASSERT_TRUE(open_dialog({".c.txt", "m.txt", "b.txt"}));
    EXPECT_EQ(dialog().paths, (std::vector<stdfs::path>{folder() / "b.txt", folder() / "m.txt", folder() / ".c.txt"}));
    EXPECT_TRUE(field_focused(files::kFindField));
    EXPECT_EQ(name_of("batch-title"), "Rename 3 Items");

    // Escape closes it and gives the focus back to the window.
    key("escape");
    EXPECT_FALSE(state());
    EXPECT_TRUE(w().focus.is_focused(window()));

    // F2 with several items selected opens it too.
    key("f2");
    ASSERT_TRUE(state());
    // This opening went by the key and not through open_dialog, so the test waits for the items'
    // facts itself.
    ASSERT_TRUE(t.run_until([&] { return state() && state()->items_loaded; }, std::chrono::seconds(30)));
    frame_now();
    EXPECT_TRUE(field_focused(files::kFindField));
    // A raw key event sent to the window, naming no field: the letter must land in whichever field
    // has the focus.
    t.platform().input(main_window.id(), KeyDownEvent{"t", {}, std::string("t"), false});
    t.run_until_parked();
    EXPECT_EQ(t.app().read(dialog().inputs[files::kFindField]).text, "t");
    key("tab");
    EXPECT_TRUE(field_focused(files::kReplaceField));
}

TEST_F(BatchRenameDialog, ASearchShowingRefusesWithItsLine) {
    ASSERT_TRUE(open_on({"b.txt"}));
    // Two items are enough to open the dialog, so the refusal can come only from the search set
    // below. a.txt is in the folder without being passed to open_on.
    select({"a.txt", "b.txt"});
    act([](QuillonWindow& win, Window& ui, WindowCx&) {
        win.tab.query = "b";
        win.settings.search_scope = settings::SearchScope::home;
        files::open_batch_rename(app::window::hosts::files_host(win).ref(), ui);
    });
    EXPECT_FALSE(state());
    EXPECT_EQ(w().echo(), "These items can't be renamed here");
}

TEST_F(BatchRenameDialog, CtrlDigitsSwitchModesAndFocusTheirFirstField) {
    ASSERT_TRUE(open_on({"b.txt", "c.txt"}));
    ASSERT_TRUE(open_dialog({"a.txt", "b.txt", "c.txt"}));
    Modifiers ctrl;
    ctrl.ctrl = true;
    key("3", ctrl);
    EXPECT_EQ(dialog().mode, files::RenameMode::format);
    // Switching the mode must not open the panel of further options as a side effect.
    EXPECT_FALSE(dialog().more_options);
    EXPECT_TRUE(field_focused(files::kFormatNameField));
    Modifiers super;
    // The platform key works like Ctrl for these shortcuts.
    super.platform = true;
    key("2", super);
    EXPECT_EQ(dialog().mode, files::RenameMode::add);
    EXPECT_TRUE(field_focused(files::kAddTextField));
    key("1", ctrl);
    EXPECT_EQ(dialog().mode, files::RenameMode::replace);
    EXPECT_TRUE(field_focused(files::kFindField));
}

TEST_F(BatchRenameDialog, AltArrowsMoveTheSelectedRowInFormatModeOnly) {
    std::vector<std::string> names;
    // Eleven names from b to l, and a.txt makes twelve. Twelve rows of 28 px are 336 px, more than
    // the 252 px the box can reach, so the last row must be scrolled to.
    for (char c = 'b'; c <= 'l'; ++c) names.push_back(std::string(1, c) + ".txt");
    ASSERT_TRUE(open_on(names));
    names.insert(names.begin(), "a.txt");
    ASSERT_TRUE(open_dialog(names));
    Modifiers alt;
    alt.alt = true;
    const std::vector<std::size_t> initial = order();
    ASSERT_EQ(initial.size(), 12u);

    // Without a selected row, and outside Format, nothing moves.
    key("down", alt);
    EXPECT_EQ(order(), initial);
    // Written into the state directly, because a click picks a row only in Format mode.
    dialog().selected_row = 1;
    key("down", alt);
    EXPECT_EQ(order(), initial);
    // A key that moves nothing must leave the order key alone too, or the Custom order would
    // appear without a move.
    EXPECT_EQ(dialog().order_key, files::RenameOrderKey::list);

    // Ctrl+3 brings Format with the focus in a field it draws, so the keys keep coming.
    Modifiers ctrl;
    ctrl.ctrl = true;
    key("3", ctrl);
    // Set only so that the move can be seen to clear it.
    dialog().reverse = true;
    key("down", alt);
    std::vector<std::size_t> moved = initial;
    // Row 1 goes down one place, so positions 1 and 2 trade their items and the selection follows
    // to 2.
    std::swap(moved[1], moved[2]);
    EXPECT_EQ(order(), moved);
    EXPECT_EQ(dialog().selected_row, 2u);
    EXPECT_EQ(dialog().order_key, files::RenameOrderKey::custom);
    EXPECT_FALSE(dialog().reverse);
    key("up", alt);
    EXPECT_EQ(order(), initial);
    EXPECT_EQ(dialog().selected_row, 1u);

    // The last row stays, with the order left as it was, but is scrolled into view.
    dialog().order_key = files::RenameOrderKey::name;
    dialog().selected_row = 11;
    EXPECT_EQ(dialog().preview_scroll.offset(), 0);
    key("down", alt);
    frame_now();
    EXPECT_EQ(order(), initial);
    EXPECT_EQ(dialog().order_key, files::RenameOrderKey::name);
    EXPECT_GT(dialog().preview_scroll.offset(), 0);
}

// ---- Rows.

TEST_F(BatchRenameDialog, DroppingARowMovesItToTheTargetPlace) {
    // The function is tried on a bare state. The paths need not exist, since moving a row touches
    // only the order and its settings.
    auto state = files::make_batch_rename_state({"/f/0", "/f/1", "/f/2", "/f/3", "/f/4", "/f/5", "/f/6"}, 1);
    EXPECT_TRUE(files::move_order_row(state, 2, 5));
    // The target is the place in the finished order. Taking out position 2 leaves {0, 1, 3, 4, 5,
    // 6}, and putting item 2 in at index 5 gives the row below. The dragged row therefore lands
    // after the row that was at 5.
    EXPECT_EQ(state.order, (std::vector<std::size_t>{0, 1, 3, 4, 5, 2, 6}));
    EXPECT_EQ(state.selected_row, 5u);
    EXPECT_EQ(state.order_key, files::RenameOrderKey::custom);

    state = files::make_batch_rename_state({"/f/0", "/f/1", "/f/2", "/f/3", "/f/4"}, 1);
    EXPECT_TRUE(files::move_order_row(state, 0, 3));
    EXPECT_EQ(state.order, (std::vector<std::size_t>{1, 2, 3, 0, 4}));
    EXPECT_EQ(state.selected_row, 3u);

    state = files::make_batch_rename_state({"/f/0", "/f/1", "/f/2", "/f/3", "/f/4", "/f/5"}, 1);
    state.reverse = true;
    EXPECT_TRUE(files::move_order_row(state, 5, 2));
    // Upwards the row lands before the target's old row: without item 5 the order is {0, 1, 2, 3,
    // 4}, and index 2 puts it in front of item 2.
    EXPECT_EQ(state.order, (std::vector<std::size_t>{0, 1, 5, 2, 3, 4}));
    EXPECT_FALSE(state.reverse);

    state = files::make_batch_rename_state({"/f/0", "/f/1", "/f/2"}, 1);
    EXPECT_FALSE(files::move_order_row(state, 1, 1));
    // Three rows have positions 0 to 2, so 3 is one past the end. Like a move onto itself it
    // returns false and leaves the order key and the selection untouched.
    EXPECT_FALSE(files::move_order_row(state, 1, 3));
    EXPECT_EQ(state.order_key, files::RenameOrderKey::list);
    EXPECT_FALSE(state.selected_row);
}

TEST_F(BatchRenameDialog, DraggingARowInFormatModeReordersTheRows) {
    ASSERT_TRUE(open_on({"b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"}));
    ASSERT_TRUE(open_dialog({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"}));
    // Finds both rows by their ids on each call, since the bounds may change between frames. The
    // first short move stays inside the 28 px row (14 + 6 = 20), so the pointer is already moving
    // before it leaves the source.
    const auto drag = [&](std::size_t from, std::size_t to) {
        const Point<float> start = middle(found(ElementId("batch-row", from)).bounds);
        const Point<float> end = middle(found(ElementId("batch-row", to)).bounds);
        press(start);
        move({start.x + 4, start.y + 6});
        move(end);
        release(end);
        frame_now();
    };
    // Outside Format the rows are inert.
    drag(2, 5);
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));

    Modifiers ctrl;
    ctrl.ctrl = true;
    key("3", ctrl);
    drag(2, 5);
    // The same result as move_order_row(state, 2, 5) gives on a bare state, now reached through
    // pointer events.
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 3, 4, 5, 2, 6}));
    EXPECT_EQ(dialog().selected_row, 5u);
    EXPECT_EQ(dialog().order_key, files::RenameOrderKey::custom);
    drag(4, 4);
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 3, 4, 5, 2, 6})) << "a row dropped onto itself stays";
}

TEST_F(BatchRenameDialog, RowsShowStripesSelectionNamesAndNotes) {
    ASSERT_TRUE(open_on({"b.txt", "c.txt", "d.txt"}));
    ASSERT_TRUE(open_dialog({"a.txt", "b.txt", "c.txt", "d.txt"}));
    const settings::ThemePalette palette = settings::theme_palette(w().theme == settings::Theme::dark);
    // Looks for the first quad that is not fully transparent. An empty result means the row paints
    // no fill at all, as an even row that is not selected should.
    auto fill_of = [&](std::size_t row) -> std::optional<Hsla> {
        for (const scene::Quad& q : found(ElementId("batch-row", row)).quads)
            if (q.background.solid.a > 0) return q.background.solid;
        return std::nullopt;
    };
    // The palette colour is converted to HSL before comparing, so the parts are compared with a
    // small tolerance and not for equality.
    auto near = [](Hsla a, settings::Rgba b) {
        const Hsla h = to_hsla(b);
        return std::abs(a.h - h.h) < 1e-3 && std::abs(a.s - h.s) < 1e-3 && std::abs(a.l - h.l) < 1e-3 &&
               std::abs(a.a - h.a) < 1e-3;
    };
    // Before a preview the old name shows in both columns.
    EXPECT_EQ(name_of(ElementId("batch-row", 0)), "a.txt");
    EXPECT_FALSE(fill_of(0));
    ASSERT_TRUE(fill_of(1));
    EXPECT_TRUE(near(*fill_of(1), palette.hover_wash));

    // A rule that makes two items collide and one hidden.
    type(files::kFindField, "[bc]");
    dialog().use_regex = true;
    type(files::kReplaceField, "x");
    ASSERT_TRUE(dialog().preview);
    EXPECT_EQ(name_of(ElementId("batch-row", 1)), "x.txt");
    EXPECT_EQ(name_of(ElementId("batch-row-note", 1)), "Another item would get this name");
    EXPECT_FALSE(find(ElementId("batch-row-note", 0))) << "an unchanged row has no note";
    // b.txt and c.txt both become x.txt, so both count as problems and none is left to rename;
    // a.txt and d.txt do not match.
    EXPECT_EQ(name_of("batch-summary-line"), "0 to rename \u00B7 2 unchanged \u00B7 2 with problems");
    EXPECT_EQ(name_of("dialog-confirm"), "Rename");

    type(files::kReplaceField, ".");
    // Both names are now "..txt", which would also be hidden. The problem decides the row's kind,
    // so its note shows and the warning does not.
    EXPECT_EQ(name_of(ElementId("batch-row-note", 1)), "Another item would get this name");
    // Only d.txt matches now, so the collision is gone and the hidden warning can show.
    type(files::kFindField, "^d");
    EXPECT_EQ(name_of(ElementId("batch-row", 3)), "..txt");
    EXPECT_EQ(name_of(ElementId("batch-row-note", 3)), "Starts with a dot, so it will be hidden");

    // The selected odd row shows the selection fill over its stripe; rows are picked only
    // in Format mode.
    click_id(ElementId("batch-row", 1));
    EXPECT_FALSE(dialog().selected_row);
    // Set in the state instead of through a tab, so a frame must be drawn before the rows have
    // their click handlers.
    dialog().mode = files::RenameMode::format;
    frame_now();
    click_id(ElementId("batch-row", 1));
    EXPECT_EQ(dialog().selected_row, 1u);
    ASSERT_TRUE(fill_of(1));
    EXPECT_TRUE(near(*fill_of(1), palette.selection));

    // Only the rows that change stay listed; the stripe follows the position.
    dialog().mode = files::RenameMode::replace;
    frame_now();
    click_id("batch-only-changes");
    EXPECT_TRUE(dialog().only_changes);
    // The rule still turns only d.txt into another name, so position 3 is the one row left.
    EXPECT_FALSE(find(ElementId("batch-row", 0)));
    EXPECT_FALSE(find(ElementId("batch-row", 2)));
    ASSERT_TRUE(find(ElementId("batch-row", 3)));
    EXPECT_TRUE(fill_of(3)) << "row 3 keeps its stripe as the list's first row";
}

TEST_F(BatchRenameDialog, TheListBoxHeightFollowsTheWindow) {
    // 0.3 × (400 − 48) = 105.6 lies between the bounds and is used as it is.
    EXPECT_NEAR(ui::batch_rename::preview_box_height(400), 105.6f, 1e-3);
    // 0.3 × 252 = 75.6 is raised to the lower bound.
    EXPECT_FLOAT_EQ(ui::batch_rename::preview_box_height(300), 96);
    // 0.3 × 1152 = 345.6 is cut to the upper bound.
    EXPECT_FLOAT_EQ(ui::batch_rename::preview_box_height(1200), 252);
    // The window is smaller than the 48 px taken off, so the share counts as zero and the lower
    // bound holds.
    EXPECT_FLOAT_EQ(ui::batch_rename::preview_box_height(10), 96);
}

// ---- Body and summary.

TEST_F(BatchRenameDialog, TheBodyShowsTabsFieldsErrorAndMoreSwitch) {
    ASSERT_TRUE(open_on({"b.txt"}));
    ASSERT_TRUE(open_dialog({"a.txt", "b.txt"}));
    EXPECT_EQ(name_of("batch-tab-0"), "Replace");
    EXPECT_EQ(name_of("batch-tab-2"), "Format");
    // The tab ids count places, not modes: without suggested names there are three, 0 to 2.
    EXPECT_FALSE(find("batch-tab-3"));
    EXPECT_FALSE(find("batch-loading")) << "the list shows rows once the items arrived";
    const Bounds<float> dialog_bounds = found("batch-rename").bounds;
    // The same 48 px that preview_box_height takes off the window's height.
    EXPECT_LE(dialog_bounds.size.height, window().viewport_size().height - 48);
    EXPECT_LE(dialog_bounds.size.width, 720);

    // Find and Replace keep their texts across a switch to Format and back.
    type(files::kFindField, "a");
    type(files::kReplaceField, "z");
    click_id("batch-tab-2");
    EXPECT_EQ(dialog().mode, files::RenameMode::format);
    type(files::kStartField, "abc");
    EXPECT_EQ(name_of("batch-rule-error"), "Enter a whole number");
    // An empty start number is accepted, so the error must go away and not change into another
    // one.
    type(files::kStartField, "");
    EXPECT_FALSE(find("batch-rule-error"));
    click_id("batch-tab-0");
    EXPECT_EQ(t.app().read(dialog().inputs[files::kFindField]).text, "a");
    EXPECT_EQ(t.app().read(dialog().inputs[files::kReplaceField]).text, "z");
    EXPECT_EQ(name_of("dialog-confirm"), "Rename 1 Item");
    // "a" becomes "z" in a.txt alone; b.txt has no "a" and stays unchanged.
    EXPECT_EQ(name_of("batch-summary-line"), "1 to rename \u00B7 1 unchanged");

    EXPECT_EQ(name_of("batch-more"), "More options");
    EXPECT_FALSE(find("batch-rule-editor"));
    click_id("batch-more");
    EXPECT_EQ(name_of("batch-more"), "Fewer options");
    EXPECT_TRUE(find("batch-rule-editor"));
    EXPECT_TRUE(find("batch-rule-divider"));

    // Cancel empties the slot and gives the focus back.
    click_id("dialog-cancel");
    EXPECT_FALSE(state());
    EXPECT_TRUE(w().focus.is_focused(window()));
}

TEST_F(BatchRenameDialog, TheFindBoxIsAccentedOnlyForABrokenRegularExpressionInReplace) {
    ASSERT_TRUE(open_on({"b.txt"}));
    ASSERT_TRUE(open_dialog({"a.txt", "b.txt"}));
    const settings::ThemePalette palette = settings::theme_palette(w().theme == settings::Theme::dark);
    // Checks the quads before reading the first one and falls back to an empty colour, so a box
    // that paints nothing fails the test instead of reading past an empty list.
    const auto border_of = [&](std::size_t field) {
        const FoundElement& box = found(ElementId("batch-field", field));
        EXPECT_FLOAT_EQ(box.bounds.size.height, 30);
        EXPECT_FALSE(box.quads.empty());
        return box.quads.empty() ? Hsla{} : box.quads.front().border_color;
    };
    const auto same = [](Hsla a, settings::Rgba b) {
        const Hsla h = to_hsla(b);
        return std::abs(a.h - h.h) < 1e-3 && std::abs(a.s - h.s) < 1e-3 && std::abs(a.l - h.l) < 1e-3;
    };
    // An unclosed group is an error as a regular expression but an ordinary character as literal
    // text, so the same input serves both halves of the test.
    type(files::kFindField, "(");
    EXPECT_FALSE(find("batch-rule-error")) << "a literal find text never fails";
    EXPECT_TRUE(same(border_of(files::kFindField), palette.border));

    dialog().use_regex = true;
    frame_now();
    frame_now();
    ASSERT_TRUE(find("batch-rule-error"));
    EXPECT_TRUE(same(border_of(files::kFindField), palette.accent));
    // The rule fails as a whole, yet only the box holding the pattern is accented.
    EXPECT_TRUE(same(border_of(files::kReplaceField), palette.border));
}

TEST_F(BatchRenameDialog, ManyItemsCountWithoutSeparatorsAndWaitForTheirFacts) {
    ASSERT_TRUE(open_on({}));
    std::vector<stdfs::path> paths;
    for (std::size_t i = 0; i < 12345; ++i) paths.push_back(folder() / ("missing-" + std::to_string(i)));
    // Puts a state straight into the modal slot, without the opening path. Its items therefore do
    // not count as loaded, which the loading checks below need.
    act([&](QuillonWindow& win, Window&, WindowCx&) {
        *win.modal = window::BatchRename{std::unique_ptr<BatchRenameState, window::BatchRenameStateDeleter>(
            new BatchRenameState(files::make_batch_rename_state(paths, win.tab.id)))};
    });
    frame_now();
    EXPECT_EQ(name_of("batch-title"), "Rename 12345 Items");
    // A count of one reads as one.
    act([&](QuillonWindow& win, Window&, WindowCx&) {
        *win.modal = window::BatchRename{std::unique_ptr<BatchRenameState, window::BatchRenameStateDeleter>(
            new BatchRenameState(files::make_batch_rename_state({paths.front()}, win.tab.id)))};
    });
    frame_now();
    EXPECT_EQ(name_of("batch-title"), "Rename 1 Item");
    // The single-item state took the place of the large one, so the large one is made afresh.
    act([&](QuillonWindow& win, Window&, WindowCx&) {
        *win.modal = window::BatchRename{std::unique_ptr<BatchRenameState, window::BatchRenameStateDeleter>(
            new BatchRenameState(files::make_batch_rename_state(paths, win.tab.id)))};
    });
    frame_now();
    EXPECT_EQ(name_of("batch-loading"), "Reading the items\u2026");
    EXPECT_EQ(name_of("batch-summary-line"), "");
    EXPECT_EQ(name_of("dialog-confirm"), "Rename");
    // No plan can be finished while the facts are missing, so the click must leave the dialog
    // open.
    click_id("dialog-confirm");
    EXPECT_TRUE(state()) << "a confirm without a plan does nothing";

    // Suggested names add a first tab.
    dialog().ai_names = std::vector<std::string>(paths.size(), "x");
    dialog().mode = files::RenameMode::suggested;
    frame_now();
    EXPECT_EQ(name_of("batch-tab-0"), "Suggested");
    // The Suggested tab takes place 0 and pushes the others along, so Format moves from
    // batch-tab-2 to batch-tab-3.
    EXPECT_EQ(name_of("batch-tab-3"), "Format");
    EXPECT_TRUE(find("batch-ai-note"));
}

TEST_F(BatchRenameDialog, ProblemsHoldTheConfirmUntilTheyAreSkipped) {
    // bb.txt is in the folder but is not given to the dialog, so it can collide with a new name
    // without being renamed itself.
    ASSERT_TRUE(open_on({"b.txt", "c.txt", "d.txt", "bb.txt"}));
    ASSERT_TRUE(open_dialog({"b.txt", "c.txt", "d.txt"}));
    dialog().use_regex = true;
    type(files::kFindField, "^[bcd]");
    // $0 is the whole match, so each first letter is doubled: b.txt wants bb.txt, which is taken,
    // while cc.txt and dd.txt are free.
    type(files::kReplaceField, "$0$0");
    EXPECT_EQ(name_of("batch-summary-line"), "2 to rename \u00B7 0 unchanged \u00B7 1 with problems");
    EXPECT_EQ(name_of(ElementId("batch-row-note", 0)), "Something else already has this name");
    // The button counts only the items that can be renamed, even while the problem still holds the
    // confirm.
    EXPECT_EQ(name_of("dialog-confirm"), "Rename 2 Items");
    click_id("dialog-confirm");
    ASSERT_TRUE(state()) << "problems not skipped hold the confirm";

    click_id("batch-skip-problems");
    EXPECT_TRUE(dialog().skip_problems);

    // While photo dates are read the counts give way and the confirm waits.
    dialog().photo_dates = files::PhotoDatesProgress::reading;
    frame_now();
    EXPECT_EQ(name_of("batch-summary-line"), "Reading photo dates\u2026");
    click_id("dialog-confirm");
    ASSERT_TRUE(state());
    dialog().photo_dates = files::PhotoDatesProgress::not_asked;
    frame_now();

    click_id("dialog-confirm");
    EXPECT_FALSE(state());
    ASSERT_TRUE(wait_for_echo("Renamed 2 items"));
    // b.txt keeps its name as the skipped problem, and the other two are renamed.
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.txt", "b.txt", "bb.txt", "cc.txt", "dd.txt"}));
}

// ---- The rename.

TEST_F(BatchRenameDialog, ARenameSelectsTheRenamedItemsAndUndoPutsThemBack) {
    ASSERT_TRUE(open_on({"trip-a.txt", "trip-b.txt", "trip-c.txt"}));
    ASSERT_TRUE(confirm_trip_to_tour());
    EXPECT_FALSE(state());
    ASSERT_TRUE(wait_for_echo("Renamed 3 items"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.txt", "tour-a.txt", "tour-b.txt", "tour-c.txt"}));
    EXPECT_TRUE(w().jobs->lists.outcomes.empty()) << "a small batch has no Jobs list row";
    // The selection arrives some time after the echo line, so it is a condition to wait for. The
    // size check makes sure nothing else stays selected.
    const auto renamed_selected = [&] {
        const auto& selection = w().tab.model.selection();
        return selection.size() == 3 && selection.contains("tour-a.txt") && selection.contains("tour-b.txt") &&
               selection.contains("tour-c.txt");
    };
    ASSERT_TRUE(t.run_until(renamed_selected, std::chrono::seconds(30)));
    EXPECT_TRUE(renamed_selected());

    act([](QuillonWindow& win, Window&, WindowCx&) {
        files::history::undo_last(app::window::hosts::files_host(win).ref());
    });
    // The wait watches a single name; the full listing below then checks that all three are back.
    ASSERT_TRUE(t.run_until([&] { return stdfs::exists(folder() / "trip-c.txt"); }, std::chrono::seconds(30)));
    t.run_until_parked();
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.txt", "trip-a.txt", "trip-b.txt", "trip-c.txt"}));
}

TEST_F(BatchRenameDialog, TheRenamedRowsShowTheirFactsOnceTheFolderIsReadAgain) {
    ASSERT_TRUE(open_on({"trip-a.txt", "trip-b.txt", "trip-c.txt"}));
    // A row that is not in the model yet counts the same as one without metadata, so the waits
    // below hold through a folder that is being read again.
    const auto facts_read = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const FileEntry* entry = w().tab.model.find_entry(name);
            if (!entry || !entry->metadata) return false;
        }
        return true;
    };
    // The facts of the old names must be there first. Otherwise the second wait could be met by a
    // first reading and would say nothing about reading again after a rename.
    ASSERT_TRUE(t.run_until(
        [&] {
            return facts_read({"trip-a.txt", "trip-b.txt", "trip-c.txt"});
        },
        std::chrono::seconds(30)));

    // The same rows in the same places: only their names change, and the facts of the new
    // names are read again though the rows in view stay where they were.
    ASSERT_TRUE(confirm_trip_to_tour());
    ASSERT_TRUE(wait_for_echo("Renamed 3 items"));
    ASSERT_TRUE(t.run_until(
        [&] {
            return facts_read({"tour-a.txt", "tour-b.txt", "tour-c.txt"});
        },
        std::chrono::seconds(30)));
    // A rename leaves the content alone, so the new name must report the size the file had before.
    EXPECT_EQ(w().tab.model.find_entry("tour-b.txt")->metadata->size, std::optional<std::uint64_t>(10));
}

TEST_F(BatchRenameDialog, ANameTakenMeanwhileBringsTheDialogBack) {
    ASSERT_TRUE(open_on({"trip-a.txt", "trip-b.txt", "trip-c.txt"}));
    ASSERT_TRUE(open_dialog({"trip-a.txt", "trip-b.txt", "trip-c.txt"}));
    type(files::kFindField, "trip");
    type(files::kReplaceField, "tour");
    // Written after the preview is made and before the confirm, so the plan still takes the name
    // as free and the clash is met by the rename itself.
    write_file(folder() / "tour-b.txt", "in the way");
    click_id("dialog-confirm");
    ASSERT_TRUE(t.run_until([&] { return w().echo().starts_with("Could not"); }, std::chrono::seconds(30)));
    // The start and the end of the line are checked apart, which leaves the first part of the file
    // name open.
    EXPECT_TRUE(w().echo().starts_with("Could not rename "));
    EXPECT_TRUE(w().echo().ends_with("b.txt, so nothing was renamed. Something else already has this name"))
        << w().echo();
    ASSERT_TRUE(state());
    // The dialog that comes back still holds the rule that was typed, so it can be changed and
    // tried again.
    EXPECT_EQ(t.app().read(dialog().inputs[files::kFindField]).text, "trip");
    // All three old names are still there; tour-b.txt is the file the test wrote.
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.txt", "tour-b.txt", "trip-a.txt", "trip-b.txt", "trip-c.txt"}));
}

TEST_F(BatchRenameDialog, ARefusedPermissionNamesItsReason) {
    ASSERT_TRUE(open_on({"trip-a.txt", "trip-b.txt", "trip-c.txt"}));
    // Not one call goes through, so the first pair fails and there is nothing to put back.
    RefusedRenames::allowed = 0;
    fs::ScopedSystemCall seam(&fs::SystemCalls::renameat2, &RefusedRenames::call);
    ASSERT_TRUE(confirm_trip_to_tour());
    ASSERT_TRUE(t.run_until([&] { return w().echo().starts_with("Could not"); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Could not rename trip-a.txt, so nothing was renamed. Permission was denied");
    EXPECT_TRUE(state());
}

TEST_F(BatchRenameDialog, StrandedItemsAreListedWhereTheyAre) {
    ASSERT_TRUE(open_on({"trip-a.txt", "trip-b.txt", "trip-c.txt"}));
    // Two renames succeed and the third is refused. Putting the first two back needs renames as
    // well, and those are refused too, so two items stay under their new names.
    RefusedRenames::allowed = 2;
    fs::ScopedSystemCall seam(&fs::SystemCalls::renameat2, &RefusedRenames::call);
    ASSERT_TRUE(confirm_trip_to_tour());
    ASSERT_TRUE(wait_for_echo("Could not put 2 items back. The Jobs list shows where they are"));
    EXPECT_TRUE(w().chrome->footer.echo_keep);
    EXPECT_FALSE(state()) << "the dialog comes back only when nothing was stranded";
    // Must hold before back() is called on the list below.
    ASSERT_FALSE(w().jobs->lists.outcomes.empty());
    const auto& problems = w().jobs->lists.outcomes.back().problems;
    ASSERT_EQ(problems.size(), 2u);
    // The path is where the item is now, and the reason gives the full path it had before.
    EXPECT_EQ(problems[0].path, folder() / "tour-a.txt");
    EXPECT_EQ(problems[0].reason, "was " + (folder() / "trip-a.txt").string());
}

TEST_F(BatchRenameDialog, ARenameWhoseTabClosedOnlyWritesItsLine) {
    ASSERT_TRUE(open_on({"b.txt"}));
    // Hands a made-up outcome to the finishing step. No file is renamed on disk, and the tab id is
    // moved by 1000 so that it differs from the current tab's.
    act([&](QuillonWindow& win, Window&, WindowCx&) {
        files::BatchRenameOutcome outcome;
        outcome.tab_id = win.tab.id + 1000;
        outcome.plan = {{folder() / "b.txt", folder() / "z.txt"}};
        EXPECT_TRUE(files::finish_batch_rename(app::window::hosts::files_host(win).ref(), std::move(outcome)).empty());
    });
    EXPECT_EQ(w().echo(), "Renamed 1 item");
    // With its tab gone there is nowhere to select the renamed item, yet the undo step is recorded
    // all the same.
    EXPECT_TRUE(w().tab.search.pending_select.empty());
    EXPECT_TRUE(w().files->undo_history.undo_top.has_value());
}

TEST_F(BatchRenameDialog, TwoHundredPairsRunAsAJobThatStops) {
    std::vector<std::string> names;
    // Numbers from 1000 to 1199 all have four digits, so every name has the same length and sorts
    // in number order.
    for (int i = 0; i < 200; ++i) names.push_back("f" + std::to_string(1000 + i) + ".txt");
    ASSERT_TRUE(open_on(names));
    ASSERT_TRUE(open_dialog(names));
    type(files::kFindField, "f");
    type(files::kReplaceField, "g");
    HeldRenames::started = false;
    HeldRenames::go = false;
    fs::ScopedSystemCall seam(&fs::SystemCalls::renameat2, &HeldRenames::call);
    click_id("dialog-confirm");
    // Two hundred pairs are enough for a row in the Jobs list; the next test shows that 199 are
    // not.
    ASSERT_EQ(w().jobs->lists.running.size(), 1u);
    EXPECT_EQ(w().jobs->lists.running.front().label, "Renaming 200 items");
    // Waits until a rename is really under way, so the stop reaches a job that has begun and has
    // something to undo.
    ASSERT_TRUE(t.run_until([] { return HeldRenames::started.load(); }, std::chrono::seconds(30)));
    // The stop must be set before the held rename is let go. The other way round, the job could
    // finish first and there would be nothing to stop.
    w().jobs->lists.running.front().control.flag()->store(true);
    HeldRenames::go = true;
    ASSERT_TRUE(wait_for_echo("Stopped. Every item has its old name again"));
    EXPECT_FALSE(state());
    EXPECT_TRUE(w().jobs->lists.running.empty());
    // The 200 files and a.txt: nothing was lost or left under a second name.
    EXPECT_EQ(listed().size(), 201u);
    EXPECT_TRUE(stdfs::exists(folder() / "f1000.txt"));
}

TEST_F(BatchRenameDialog, OneHundredNinetyNinePairsRunWithoutAJobRow) {
    std::vector<std::string> names;
    for (int i = 0; i < 199; ++i) names.push_back("f" + std::to_string(1000 + i) + ".txt");
    ASSERT_TRUE(open_on(names));
    ASSERT_TRUE(open_dialog(names));
    type(files::kFindField, "f");
    type(files::kReplaceField, "g");
    click_id("dialog-confirm");
    // Read straight after the click, when a job of 200 pairs already has its row.
    EXPECT_TRUE(w().jobs->lists.running.empty());
    ASSERT_TRUE(wait_for_echo("Renamed 199 items"));
    EXPECT_TRUE(w().jobs->lists.outcomes.empty());
    // The last of the 199 names, 1000 + 198, so the batch ran to its end.
    EXPECT_TRUE(stdfs::exists(folder() / "g1198.txt"));
}

}  // namespace
}  // namespace quillon::app::testing
