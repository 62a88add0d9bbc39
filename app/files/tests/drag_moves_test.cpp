// The drag-move listeners on a main window: a board of test elements registers them as the
// sidebar and the file list do, and drags injected through the test platform move over it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "app/files/drag_moves.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/scan/drags.h"
#include "app/tests/window_fixture.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/files_host.h"
#include "uikit/frame/frame.h"

namespace quillon::app::files::testing {
namespace {

using app::testing::WindowFixture;
using scan::ColumnDrag;
using scan::PinDrag;
using scan::PinDropMark;
using scan::SidebarDrag;
using scan::TabDrag;

using uikit::Box;
using uikit::px;
using P = uikit::Point<float>;

// An absolutely placed box.
Box at(const char* id, float x, float y, float w, float h) {
    Box box;
    box.id(id).absolute().left(px(x)).top(px(y)).w(px(w)).h(px(h));
    return box;
}

// A strip across the board that starts a drag of `payload`: pressed at any x, so a test
// can start the drag where the listeners already agree with the window.
template <typename T>
Box source(const char* id, float y, T payload) {
    Box box = at(id, 0, y, 1000, 20);
    box.on_drag<T>([payload](const uikit::DragStartEvent&, uikit::EventCx&) { return payload; });
    return box;
}

// Two pinned rows, a sidebar and three column headings listening for their drags, and
// the sources that start them. The listeners act on the main window `main`.
struct Board {
    FilesLink main;

    uikit::Element render(uikit::Window&, uikit::Ctx<Board>&) {
        Box root;
        root.size_full();
        // Pinned rows 0 and 1: x 0..200, y 100..130 and 130..160.
        for (std::uint64_t i = 0; i < 2; ++i) {
            Box row = at(i == 0 ? "pin-0" : "pin-1", 0, 100 + 30 * static_cast<float>(i), 200, 30);
            row.on_drag_move<PinDrag>(pin_drag_listener(main, i));
            root.child(std::move(row));
        }
        // The sidebar starts at x 400.
        Box sidebar = at("sidebar", 400, 0, 300, 200);
        sidebar.on_drag_move<SidebarDrag>(sidebar_resize_listener(main));
        root.child(std::move(sidebar));
        // Kind 500..600, date 600..748, size 748..838.
        const struct {
            const char* id;
            float x, w;
        } headings[] = {{"kind", 500, 100}, {"date", 600, 148}, {"size", 748, 90}};
        for (std::uint64_t i = 0; i < 3; ++i) {
            Box heading = at(headings[i].id, headings[i].x, 300, headings[i].w, 24);
            heading.on_drag_move<ColumnDrag>(column_resize_listener(main, i));
            root.child(std::move(heading));
        }
        root.child(source("pin-source", 400, PinDrag{"Docs", 3, settings::Theme::light}));
        root.child(source("tab-source", 425, TabDrag{"Docs", 9, settings::Theme::light}));
        root.child(source("sidebar-edge", 450, SidebarDrag{}));
        root.child(source("kind-edge", 475, ColumnDrag{0}));
        root.child(source("date-edge", 500, ColumnDrag{1}));
        root.child(source("size-edge", 525, ColumnDrag{2}));
        return root;
    }
};

class DragMoves : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<window::QuillonWindow>(t.app());
        const FilesLink link = app::window::hosts::files_host(entity()).ref().link();
        auto opened = t.app().open_window<Board>(
            {.title = "board", .size = {1000, 600}}, [link](uikit::Window&, uikit::App& app) {
                return app.create<Board>([link](uikit::Ctx<Board>&) { return Board{link}; });
            });
        ASSERT_TRUE(opened.has_value());
        board = opened->id();
        t.run_until_parked();
    }

    void send(const uikit::InputEvent& event) {
        t.platform().input(board, event);
        t.run_until_parked();
    }
    // Presses the source strip at `y` and moves past the threshold along it to `x`.
    void grab(float y, float x) {
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, {x + 5, y + 10}, {}, 1});
        send(uikit::MouseMoveEvent{{x, y + 10}, uikit::MouseButton::Left, {}});
        ASSERT_TRUE(t.app().window(board)->active_drag().has_value());
    }
    // Moves the pointer; answers whether the main window was drawn again.
    bool move(P p) {
        settle();
        const std::uint64_t before = main_frames();
        send(uikit::MouseMoveEvent{p, uikit::MouseButton::Left, {}});
        return main_frames() != before;
    }
    void release(P p) { send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1}); }

    // Background work of the opened folder (its listing, its icons) may still draw the
    // main window; wait until it has been quiet for a while, so a frame counted after a
    // move is the move's own.
    void settle() {
        for (int quiet = 0, round = 0; quiet < 3 && round < 100; ++round) {
            const std::uint64_t before = main_frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            t.run_until_parked();
            quiet = main_frames() == before ? quiet + 1 : 0;
        }
    }
    std::uint64_t main_frames() { return t.app().window(handle.id())->frame_number(); }
    window::QuillonWindow& entity() { return const_cast<window::QuillonWindow&>(window(handle)); }
    const std::optional<PinDropMark>& mark() { return entity().files->drag.pin_drop_mark; }

    static constexpr float kPinSource = 400;
    static constexpr float kTabSource = 425;
    static constexpr float kSidebarEdge = 450;
    static float column_edge(int column) { return 475 + 25 * float(column); }

    window::MainWindowHandle handle;
    std::optional<uikit::Handle<window::QuillonWindow>> main;
    uikit::WindowId board;
};

TEST_F(DragMoves, APinOverThePinnedRowsMarksWhereItWouldLandAndRedrawsOnlyOnChange) {
    grab(kPinSource, 300);
    EXPECT_EQ(mark(), std::nullopt) << "nothing until the pointer is over a pinned row";

    const struct {
        P pointer;
        std::optional<PinDropMark> mark;
        bool redrawn;
    } steps[] = {
        {{100, 115}, PinDropMark{3, 0}, true},   // on row 0's middle line: before it
        {{100, 110}, PinDropMark{3, 0}, false},  // the same mark again
        {{100, 116}, PinDropMark{3, 1}, true},   // a pixel lower: after it
        {{0, 100}, PinDropMark{3, 0}, true},     // the top-left corner is inside
        {{200, 115}, PinDropMark{3, 0}, false},  // the right edge is outside
        {{50, 130}, PinDropMark{3, 1}, true},    // row 1's top edge: before row 1
        {{50, 159}, PinDropMark{3, 2}, true},   {{50, 160}, PinDropMark{3, 2}, false},  // the bottom edge is outside
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.pointer.x << "," << step.pointer.y);
        EXPECT_EQ(move(step.pointer), step.redrawn);
        EXPECT_EQ(mark(), step.mark);
    }
    release({50, 160});
    EXPECT_EQ(mark(), (PinDropMark{3, 2})) << "kept for the sidebar's drop, which nothing here takes";
}

TEST_F(DragMoves, TheWindowLooksUpTheItemsDragTextsOnceForEveryDrag) {
    const auto& labels = window(handle).labels.drag;
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->items, "{count} items");
    EXPECT_EQ(labels->copy, "Copy");
    EXPECT_EQ(labels->move, "Move");
}

TEST_F(DragMoves, OnlyAPinDragMarksThePinnedRows) {
    grab(kTabSource, 300);
    EXPECT_FALSE(move({100, 115}));
    EXPECT_EQ(mark(), std::nullopt);
    release({100, 115});
}

TEST_F(DragMoves, TheSidebarTakesThePointersDistanceFromItsLeftEdgeWithin160And360) {
    entity().settings.sidebar_width = 200;
    grab(kSidebarEdge, 600);  // where the sidebar is already 200 px wide

    const struct {
        float x;
        std::uint16_t width;
        bool changed;
    } steps[] = {
        {600, 200, false},                          // the width it has: nothing at all
        {600.4f, 200, false}, {600.5f, 201, true},  // half a pixel rounds away from zero
        {450, 160, true},                           // too narrow
        {300, 160, false},                          // left of the sidebar: still 160
        {780, 360, true},                           // too wide
        {700.25f, 300, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.x);
        const bool was_pending = entity().chrome->settings_save_pending;
        EXPECT_EQ(move({step.x, 100}), step.changed);
        EXPECT_EQ(entity().settings.sidebar_width, step.width);
        EXPECT_EQ(entity().chrome->settings_save_pending, was_pending || step.changed);
    }
    EXPECT_TRUE(entity().chrome->settings_save_pending);
    release({700, 100});
}

TEST_F(DragMoves, AColumnEdgeSetsOnlyItsOwnColumnFromThePointerToTheColumnsRightEdge) {
    grab(column_edge(1), 900);  // the date column, whose right edge is at 748: its minimum
    EXPECT_EQ(entity().settings.column_widths, (std::map<std::string, std::uint16_t>{{"date", 132}}));
    const struct {
        float x;
        std::uint16_t date;
        bool changed;
    } steps[] = {
        {548, 200, true},                           // over the kind column and past its edge
        {548.5f, 200, false}, {547.5f, 201, true},  // 200.5 rounds away from zero
        {700, 132, true},                           // the date column's minimum
        {800, 132, false},                          // over the size column
        {100, 600, true},                           // at most 600
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.x);
        EXPECT_EQ(move({step.x, 310}), step.changed);
        EXPECT_EQ(entity().settings.column_widths, (std::map<std::string, std::uint16_t>{{"date", step.date}}))
            << "the kind and size widths stay as they were";
    }
    EXPECT_TRUE(entity().chrome->settings_save_pending);
    release({100, 310});

    // Each column under its own key, each through its own minimum.
    grab(column_edge(0), 600 - 10);
    release({590, 310});
    grab(column_edge(2), 838 - 300);
    release({538, 310});
    EXPECT_EQ(entity().settings.column_widths,
              (std::map<std::string, std::uint16_t>{{"date", 600}, {"kind", 80}, {"size", 300}}));
}

TEST_F(DragMoves, AnUnchangedColumnWidthChangesNothing) {
    entity().settings.column_widths["size"] = 120;
    grab(column_edge(2), 838 - 120);
    EXPECT_FALSE(move({838 - 120, 310}));
    EXPECT_FALSE(entity().chrome->settings_save_pending);
    EXPECT_TRUE(move({838 - 121, 310}));
    EXPECT_EQ(entity().settings.column_widths.at("size"), 121);
    EXPECT_TRUE(entity().chrome->settings_save_pending);
    release({700, 310});
}

}  // namespace
}  // namespace quillon::app::files::testing