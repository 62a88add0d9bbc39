// The grid view on the test platform: a real main window whose active tab holds a listing
// made for each test, its file list drawn in the grid view by a view of its own; the
// lines cut from the rows and their cache, the scrolling of rows into view, and the cards
// with their lift under the pointer, their names and their rename field.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/grid_lines.h"
#include "app/browse/list_glue.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/ui/components/text_input.h"
#include "app/ui/file_list/card.h"
#include "app/ui/file_list/file_list.h"
#include "app/ui/file_list/grid.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/panes/view_ops.h"
#include "app/window/window_callbacks.h"
#include "recording_text.h"
#include "tools/picture_codecs.h"
#include "uikit/frame/frame.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;
using ui::file_list::GridLine;
using window::QuillonWindow;
using WindowCx = Ctx<QuillonWindow>;

// Draws the main window's file list into a container filling the view.
struct GridView {
    Handle<QuillonWindow> main;
    Element render(Window& window, Ctx<GridView>&) {
        // The view holds no list state of its own: the tab, its scroll position and its caches are
        // the main window's, where the tests read them.
        return window.app().update(main, [&](QuillonWindow& w, WindowCx& cx) {
            Box container;
            container.size_full().flex_col();
            return ui::file_list::render_file_list(w, settings::theme_palette(w.theme), std::move(container), window,
                                                   cx);
        });
    }
};

// An entry that exists in memory alone, with the same size and times for all. The kind is set
// twice, on the entry and in its metadata, and the two must agree.
FileEntry item(std::string name, EntryKind kind = EntryKind::file) {
    FileEntry e;
    e.name = std::move(name);
    e.kind = kind;
    e.metadata = EntryMetadata{4096, FileTime{1'700'000'000, 0}, FileTime{1'600'000'000, 0}, kind};
    return e;
}

// Names run from f1000 on with equal length up to 9000 entries, so their text order is their index
// order and row 60 is "f1060".
std::vector<FileEntry> numbered(std::size_t count) {
    std::vector<FileEntry> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back(item("f" + std::to_string(1000 + i)));
    return entries;
}

using scan::DisplayRow;
// The category is of no matter: the tests look at where headings fall, not at what they say.
DisplayRow heading() {
    return DisplayRow::heading(GroupKey(FileCategory::document));
}

// The listing is put into the tab by hand with `show`, and `open_view` then draws it. Tests of
// lines and scrolling skip the view and set `list_viewport` themselves.
class Grid : public WindowFixture {
protected:
    // The model's scan, the entries fed to it and the tab must all carry this one number for the
    // listing to hold together.
    static constexpr std::uint64_t kGeneration = 1000;

    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(text);
        set_asset_source(t.app(), std::make_shared<startup::program_assets::ProgramAssets>());
        write_file(state_file(), "tour = \"done\"\n");
        main_window = open(work());
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        // The main window shows its settings page, which hides its own file list: only this
        // test's view draws the grid.
        change([](QuillonWindow& win) {
            win.settings_open = true;
            win.view_mode = settings::ViewMode::grid;
            win.settings.icon_size.grid = 64;
            // Folder cards lift in this style; the test of flat cards changes it before the view
            // opens.
            win.settings.icon_style = settings::IconStyle::glass;
        });
    }

    // Opens the view that draws the grid, 1000 × 400 px in all.
    void open_view() {
        auto opened = t.app().open_window<GridView>({.title = "grid", .size = {1000, 400}}, [this](Window&, App& app) {
            return app.create<GridView>([this](Ctx<GridView>&) { return GridView{main}; });
        });
        view = opened->id();
        // Set once `view` holds a real id, since from here on `change` draws that window.
        view_open = true;
        frame();
        frame();
    }

    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    Window& host() { return *t.app().window(view); }

    template <typename F>
    void change(F&& fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win);
            cx.notify();
        });
        // `SetUp` and some tests call this before the view exists, when there is no window for
        // `host` to find.
        if (view_open) frame();
        t.run_until_parked();
    }
    void frame() {
        host().request_frame();
        t.run_until_parked();
    }

    // The tab shows these entries, under headings where `rows` says so, under a scan
    // generation of its own so that late listings of the folder's real scan are dropped.
    void show(std::vector<FileEntry> entries, std::vector<DisplayRow> rows = {}) {
        change([&](QuillonWindow& win) {
            // Built afresh through the steps of a scan, so nothing of the folder's real listing
            // stays in the model.
            FolderModel model;
            (void)model.begin_scan(kGeneration);
            for (const FileEntry& e : entries) (void)model.apply_scan_batch(kGeneration, e);
            (void)model.finish_scan(kGeneration);
            win.tab.model = std::move(model);
            win.tab.scan_generation = kGeneration;
            // With no held listing, no load time and no scan running, the tab counts as fully
            // loaded.
            win.tab.held_listing.reset();
            win.tab.load_started.reset();
            win.tab.scanning = false;
            // Without rows of its own the listing is flat: row i shows entry i, in the order given
            // and not sorted.
            if (rows.empty())
                for (std::size_t i = 0; i < entries.size(); ++i) rows.push_back(DisplayRow::entry_at(i));
            // New lists at each call, even for equal entries: the cached grid lines are tied to
            // the identity of the row list.
            win.tab.shown_listing.entries = std::make_shared<const scan::ListedEntries>(entries);
            win.tab.shown_listing.rows = std::make_shared<const std::vector<DisplayRow>>(rows);
        });
    }

    // Null for an element that was not drawn, which is how tests prove absence; `found` throws
    // instead.
    const FoundElement* find(const ElementId& id) { return host().frame().find(id); }
    const FoundElement& found(const ElementId& id) {
        const FoundElement* f = find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return *f;
    }

    // Shared with the app and kept here, so that tests can ask which texts were shaped and in
    // which font family.
    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    WindowId view{};
    bool view_open = false;
};

// ---- Lines.

TEST(GridLines, HeadingsTakeALineOfTheirOwnAndEndAStrip) {
    std::vector<DisplayRow> rows{heading()};
    for (std::size_t i = 0; i < 10; ++i) rows.push_back(DisplayRow::entry_at(i));
    rows.push_back(heading());
    for (std::size_t i = 10; i < 13; ++i) rows.push_back(DisplayRow::entry_at(i));
    // Each line is kind, first row, end row. Ten entries in fours give strips of 4, 4 and 2; the
    // second heading, row 11, closes the short strip, whose two free places stay empty, and rows
    // 12 to 14 start a new one.
    const std::vector<GridLine> expected{{0, 0, 1}, {1, 1, 5}, {1, 5, 9}, {1, 9, 11}, {0, 11, 12}, {1, 12, 15}};
    EXPECT_EQ(browse::cut_grid_lines(rows, 4), expected);
    EXPECT_TRUE(browse::cut_grid_lines({}, 4).empty());
}

TEST(GridLines, TheLinesInViewAreCountedFromTheFixedHeights) {
    using browse::LineRange;
    // Strips of 124 px (grid size 64) under a heading of 32 px.
    std::vector<GridLine> lines{{0, 0, 1}};
    // Line n, from 1 to 20, holds the five rows from 5n − 4 up to 5n + 1, that one left out: 21
    // lines and 101 rows in all.
    for (std::size_t i = 0; i < 20; ++i) lines.push_back({1, 1 + 5 * i, 6 + 5 * i});
    struct Case {
        // The scroll position: line `top` is the first in view and `offset` px of it are already
        // scrolled away.
        std::size_t top;
        float offset;
        float height;
        LineRange lines;
        LineRange rows;
    };
    for (const Case& c : {
             Case{0, 0, 0, {0, 6}, {0, 26}},       // unmeasured: 600 px; line 5 starts at 528
             Case{0, 0, 400, {0, 4}, {0, 16}},     // 32 + 3 × 124 = 404 reaches past 400
             Case{3, 100, 400, {3, 8}, {11, 36}},  // −100 + 4 × 124 = 396: a fifth line shows
             Case{19, 0, 400, {19, 21}, {91, 101}}, Case{21, 0, 400, {21, 21}, {0, 0}},  // past the end: nothing
         }) {
        // The last argument is the grid size, from which the 124 px of a strip follow.
        const LineRange range = browse::estimate_visible_lines(lines, {c.top, c.offset}, c.height, 64);
        EXPECT_EQ(range, c.lines) << c.top << " " << c.offset << " " << c.height;
        EXPECT_EQ(browse::rows_of_lines(lines, range), c.rows) << c.top;
    }
    EXPECT_EQ(browse::estimate_visible_lines({}, {}, 400, 64), (LineRange{0, 0}));
}

TEST_F(Grid, LinesFollowTheWidthAndAreCutOnlyWhenTheRowsOrColumnsChange) {
    show(numbered(12));
    // A zero viewport stands for a list that has not been measured.
    change([](QuillonWindow& win) { win.tab.list_viewport = {0, 0}; });
    // Not measured yet: 720 px hold 5 cards of 120 px.
    auto lines = browse::grid_lines(w().tab, w().settings);
    // A strip pads 12 px on both sides, so 720 px leave 696: room for five cards (600) but not for
    // six (720).
    EXPECT_EQ(*lines, (std::vector<GridLine>{{1, 0, 5}, {1, 5, 10}, {1, 10, 12}}));
    // Cutting the lines also sets the line count of the scroll state, which later scrolling
    // depends on.
    EXPECT_EQ(w().tab.grid_scroll.count(), 3u);

    w().tab.grid_scroll.scroll_to({1, 30});
    // This compares the two shared pointers, so it proves that the very same list came back and
    // not an equal one.
    EXPECT_EQ(browse::grid_lines(w().tab, w().settings), lines) << "the same listing and width: the cached lines";
    EXPECT_EQ(w().tab.grid_scroll.logical_top(), (VarListState::LogicalTop{1, 30}));

    // The same rows in a new list, and a width with the same column count: cut again, and
    // the same number of lines keeps the scroll position.
    change([](QuillonWindow& win) {
        // A copy has equal rows at a new address, and that alone makes the lines be cut again.
        win.tab.shown_listing.rows = std::make_shared<const std::vector<DisplayRow>>(*win.tab.shown_listing.rows);
        win.tab.list_viewport = {650, 400};
    });
    auto again = browse::grid_lines(w().tab, w().settings);
    // First the pointers differ, then the contents are found equal: a new cut with the same
    // result.
    EXPECT_NE(again, lines);
    EXPECT_EQ(*again, *lines);
    EXPECT_EQ(w().tab.grid_scroll.logical_top(), (VarListState::LogicalTop{1, 30}));

    // 128 px cards in 100 px: one column.
    change([](QuillonWindow& win) {
        // A card never gets less than one column, so the 12 entries make 12 lines. The count goes
        // from 3 to 12, and a changed count is what gives up the scroll position.
        win.settings.icon_size.grid = 128;
        win.tab.list_viewport = {100, 400};
    });
    EXPECT_EQ(browse::grid_lines(w().tab, w().settings)->size(), 12u);
    EXPECT_EQ(w().tab.grid_scroll.logical_top(), (VarListState::LogicalTop{0, 0})) << "another line count: the top";
}

TEST_F(Grid, FewerLinesSendTheGridToItsTopThenTheFocusIntoView) {
    show(numbered(100));
    const std::uint64_t tab = w().tab.id;
    change([&](QuillonWindow& win) {
        // 500 − 24 = 476 px hold three cards, as four would need 480; 100 entries in threes make
        // 34 lines.
        win.tab.list_viewport = {500, 400};  // 3 columns: 34 lines
        (void)browse::grid_lines(win.tab, win.settings);
        win.tab.grid_scroll.scroll_to({20, 0});
        win.tab.model.select_only("f1060");
        // 8 columns: 13 lines. Row 60 is on line 7 (868 to 992 px), 400 px high in view.
        browse::viewport_resized(win, win.view_mode, win.settings, tab, {1000, 400});
    });
    EXPECT_EQ(w().tab.grid_scroll.count(), 13u);
    EXPECT_EQ(w().tab.grid_scroll.logical_top(), (VarListState::LogicalTop{4, 96}));
}

// ---- Scrolling rows into view.

TEST_F(Grid, RowsAreScrolledIntoViewByLine) {
    // 100 entries in 8 columns: 13 lines of 124 px, 1612 px in all, 400 px in view.
    show(numbered(100));
    change([](QuillonWindow& win) { win.tab.list_viewport = {1000, 400}; });
    using S = uikit::ScrollStrategy;
    struct Case {
        VarListState::LogicalTop from;
        std::size_t row;
        uikit::ScrollStrategy strategy;
        VarListState::LogicalTop to;
    };
    for (const Case& c : {
             Case{{0, 0}, 99, S::Center, {9, 96}},    // centre on the last line: 1612 − 400 = 1212
             Case{{0, 0}, 40, S::Center, {3, 110}},   // 5 × 124 + 62 − 200 = 482
             Case{{0, 0}, 50, S::Top, {6, 0}},        // top
             Case{{2, 10}, 24, S::Nearest, {2, 10}},  // nearest, line 3 fully in view: nothing moves
             Case{{2, 10}, 16, S::Nearest, {2, 0}},   // line 2 cut by 10 px: its top
             Case{{2, 10}, 40, S::Nearest, {2, 96}},  // line 5 ends at 744, under the view: 744 − 400
             Case{{5, 0}, 8, S::Nearest, {1, 0}},     // above the view: its line at the top
             Case{{0, 0}, 99, S::Nearest, {9, 96}},   // below: its line at the bottom
             Case{{0, 0}, 100, S::Top, {0, 0}},       // past the rows: nothing
         }) {
        change([&](QuillonWindow& win) {
            (void)browse::grid_lines(win.tab, win.settings);
            // The lines are cut first, since that gives the scroll state its 13 lines; the start
            // position then refers to lines that exist. It is set anew in each case, so the cases
            // do not depend on each other.
            win.tab.grid_scroll.scroll_to(c.from);
            browse::scroll_grid_to_row(win, win.settings, c.row, c.strategy);
        });
        EXPECT_EQ(w().tab.grid_scroll.logical_top(), c.to) << c.row << " " << int(c.strategy);
    }
}

// ---- The grid drawn.

TEST_F(Grid, TheGridDrawsHeadingsAndCardsAndAsksForTheRowsInViewFirst) {
    // Row 0 is the heading and rows 1 to 30 are the cards, so a row number is one more than its
    // entry's index.
    std::vector<DisplayRow> rows{heading()};
    for (std::size_t i = 0; i < 30; ++i) rows.push_back(DisplayRow::entry_at(i));
    show(numbered(30), rows);
    open_view();
    // 1000 px: 8 columns; 400 px: the heading and 3 lines of cards.
    ASSERT_TRUE(find("grid"));
    EXPECT_TRUE(find(ElementId("row", 1)));
    EXPECT_TRUE(find(ElementId("row", 24)));
    // The heading and three strips take 32 + 3 × 124 = 404 px, just past the 400 px of the view,
    // so row 25, first on the next line, is not drawn.
    EXPECT_FALSE(find(ElementId("row", 25)));
    // The end is exclusive: rows 0 to 24 were laid out.
    EXPECT_EQ(w().tab.laid_out_rows, (scan::RowRange{0, 25}));
    const Bounds<float> card = found(ElementId("row", 1)).bounds;
    EXPECT_EQ(card.size.width, 120);
    EXPECT_EQ(card.size.height, 116);
    EXPECT_EQ(card.origin.y - found("grid").bounds.origin.y, 32 + 4);  // under the heading, 0.25 rem down

    // A wheel over the grid pauses hover and eases the jump.
    t.platform().input(view, ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {0, -40}}, {500, 200}, {}});
    frame();
    // While this point is set, rows are drawn without the hover look.
    EXPECT_TRUE(w().tab.wheel_point);
    // Either will do: the frame above may already have turned the waiting jump into a running
    // animation.
    EXPECT_TRUE(w().tab.grid_smooth.wheel_pending || w().tab.grid_smooth.animating);
}

TEST_F(Grid, TheGridCallbackAndTheCursorUseTheSameLines) {
    show(numbered(12));
    change([](QuillonWindow& win) { win.tab.list_viewport = {0, 0}; });  // 5 columns
    open_view();
    // Rows 10 and 11 are the last line of twelve rows in fives, so it gives two cards and not
    // five.
    EXPECT_EQ(ui::file_list::grid_rows(t.app(), main_window, w().tab.id, 10, 5).size(), 2u);
    // The id belongs to no open tab, and a stale request like this gets nothing.
    EXPECT_TRUE(ui::file_list::grid_rows(t.app(), main_window, 999'999, 0, 5).empty());

    t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
        // Set again because the view has been drawn in between; the moves below count on five
        // columns.
        win.tab.list_viewport = {0, 0};
        win.tab.model.select_only("f1003");
        window::commands::move_cursor(win, window::commands::CursorMove::down, false, cx);
        // One line down is five rows on: from 3 to 8.
        EXPECT_EQ(win.tab.model.focus(), "f1008");
        window::commands::move_cursor(win, window::commands::CursorMove::down, false, cx);
        // Another five would be row 13 of 12, so the move stops at row 11.
        EXPECT_EQ(win.tab.model.focus(), "f1011") << "clamped to the last card of the short line";
    });
}

// ---- Cards.

class Cards : public Grid {
protected:
    // Moves the pointer to `p` in the view, and draws.
    void move(Point<float> p) {
        // No button is held, so this is a plain hover and not a drag.
        t.platform().input(view, MouseMoveEvent{p, std::nullopt, {}});
        frame();
    }
    // How far the folder card of row `row` sits above its place at rest.
    float lift_of(std::size_t row) {
        const float icon_top = found(ElementId("card-icon", row)).bounds.origin.y;
        // y grows downwards, so the place at rest minus the actual place is positive when the card
        // is up. The 64 must be the grid size set in `SetUp`, or the place at rest is wrong.
        return icon_top + ui::file_list::folder_card_top(64) - found(ElementId("folder-card", row)).bounds.origin.y;
    }
    Point<float> centre_of(std::size_t row) {
        const Bounds<float> b = found(ElementId("card-icon", row)).bounds;
        return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    }
};

TEST_F(Cards, AGlassFolderCardLiftsUnderThePointerAndSettlesWhenLeft) {
    show({item("docs", EntryKind::directory), item("notes.txt")});
    open_view();
    ASSERT_TRUE(find(ElementId("folder-card", 0)));
    EXPECT_FALSE(find(ElementId("folder-card", 1))) << "files never lift";
    EXPECT_FLOAT_EQ(lift_of(0), 0);

    move(centre_of(0));
    ASSERT_TRUE(w().browse->row_data.hover_change);
    // The card is known by its path within the listing, here the plain name.
    EXPECT_EQ(w().browse->row_data.hover_change->path, "docs");
    t.advance(75ms);
    frame();
    const float halfway = lift_of(0);
    // After 75 ms the card is past half of its 4 px but not yet there, so the slide is caught in
    // motion.
    EXPECT_GT(halfway, 2);
    EXPECT_LT(halfway, 4);
    t.advance(100ms);
    frame();
    EXPECT_FLOAT_EQ(lift_of(0), 4) << "resting 4 px up while the pointer stays";

    // The lower right corner of the 1000 × 400 view, away from both cards, which sit at its left.
    move({990, 390});
    // Leaving keeps the record and turns its flag, since the way down is worked out from it.
    EXPECT_FALSE(w().browse->row_data.hover_change->entered);
    t.advance(40ms);
    frame();
    // 40 ms after leaving the card must be between the two rests: a jump straight down would read
    // 0.
    EXPECT_GT(lift_of(0), 0);
    EXPECT_LT(lift_of(0), 4);
    t.advance(150ms);
    frame();
    EXPECT_FLOAT_EQ(lift_of(0), 0);

    // The file card under the pointer: nothing lifts.
    move(centre_of(1));
    t.advance(200ms);
    frame();
    EXPECT_FLOAT_EQ(lift_of(0), 0);
}

TEST_F(Cards, FlatCardsNeverLift) {
    show({item("docs", EntryKind::directory)});
    change([](QuillonWindow& win) { win.settings.icon_style = settings::IconStyle::flat; });
    open_view();
    move(centre_of(0));
    t.advance(200ms);
    frame();
    EXPECT_FALSE(find(ElementId("folder-card", 0)));
    // Asked of the hover record directly, as no folder card is drawn to measure. The record is
    // kept in the flat style too.
    const ui::components::PanelLift rest = ui::file_list::card_lift(w().browse->row_data.hover_change, "docs", t.now());
    EXPECT_EQ(rest.kind, ui::components::kPanelResting);
    EXPECT_EQ(rest.from, 1) << "the lift itself rests up; the flat style draws none";
}

TEST(CardLift, HoverChangesRecordOnceAndTheLiftFollowsThem) {
    browse::RowData rows;
    // The times are passed in, so this test needs no window and no clock.
    const TimePoint start{};
    ui::file_list::note_hover_change(rows, "a", true, start);
    EXPECT_EQ(rows.hover_change->serial, 0u);
    ui::file_list::note_hover_change(rows, "a", true, start + 10ms);
    // Pointer moves within one card repeat the same call. If they renewed `at` or the serial, the
    // slide would start over at each move.
    EXPECT_EQ(rows.hover_change->serial, 0u) << "a repeat records nothing";
    EXPECT_EQ(rows.hover_change->at, start);
    ui::file_list::note_hover_change(rows, "a", false, start + 20ms);
    EXPECT_EQ(rows.hover_change->serial, 1u);

    using ui::components::PanelLift;
    const auto lift = [&](std::string_view path, TimePoint now) {
        return ui::file_list::card_lift(rows.hover_change, path, now);
    };
    // The card was left at 20 ms, so 80 ms of the way down have passed and it still slides from 1,
    // up, to 0, down.
    const PanelLift leaving = lift("a", start + 100ms);
    EXPECT_EQ(leaving.kind, ui::components::kPanelSliding);
    EXPECT_EQ(leaving.from, 1);
    EXPECT_EQ(leaving.to, 0);
    // The key is the serial of the change, so a new change gives a slide of its own.
    EXPECT_EQ(leaving.key, 1u);
    // 150 ms after leaving, the slide is over and `from` holds the place of rest.
    EXPECT_EQ(lift("a", start + 170ms).kind, ui::components::kPanelResting);
    EXPECT_EQ(lift("a", start + 170ms).from, 0);
    // The record is about "a", so another path rests down even while "a" slides.
    EXPECT_EQ(lift("b", start + 100ms).kind, ui::components::kPanelResting);
    EXPECT_EQ(lift("b", start + 100ms).from, 0);
}

TEST_F(Cards, CardsShowWhatTheirRowsAskedTheThumbnailCacheFor) {
    // Two real files in the folder, for the count that its card shows.
    for (const char* inside : {"a", "b"}) write_file(work() / "docs" / inside, "");
    const std::vector<std::uint8_t> grey(30 * 20 * 4, 90);
    // A true bitmap on disk, because the picture is read and decoded and not taken from the listed
    // entry.
    write_file(work() / "photo.bmp", tools::codecs::bmp_encode(grey.data(), 30, 20));
    show({item("docs", EntryKind::directory), item("photo.bmp")});
    open_view();
    // Both cards have asked and both answers are in; the work runs in the background, hence the
    // wait.
    ASSERT_TRUE(t.run_until(
        [&] { return w().browse->thumbnail_cache.order.size() == 2 && w().browse->thumbnail_cache.pending.empty(); },
        std::chrono::seconds(30)));
    // The answers came after the last drawn frame asked for, so the count and picture need another
    // one.
    frame();
    EXPECT_TRUE(text->family_of.contains("2 items"));
    const browse::thumbnails::ThumbnailEntry* photo =
        browse::thumbnails::cached_thumbnail(w().browse->thumbnail_cache, work() / "photo.bmp");
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->picture);
    // The size is that of the picture itself, not of its place on the card.
    EXPECT_EQ(photo->pixel_size, (browse::thumbnails::PixelSize{30, 20}));
}

TEST_F(Cards, TurningTheListIntoTheGridAsksForThumbnailsOfTheRowsAlreadyLaidOut) {
    const std::vector<std::uint8_t> grey(30 * 20 * 4, 90);
    write_file(work() / "photo.bmp", tools::codecs::bmp_encode(grey.data(), 30, 20));
    // Set before the view opens, so the first frames lay the rows out as a list.
    change([](QuillonWindow& win) { win.view_mode = settings::ViewMode::details; });
    show({item("notes.txt"), item("photo.bmp")});
    open_view();
    // A reference to the live cache, so the checks below see it change.
    const browse::thumbnails::ThumbnailCache& cache = w().browse->thumbnail_cache;
    ASSERT_TRUE(cache.pending.empty() && cache.order.empty()) << "the list asks for no thumbnails";

    change([](QuillonWindow& win) { window::panes::set_view_mode(win, settings::ViewMode::grid); });
    // Changing the mode moves no rows, so the request can't come from a new range of rows. It may
    // still be pending or already answered, and either counts.
    ASSERT_FALSE(cache.pending.empty() && cache.order.empty()) << "the same rows in the grid ask for them";
    ASSERT_TRUE(t.run_until([&] { return cache.pending.empty(); }, std::chrono::seconds(30)));
    const browse::thumbnails::ThumbnailEntry* photo = browse::thumbnails::cached_thumbnail(cache, work() / "photo.bmp");
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->picture);
}

TEST_F(Cards, ALongNameShowsTwoCentredLinesEndingInAnEllipsisArabicNamesTheirOwnFont) {
    const std::string name = "a rather long name for a card that cannot fit on two lines of it.txt";
    show({item(name), item("a.txt"), item("ملف.txt")});
    open_view();
    // A text that was never shaped would read as an empty family here and fail.
    EXPECT_EQ(text->family_of["ملف.txt"], "Vazirmatn");
    EXPECT_EQ(text->family_of["a.txt"], "Inter");
    const Bounds<float> label = found(ElementId("card-name", 0)).bounds;
    EXPECT_EQ(label.size.width, 64 + 48);
    EXPECT_EQ(label.size.height, 2 * 18);
    bool cut = false;
    // The ellipsis is 3 bytes in UTF-8 and is taken off first. What remains must occur in the name
    // but not at its start, which rules out a cut first line.
    for (const auto& [line, family] : text->family_of)
        if (line.size() > 3 && line.ends_with("…") && name.find(line.substr(0, line.size() - 3)) != 0 &&
            name.find(line.substr(0, line.size() - 3)) != std::string::npos)
            cut = true;  // the second line, cut
    EXPECT_TRUE(cut);
    EXPECT_EQ(found(ElementId("card-name", 1)).bounds.size.height, 18);
    // Centred: the short name's glyphs start right of the label's left edge and end as far
    // from its right edge.
    const Bounds<float> short_label = found(ElementId("card-name", 1)).bounds;
    // The extremes start crossed over, so if no glyph lies in the label the check below fails.
    float left = short_label.right(), right = short_label.left();
    for (const auto& s : host().frame().scene().monochrome_sprites())
        if (short_label.contains({s.bounds.origin.x + 0.5f, s.bounds.origin.y + 0.5f})) {
            left = std::min(left, s.bounds.origin.x);
            right = std::max(right, s.bounds.right());
        }
    ASSERT_LT(left, right);
    // The free space left and right may differ by 8 px, as glyph bounds are tighter than the
    // text's advance.
    EXPECT_NEAR(left - short_label.left(), short_label.right() - right, 8);
}

TEST_F(Cards, ARenameErrorShowsUnderTheFieldInTheDangerColour) {
    show({item("a.txt"), item("b.txt")});
    // Not through `change`, since creating the input needs the context. The view is opened
    // afterwards and draws the field in its first frame.
    t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
        auto input = cx.app().create<ui::components::TextInput>(
            [](Ctx<ui::components::TextInput>&) { return ui::components::TextInput(); });
        // The field is tied to "b.txt", row 1, and carries its error from the start; no rename is
        // tried.
        win.tab.rename_field =
            scan::RenameField{input, work() / "b.txt", "b.txt", "A file named “a.txt” is already here."};
    });
    open_view();
    t.advance(200ms);
    frame();
    const Bounds<float> field = found("rename-field").bounds;
    EXPECT_EQ(field.size.height, 24);
    const Hsla ring = found("rename-field").quads.front().border_color;
    // False asks for the light theme's colour, as the list itself passes whether the theme is
    // dark.
    const Hsla danger = to_hsla(ui::file_list::danger_colour(false));
    EXPECT_NEAR(ring.h, danger.h, 1e-3);
    EXPECT_NEAR(ring.l, danger.l, 1e-3);
    EXPECT_NEAR(ring.a, 1, 1e-3);
    const Bounds<float> error = found("rename-error").bounds;
    EXPECT_GE(error.origin.y, field.bottom());
    // The message must stay within the 120 px of the card.
    EXPECT_LE(error.size.width, 120);
    // The full message ends in a full stop, so a shaped text ending in an ellipsis proves that it
    // was cut.
    EXPECT_TRUE(std::ranges::any_of(text->family_of, [](const auto& e) {
        return e.first.starts_with("A file") && e.first.ends_with("…");
    })) << "one line, cut";
    EXPECT_FALSE(find(ElementId("card-name", 1))) << "the field takes the name's place";
}

}  // namespace
}  // namespace quillon::app::testing
