// The details view's heading row in a real main window on the test platform: sorting by a
// heading, the widths of the fixed columns under a drag of their edges and their reset,
// read back from settings.toml in the temp configuration folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_store.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour_record.h"
#include "app/settings/view_options.h"
#include "app/ui/file_list/file_list.h"
#include "app/ui/file_list/headings.h"
#include "app/window/chrome_record.h"
#include "app/window/state.h"
#include "listing_settled.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using window::QuillonWindow;
using WindowCx = Ctx<QuillonWindow>;
using Widths = std::map<std::string, std::uint16_t>;

// The main window's file list alone, in a window of `width` px.
struct ListView {
    Handle<QuillonWindow> main;
    Element render(Window& window, Ctx<ListView>&) {
        // Drawn from the main window's own state, so a width changed there shows here at the next
        // frame.
        return window.app().update(main, [&](QuillonWindow& w, WindowCx& cx) {
            Box container;
            // 300 px is less than the 504 px the columns need, which is what makes the content's
            // minimum width show.
            container.w(px(300)).h(px(400)).flex_col();
            return ui::file_list::render_file_list(w, settings::theme_palette(w.theme), std::move(container), window,
                                                   cx);
        });
    }
};

Point<float> middle(Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// One main window over a folder of two files. The event helpers end with a drawn frame, so bounds
// read after them are those of the new layout.
class Columns : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        // Written before the window opens, as the backdrop of a running tour covers the headings
        // that the tests click.
        write_file(state_file(), "tour = \"done\"\n");
        for (const char* name : {"b.txt", "a.md"}) write_file(work() / name, name);
        main_window = open(work());
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        // The folder is listed in the background, so the tests wait for it, 30 s at most, before
        // the first frame is asked for.
        ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)));
        frame();
    }

    // A write through this reference notifies nobody: a test that changes the state and then looks
    // at the layout goes through `change`.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    Window& host() { return *t.app().window(main_window.id()); }
    template <typename F>
    void change(F&& fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win);
            win.take_redraw();
            cx.notify();
        });
        frame();
    }
    void frame() {
        // Work already queued runs first, so that the frame requested next can draw its results;
        // the second run carries that frame out.
        t.run_until_parked();
        host().request_frame();
        t.run_until_parked();
    }
    void send(const InputEvent& event) {
        t.platform().input(main_window.id(), event);
        frame();
    }
    Bounds<float> bounds(const ElementId& id) {
        const FoundElement* f = host().frame().find(id);
        // Thrown, since gtest's fatal assertions cannot be used in a function that returns a
        // value.
        if (!f) throw std::runtime_error("no element " + id.name);
        return f->bounds;
    }
    std::string name_of(const ElementId& id) {
        const FoundElement* f = host().frame().find(id);
        // An element that is absent and one without a name both read as an empty string.
        return f ? f->accessible_name : std::string();
    }
    // One press and release whose click count is `count`.
    void click(const ElementId& id, int count = 1) {
        const Point<float> p = middle(bounds(id));
        // The count is merely stated in the events: a count of 2 comes without the single click
        // that goes before it in real use.
        send(MouseDownEvent{MouseButton::Left, p, {}, count});
        send(MouseUpEvent{MouseButton::Left, p, {}, count});
    }
    // Read back from the file, so a width held in memory but not yet written does not show.
    Widths saved_widths() { return settings::read_settings_document(settings_file()).settings.column_widths; }

    // Presses the edge of `column`, drags it past the threshold and over each x of `xs`.
    void drag_edge(std::uint64_t column, std::initializer_list<float> xs) {
        // Taken before the press, as the edge moves with the pointer during the drag. The button
        // is still down at the end: the test finishes the drag with `release` or with an event of
        // its own.
        const Point<float> start = middle(bounds(ElementId("column-edge", column)));
        send(MouseDownEvent{MouseButton::Left, start, {}, 1});
        send(MouseMoveEvent{{start.x - 10, start.y}, MouseButton::Left, {}});
        for (float x : xs) send(MouseMoveEvent{{x, start.y}, MouseButton::Left, {}});
    }
    void release(float x) {
        // The height is that of the first edge whichever column is dragged, as the edges share the
        // heading row.
        const float y = middle(bounds(ElementId("column-edge", 0))).y;
        send(MouseUpEvent{MouseButton::Left, {x, y}, {}, 1});
    }

    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
};

// ---- Widths.

TEST_F(Columns, WithNothingStoredTheColumnsTakeTheirDefaultsAndTheContentItsMinimum) {
    ASSERT_EQ(w().view_mode, settings::ViewMode::details);
    // Columns count from 0 as kind, date, size. The headings count Name first, so column 2 and
    // heading 3 are both the size.
    EXPECT_EQ(bounds(ElementId("column", 0)).size.width, 100);
    EXPECT_EQ(bounds(ElementId("column", 1)).size.width, 148);
    EXPECT_EQ(bounds(ElementId("column", 2)).size.width, 90);
    const Bounds<float> edge = bounds(ElementId("column-edge", 1));
    const Bounds<float> cell = bounds(ElementId("column", 1));
    // The edge starts 8 px left of its cell and is 6 px wide, which leaves 2 px between the two.
    EXPECT_EQ(edge.origin.x, cell.origin.x - 8);
    EXPECT_EQ(edge.size.width, 6);

    // In a pane narrower than the content, the content keeps its minimum width: the
    // stored width where it is kept, else the column's minimum.
    auto opened = t.app().open_window<ListView>({.title = "narrow", .size = {300, 400}}, [this](Window&, App& app) {
        return app.create<ListView>([this](Ctx<ListView>&) { return ListView{main}; });
    });
    Window& narrow = *t.app().window(opened->id());
    const auto row_width = [&] {
        narrow.request_frame();
        t.run_until_parked();
        return narrow.frame().find("heading-row")->bounds.size.width;
    };
    // The minimums of the three columns, 80 + 132 + 64 = 276, and 228 px for the rest of the row.
    EXPECT_EQ(row_width(), 504);
    change([](QuillonWindow& win) { win.settings.column_widths = {{"size", 50}}; });
    EXPECT_EQ(row_width(), 504) << "a width below the minimum counts the minimum";
    change([](QuillonWindow& win) { win.settings.column_widths = {{"size", 200}}; });
    // The size column counts 200 in place of its minimum of 64: 504 − 64 + 200 = 640.
    EXPECT_EQ(row_width(), 640);
}

TEST_F(Columns, AStoredWidthBelowTheMinimumDrawsTheDefault) {
    change([](QuillonWindow& win) { win.settings.column_widths = {{"size", 50}, {"date", 200}}; });
    // 50 is below the minimum of 64, and the cell falls back to 90 and is not raised to 64. The
    // minimum content width tested above treats the same 50 as 64.
    EXPECT_EQ(bounds(ElementId("column", 2)).size.width, 90);
    EXPECT_EQ(bounds(ElementId("column", 1)).size.width, 200);
}

TEST_F(Columns, DraggingAnEdgeStoresTheWidthAndWritesTheSettingsOnceAtTheRelease) {
    // Wide enough that the size column's edge stays in view beside the sidebar once the
    // kind column is at its widest.
    t.platform().resize(main_window.id(), {1500, 720}, 1);
    frame();
    const Bounds<float> kind = bounds(ElementId("column", 0));
    ASSERT_EQ(kind.size.width, 100);
    const float left = kind.origin.x;
    const float right = left + kind.size.width;

    drag_edge(0, {left - 30});
    // The column's right edge stays where it is, so the width is that edge minus the pointer's x:
    // at left − 30 that gives 100 + 30 = 130.
    EXPECT_EQ(w().settings.column_widths, (Widths{{"kind", 130}}));
    EXPECT_EQ(bounds(ElementId("column", 0)).size.width, 130);
    send(MouseMoveEvent{{right + 200, 10}, MouseButton::Left, {}});
    // The pointer is 200 px right of the column's right edge, which asks for −200 and is raised to
    // 80.
    EXPECT_EQ(w().settings.column_widths.at("kind"), 80) << "far right: the minimum";
    ASSERT_GT(right, 620) << "the window leaves room left of the column for the widest width";
    send(MouseMoveEvent{{20, 10}, MouseButton::Left, {}});
    // The widest a column gets. With the right edge beyond 620, x = 20 asks for more than 600 and
    // is held there.
    const std::uint16_t far_left = 600;
    EXPECT_EQ(w().settings.column_widths.at("kind"), far_left);
    EXPECT_FALSE(std::filesystem::exists(settings_file())) << "nothing is written while the pointer moves";

    release(20);
    EXPECT_EQ(saved_widths(), (Widths{{"kind", far_left}})) << "the release writes the width reached";
    EXPECT_FALSE(w().chrome->settings_save_pending);

    // Every edge moves its own column only; the first move past the press widens it by the
    // edge's distance from the column already.
    drag_edge(2, {bounds(ElementId("column", 2)).origin.x - 50});
    // Here x = 20 would ask for the widest width, yet 90 + 50 = 140 is what gets saved: the
    // release stores what the last move reached and does not measure again.
    release(20);
    EXPECT_EQ(saved_widths(), (Widths{{"kind", far_left}, {"size", 140}}));
}

TEST_F(Columns, FarRightEachEdgeStoresItsColumnsMinimum) {
    for (std::uint64_t c = 0; c < 3; ++c) {
        const Bounds<float> cell = bounds(ElementId("column", c));
        // Right of the column's left edge by more than its minimum; the release stays in
        // the window, whose root writes the settings.
        const float x = cell.origin.x + cell.size.width - 1;
        // One pixel left of the column's right edge asks for a width of 1, below all three
        // minimums.
        drag_edge(c, {x});
        release(x);
    }
    // Three drags and three saves end in one map, so a save keeps the widths stored before it.
    EXPECT_EQ(saved_widths(), (Widths{{"kind", 80}, {"date", 132}, {"size", 64}}));
}

TEST_F(Columns, AnEdgeDraggedPastTheWindowsEdgeIsSavedAtTheReleaseThere) {
    const Bounds<float> size = bounds(ElementId("column", 2));
    const float y = middle(bounds(ElementId("column-edge", 2))).y;
    drag_edge(2, {size.origin.x - 40});
    // On past the window's right edge, where the release reaches no element.
    send(MouseMoveEvent{{1400, y}, MouseButton::Left, {}});
    send(MouseUpEvent{MouseButton::Left, {1400, y}, {}, 1});
    // The drag first reached 90 + 40 = 130; the move to 1400 then took the width down to the
    // minimum, and that is the one saved.
    EXPECT_EQ(saved_widths(), (Widths{{"size", 64}}));
    EXPECT_FALSE(w().chrome->settings_save_pending);
    // Below the window too.
    drag_edge(2, {size.origin.x - 40});
    // The bounds from the start of the test still serve: the column is now 64 px wide, but its
    // right edge has not moved, so this x gives 90 + 40 = 130 again.
    send(MouseUpEvent{MouseButton::Left, {size.origin.x - 40, 2000}, {}, 1});
    EXPECT_EQ(saved_widths(), (Widths{{"size", 130}}));
}

TEST_F(Columns, ADoubleClickOnAnEdgeResetsItsColumnAndSavesEvenWithNothingToRemove) {
    change([](QuillonWindow& win) {
        settings::save_settings(win, [](settings::Settings& s) { s.column_widths = {{"date", 300}, {"kind", 120}}; });
    });
    // The save above wrote the file; with it gone, its existence tells whether a later click has
    // saved.
    std::filesystem::remove(settings_file());
    click(ElementId("column-edge", 1));
    // Sent straight after a count of 1, this shows that the reset asks for a count of exactly 2,
    // not of 2 or more.
    click(ElementId("column-edge", 1), 3);
    EXPECT_EQ(w().settings.column_widths, (Widths{{"date", 300}, {"kind", 120}})) << "single and triple clicks";
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_EQ(w().view_options.sort_key, SortKey::name) << "the edge's clicks sort nothing";

    click(ElementId("column-edge", 1), 2);
    // The reset removes the entry and does not store 148, so the column follows the default from
    // then on.
    EXPECT_EQ(w().settings.column_widths, (Widths{{"kind", 120}}));
    EXPECT_EQ(saved_widths(), (Widths{{"kind", 120}}));
    EXPECT_EQ(bounds(ElementId("column", 1)).size.width, 148);

    std::filesystem::remove(settings_file());
    click(ElementId("column-edge", 1), 2);
    EXPECT_TRUE(std::filesystem::exists(settings_file())) << "saved with nothing to remove";

    // A click from the keyboard never resets.
    change([](QuillonWindow& win) {
        win.settings.column_widths = {{"size", 100}};
        // The last two values are the click count and the mark of a keyboard click. The handler is
        // called directly, since the pointer events of `click` can't carry that mark.
        ui::file_list::reset_column_width(win, 2, ClickEvent{MouseButton::Left, {}, {}, 2, true});
    });
    EXPECT_EQ(w().settings.column_widths, (Widths{{"size", 100}}));
}

// ---- Sorting.

TEST_F(Columns, HeadingClicksSortByTheirColumnAndTheSameOneFlipsTheDirection) {
    struct Step {
        std::size_t heading;
        SortKey key;
        bool descending;
        std::string echo;
    };
    const std::string every = ". Applies to every folder.";
    // The steps build on each other and start from a sort by name. A new column begins in its own
    // direction, size and date descending, name and kind ascending; a repeat of the same heading
    // flips it, as in the second and fourth steps.
    for (const Step& step : {Step{3, SortKey::size, true, "Sorted by Size, largest first"},
                             Step{3, SortKey::size, false, "Sorted by Size, smallest first"},
                             Step{0, SortKey::name, false, "Sorted by Name, A to Z"},
                             Step{0, SortKey::name, true, "Sorted by Name, Z to A"},
                             Step{1, SortKey::kind, false, "Sorted by Kind, A to Z"},
                             Step{2, SortKey::modified, true, "Sorted by Date modified, newest first"}}) {
        SCOPED_TRACE(step.echo);
        click(ElementId("heading", step.heading));
        EXPECT_EQ(w().view_options.sort_key, step.key);
        EXPECT_EQ(w().view_options.descending, step.descending);
        EXPECT_EQ(w().status_message, step.echo + every);
        // The options read from the file must equal the live ones after every step, so each click
        // has already saved.
        EXPECT_EQ(settings::view_options_of(settings::read_settings_document(settings_file()).settings),
                  w().view_options);
    }
    // Six sorts later the folder order and the grouping are as they were: a heading touches the
    // key and the direction alone.
    EXPECT_TRUE(w().view_options.folders_first);
    EXPECT_EQ(w().view_options.group_mode, GroupMode::category);

    // The right button opens menus: its click on a heading sorts nothing.
    const Point<float> size = middle(bounds(ElementId("heading", 3)));
    // The last step left the sort on the modified date, so a sort by size would be noticed.
    send(MouseDownEvent{MouseButton::Right, size, {}, 1});
    send(MouseUpEvent{MouseButton::Right, size, {}, 1});
    EXPECT_EQ(w().view_options.sort_key, SortKey::modified);
}

TEST_F(Columns, SortingByDateCreatedRelabelsTheDateHeadingAndMovesTheArrow) {
    // The arrow sits in the heading of the sort key.
    const auto arrow_in = [&](std::size_t heading) {
        const Bounds<float> arrow = bounds("sort-arrow");
        const Bounds<float> box = bounds(ElementId("heading", heading));
        // Half open, so an arrow on the border of two headings counts for one of them.
        return arrow.origin.x >= box.origin.x && arrow.origin.x < box.origin.x + box.size.width;
    };
    EXPECT_EQ(name_of(ElementId("heading", 2)), "Modified");
    EXPECT_TRUE(arrow_in(0));
    // Called directly, as no heading offers the created date while the date heading reads
    // Modified.
    change([](QuillonWindow& win) { ui::file_list::sort_by_column(win, SortKey::created); });
    EXPECT_EQ(name_of(ElementId("heading", 2)), "Created");
    EXPECT_TRUE(arrow_in(2));
    EXPECT_TRUE(w().view_options.descending);
    click(ElementId("heading", 2));
    EXPECT_EQ(w().view_options.sort_key, SortKey::created) << "the relabelled heading sorts by creation";
    EXPECT_FALSE(w().view_options.descending);
    // Leaving the created date gives the date heading its other label back, although the sort is
    // by name now.
    click(ElementId("heading", 0));
    EXPECT_EQ(name_of(ElementId("heading", 2)), "Modified");
}

TEST_F(Columns, TheTourHearsOfANewColumnOnly) {
    ASSERT_TRUE(w().tour->guide);
    change([](QuillonWindow& win) {
        // Steps the tour on to the stop that waits for a sort. The loop ends only because the tour
        // has such a stop.
        win.tour->guide->start(false);
        while (win.tour->guide->state()->current().awaited != settings::tour::TourAction::sort) win.tour->guide->next();
    });
    // The tour card's backdrop covers the headings (the stop points at the toolbar), so
    // the heading's action is run directly.
    const SortKey current = w().view_options.sort_key;
    // Run twice, so both flips of the direction are seen to leave the step undone and the second
    // one restores the direction.
    change([&](QuillonWindow& win) { ui::file_list::sort_by_column(win, current); });
    change([&](QuillonWindow& win) { ui::file_list::sort_by_column(win, current); });
    EXPECT_FALSE(w().tour->guide->state()->step_done);
    change([&](QuillonWindow& win) {
        // Picks a key that differs from the current one whatever that is, since a change of column
        // is what completes the step.
        ui::file_list::sort_by_column(win, current == SortKey::name ? SortKey::size : SortKey::name);
    });
    EXPECT_TRUE(w().tour->guide->state()->step_done);
}

}  // namespace
}  // namespace quillon::app::testing
