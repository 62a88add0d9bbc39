/*
 * Puts scrolling lists in a test window and checks which rows they build, where the rows land and
 * how the scroll position moves. The harness opens a window whose view calls a build function and
 * runs the app until it is idle, so a first layout exists before any check. Tests then either send
 * input or change the scroll state directly and ask for a redraw, and read the latest frame. Row
 * builders note which indices the list asked for in fields that the test reads back. The splice
 * test works on the list state alone, without a window.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "uikit/app.h"
#include "uikit/element/list.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;

// Hands rendering to a function, so each test can supply its own element tree without defining a
// view type.
struct View {
    std::function<Element(Window&, Ctx<View>&)> build;
    Element render(Window& window, Ctx<View>& cx) { return build(window, cx); }
};

class Harness {
public:
    explicit Harness(std::function<Element(Window&, Ctx<View>&)> build, Size<float> size = {400, 300}) {
        auto opened = t.app().open_window<View>({.title = "test", .size = size}, [&](Window&, App& app) {
            return app.create<View>([&](Ctx<View>&) { return View{build}; });
        });
        handle = *opened;
        window = t.app().window(handle.id());
        // Draws the first frame. Tests look at what was built right after construction, without a
        // redraw of their own.
        t.run_until_parked();
    }
    const Frame& frame() const { return window->frame(); }
    // Needed after a test changes scroll state directly: frame() shows the new layout only once
    // the app has run.
    void redraw() {
        window->request_frame();
        t.run_until_parked();
    }
    // Asks for no frame itself, so when a test sees rows move after an event, the list requested
    // that redraw.
    void send(const InputEvent& event) {
        t.platform().input(handle.id(), event);
        t.run_until_parked();
    }
    void wheel(float dx, float dy) {
        // The pointer at 100, 100 is inside the default 400 × 300 window and over the list that
        // fills it. A negative dy scrolls towards the end.
        send(ScrollWheelEvent{{ScrollDelta::Unit::Lines, {dx, dy}}, {100, 100}, {}, TouchPhase::None});
    }
    // True only for elements in the latest frame, which is how tests tell rows that were built
    // from rows that were skipped.
    bool has(const ElementId& id) const { return frame().find(id) != nullptr; }
    float y_of(const ElementId& id) const {
        const FoundElement* f = frame().find(id);
        // A missing element is recorded as a failure and reported as -1. ASSERT_NE can't be used
        // here, because it needs a function returning void.
        EXPECT_NE(f, nullptr);
        return f ? f->bounds.origin.y : -1;
    }

    // Declared first so that it is destroyed last, after the handle to the window it runs.
    TestApp t;
    WindowHandle<View> handle;
    Window* window = nullptr;
};

// At 20 px each the rows come to 2,000,000 px, which a float still holds exactly.
constexpr std::size_t many = 100'000;

// The index is part of the id, so a test can look up any row in the frame.
Element row(std::size_t i, float height = 20) {
    return Box().id(ElementId("row", i)).w(frac(1)).h(px(height));
}

// A 400×300 window holding one list of 20 px rows and a wheel listener behind it.
struct FixedList {
    // These three have to be declared before h: members are initialised in order, and the
    // constructor of h already renders, which calls the lambdas that use them. The lambdas capture
    // this, so the object must stay where it was made.
    ScrollHandle scroll;
    std::vector<std::pair<std::size_t, std::size_t>> asked;
    int parent_wheels = 0;
    Harness h{[this](Window&, Ctx<View>&) -> Element {
        return Box()
            .size_full()
            .on_scroll_wheel([this](const ScrollWheelEvent&, EventCx&) { ++parent_wheels; })
            .child(FixedRowList("list", many,
                                [this](std::size_t first, std::size_t end) {
                                    // A half-open range: 0 and 15 mean rows 0 to 14.
                                    asked.emplace_back(first, end);
                                    std::vector<Element> rows;
                                    for (std::size_t i = first; i < end; ++i) rows.push_back(row(i));
                                    return rows;
                                })
                       .track_scroll(scroll)
                       .size_full());
    }};
};

TEST(FixedRowList, MeasuresRowZeroAloneThenBuildsOnlyTheVisibleRows) {
    FixedList list;
    using Range = std::pair<std::size_t, std::size_t>;
    // Row 0 is built once to learn the row height; 300 / 20 = 15 rows then fill the window.
    EXPECT_EQ(list.asked, (std::vector<Range>{{0, 1}, {0, 15}}));
    EXPECT_TRUE(list.h.has(ElementId("row", 14)));
    EXPECT_FALSE(list.h.has(ElementId("row", 15)));
    EXPECT_EQ(list.h.frame().find("list")->role, Role::List);
    EXPECT_FLOAT_EQ(list.scroll.max_offset(), many * 20.0f - 300);

    // A partly scrolled view builds the row cut at each edge.
    list.asked.clear();
    list.scroll.set_offset(10);
    list.h.redraw();
    // The window now shows 10 to 310 px, so it needs rows 0 to 15: the first and the last are each
    // cut in half. Row 0 is measured again at this layout.
    EXPECT_EQ(list.asked, (std::vector<Range>{{0, 1}, {0, 16}}));
    EXPECT_FLOAT_EQ(list.h.y_of(ElementId("row", 0)), -10);

    // Past the end is clamped at layout.
    list.scroll.set_offset(1e9f);
    list.h.redraw();
    // The handle takes the clamped value too, so later scrolling starts from the real end.
    EXPECT_FLOAT_EQ(list.scroll.offset(), list.scroll.max_offset());
    EXPECT_TRUE(list.h.has(ElementId("row", many - 1)));
    EXPECT_FALSE(list.h.has(ElementId("row", 0)));
}

TEST(FixedRowList, ScrollToItemAppliesAtTheNextLayout) {
    struct Case {
        float start;
        std::size_t item;
        ScrollStrategy strategy;
        bool force;
        float want;
    };
    // Row 500 spans 10000 to 10020. Top puts its start at the window's top, Center backs off by
    // (300 - 20) / 2 = 140, and Nearest moves just far enough: from above it aligns the bottoms,
    // from below the tops. Forcing Nearest on row 60 changes nothing, as 1200 to 1220 is already
    // within 1000 to 1300.
    const Case cases[] = {
        {0, 500, ScrollStrategy::Top, false, 10000},
        {0, 500, ScrollStrategy::Center, false, 10000 - 140},
        {0, 500, ScrollStrategy::Nearest, false, 10020 - 300},
        {20000, 500, ScrollStrategy::Nearest, false, 10000},
        // Already in view: left alone unless forced.
        {0, 5, ScrollStrategy::Top, false, 0},
        {0, 5, ScrollStrategy::Top, true, 100},
        {0, 5, ScrollStrategy::Center, true, 0},  // clamped at the start
        {1000, 60, ScrollStrategy::Nearest, true, 1000},
        {0, many - 1, ScrollStrategy::Top, false, many * 20.0f - 300},  // clamped at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " strategy " << static_cast<int>(c.strategy));
        FixedList list;
        list.scroll.set_offset(c.start);
        // Lays the list out at the start offset first, so that whether the item is in view is
        // judged from there.
        list.h.redraw();
        list.scroll.scroll_to_item(c.item, c.strategy, c.force);
        EXPECT_FLOAT_EQ(list.scroll.offset(), c.start);  // deferred
        list.h.redraw();
        EXPECT_FLOAT_EQ(list.scroll.offset(), c.want);
        EXPECT_TRUE(list.h.has(ElementId("row", c.item)));
    }
}

TEST(FixedRowList, ANotchScrollsThreeRowsOnlyAlongTheWheelsAxis) {
    FixedList list;
    list.h.wheel(0, -1);  // one notch down: three 20 px rows
    EXPECT_FLOAT_EQ(list.scroll.offset(), 60);
    // A wheel event that moves the list is used up and doesn't reach the parent's listener.
    EXPECT_EQ(list.parent_wheels, 0);
    EXPECT_FLOAT_EQ(list.h.y_of(ElementId("row", 3)), 0);  // redrawn at once

    list.h.wheel(0, -0.5f);  // half a notch of a high-resolution wheel: half as far
    EXPECT_FLOAT_EQ(list.scroll.offset(), 90);
    list.h.send(ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {0, -30}}, {100, 100}, {}, TouchPhase::Moved});
    EXPECT_FLOAT_EQ(list.scroll.offset(), 120) << "touchpad pixels scroll as they come";
    // Three notches up are 180 px, more than the 120 scrolled so far, so the offset stops at 0.
    list.h.wheel(0, 3);
    EXPECT_FLOAT_EQ(list.scroll.offset(), 0);
    // Leaves the list at 60, a place from which a sideways event could wrongly move it.
    list.h.wheel(0, -1);

    list.h.wheel(-4, 0);  // sideways: not the list's, passes on
    EXPECT_FLOAT_EQ(list.scroll.offset(), 60);
    EXPECT_EQ(list.parent_wheels, 1);

    list.h.wheel(0, 10);  // back past the start
    EXPECT_FLOAT_EQ(list.scroll.offset(), 0);
}

// Three rows take 60 of the window's 300 px, so the list has nowhere to scroll and the event goes
// on to the parent.
TEST(FixedRowList, RowsThatAllFitLetTheWheelThrough) {
    int parent_wheels = 0;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        return Box()
            .size_full()
            .on_scroll_wheel([&](const ScrollWheelEvent&, EventCx&) { ++parent_wheels; })
            .child(FixedRowList("list", 3, [](std::size_t first, std::size_t end) {
                       std::vector<Element> rows;
                       for (std::size_t i = first; i < end; ++i) rows.push_back(row(i));
                       return rows;
                   }).size_full());
    });
    h.wheel(0, -3);
    EXPECT_EQ(parent_wheels, 1);
}

// With no rows, not even row 0 is asked for to learn the height, yet the list element itself is
// still in the frame.
TEST(FixedRowList, EmptyListBuildsNothing) {
    int calls = 0;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        return FixedRowList("list", 0,
                            [&](std::size_t, std::size_t) {
                                ++calls;
                                return std::vector<Element>{};
                            })
            .size_full();
    });
    EXPECT_EQ(calls, 0);
    EXPECT_NE(h.frame().find("list"), nullptr);
}

// Items of 40 px (every third) and 20 px, times `scale`.
struct VarItems {
    // Like the fields below it, this has to come before h, whose constructor already builds the
    // list.
    VarListState state{1000};
    // Changing this affects only items built afterwards; heights already measured stay in the
    // state until those items are measured again.
    float scale = 1;
    // Grows with each build and may name an item more than once.
    std::vector<std::size_t> built;
    float height(std::size_t i) const { return (i % 3 == 0 ? 40.0f : 20.0f) * scale; }
    Harness h{[this](Window&, Ctx<View>&) -> Element {
        return VarList("list", state,
                       [this](std::size_t i) {
                           built.push_back(i);
                           return row(i, height(i));
                       })
            .size_full();
    }};
};

TEST(VarList, BuildsTheItemsInViewAtTheirOwnHeights) {
    VarItems list;
    // 40 + 20 + 20 per three items: 300 px show items 0 to 10 (the 11th starts at 300).
    EXPECT_TRUE(list.h.has(ElementId("row", 10)));
    EXPECT_FALSE(list.h.has(ElementId("row", 11)));
    // Items 0 to 2 take 80 px and item 3 takes 40.
    EXPECT_FLOAT_EQ(list.h.y_of(ElementId("row", 4)), 120);

    // Names an item and the pixels of it hidden above the window, so item 7 is drawn at y = -5.
    list.state.scroll_to({7, 5});
    list.h.redraw();
    EXPECT_FALSE(list.h.has(ElementId("row", 6)));
    EXPECT_FLOAT_EQ(list.h.y_of(ElementId("row", 7)), -5);
    // Items 0 to 5 make two groups of 80 and item 6 adds 40. All were measured by the first
    // layout, so this sum contains no estimates.
    EXPECT_FLOAT_EQ(list.state.offset(), 2 * 80 + 40 + 5);

    list.state.scroll_to_item(30, ScrollStrategy::Top);
    list.h.redraw();
    EXPECT_EQ(list.state.logical_top(), (VarListState::LogicalTop{30, 0}));
    EXPECT_FLOAT_EQ(list.h.y_of(ElementId("row", 30)), 0);

    list.h.wheel(0, -1);
    EXPECT_EQ(list.state.logical_top().item, 30u);
    // Item 30 is 40 px tall, so one notch of 20 px stays within it.
    EXPECT_NEAR(list.state.logical_top().offset_in_item, 20, 1e-2);
}

TEST(VarList, OffsetsCountTheMeasuredHeightsAndTheirAverageForTheRest) {
    VarItems list;
    // Items 0 to 10 are measured: 300 px, so each of the other 989 counts 300 / 11 px.
    const float first_guess = 300.0f / 11;
    // The measured sum plus the average for each remaining item equals the count times the
    // average: 1000 * 27.27, about 27,273 px.
    EXPECT_NEAR(list.state.content_height(), 1000 * first_guess, 0.01);
    // 1000 px: the 300 measured, 25 whole estimated items, then 700 - 25 * guess px.
    list.state.set_offset(1000);
    EXPECT_EQ(list.state.logical_top().item, 36u);
    EXPECT_NEAR(list.state.logical_top().offset_in_item, 700 - 25 * first_guess, 0.01);

    // Two more stretches measured far down, then offsets against the plain sums.
    list.h.redraw();
    list.state.set_offset(15000);
    list.h.redraw();
    // Each item counts once towards the average, however often it was built.
    const std::set<std::size_t> measured(list.built.begin(), list.built.end());
    double sum = 0;
    for (std::size_t i : measured) sum += list.height(i);
    const double guess = sum / static_cast<double>(measured.size());
    // Adds up heights one by one, as a plain model to hold the state's own answers against.
    auto top_of = [&](std::size_t item) {
        double y = 0;
        for (std::size_t i = 0; i < item; ++i) y += measured.contains(i) ? list.height(i) : guess;
        return y;
    };
    EXPECT_NEAR(list.state.content_height(), top_of(1000), 0.05);
    // 299.5 and 300 lie on either side of the border between the measured items 0 to 10 and the
    // first estimated one.
    for (const float y : {0.0f, 1.0f, 299.5f, 300.0f, 1000.0f, 14999.0f, 15000.0f, 20000.5f}) {
        SCOPED_TRACE(y);
        list.state.set_offset(y);
        const VarListState::LogicalTop top = list.state.logical_top();
        // The top item has to contain y: it starts at or before y and the next one starts after
        // it, give or take rounding.
        EXPECT_LE(top_of(top.item), y + 0.05);
        EXPECT_GT(top_of(top.item + 1), y - 0.05);
        EXPECT_NEAR(list.state.offset(), y, 0.05);
    }
    list.state.set_offset(1e9f);
    EXPECT_EQ(list.state.logical_top().item, 999u) << "past the end: the last item";

    // Nothing measured: no estimate, and the offset stays inside the first item.
    list.state.remeasure_all();
    // No redraw comes before this, since a layout would measure items again and bring the estimate
    // back.
    list.state.set_offset(50);
    EXPECT_EQ(list.state.logical_top(), (VarListState::LogicalTop{0, 50}));
    EXPECT_FLOAT_EQ(list.state.content_height(), 0);
}

TEST(VarList, RemeasureKeepsTheScrollTopInProportion) {
    VarItems list;
    list.state.scroll_to({6, 10});  // a quarter into a 40 px item
    // Measures item 6 at 40 px, the height that the 10 px are later held against.
    list.h.redraw();
    list.scale = 2;
    list.state.remeasure_all();
    list.h.redraw();
    // A quarter of the doubled height, 80 px, is 20.
    EXPECT_EQ(list.state.logical_top(), (VarListState::LogicalTop{6, 20}));
    EXPECT_FLOAT_EQ(list.h.y_of(ElementId("row", 6)), -20);
}

TEST(VarList, AScrollbarDragFreezesTheContentHeight) {
    VarItems list;
    const float before = list.state.content_height();
    // Has to come before the redraw below, which measures tall items in the middle of the list and
    // would otherwise raise the total during the drag.
    list.state.begin_scrollbar_drag();
    list.scale = 3;  // what gets measured now is taller than the estimate
    list.state.set_offset(list.state.max_offset() / 2);
    list.h.redraw();
    EXPECT_FLOAT_EQ(list.state.content_height(), before);
    list.state.end_scrollbar_drag();
    // Once the drag ends, the heights measured during it count.
    EXPECT_GT(list.state.content_height(), before);
}

TEST(VarList, ScrollByMovesTheLogicalTopAcrossItemsAndNeverAboveTheFirst) {
    VarItems list;
    list.state.scroll_to({7, 5});
    list.h.redraw();
    // Forward past the top item's end: the layout hands the rest to the items below.
    EXPECT_TRUE(list.state.scroll_by(30));
    list.h.redraw();
    // 5 + 30 = 35 px into item 7, which is only 20 px tall, leaves 15 for item 8.
    EXPECT_EQ(list.state.logical_top(), (VarListState::LogicalTop{8, 15}));
    // Back over item 7 (20 px) and into item 6 (40 px).
    EXPECT_TRUE(list.state.scroll_by(-40));
    // 15 px reach the top of item 8 and 20 more cross item 7; the last 5 go into item 6 from
    // below, 40 - 5 = 35. No redraw is needed, as these heights are already measured.
    EXPECT_EQ(list.state.logical_top(), (VarListState::LogicalTop{6, 35}));
    // Never above item 0's top, however far.
    EXPECT_TRUE(list.state.scroll_by(-1000));
    // The position was 195 px down, so only that much of the 1000 is used. The call still returns
    // true because the top moved.
    EXPECT_EQ(list.state.logical_top(), (VarListState::LogicalTop{0, 0}));
    EXPECT_FALSE(list.state.scroll_by(-20)) << "at the top already";
}

TEST(VarList, SpliceAndResetKeepTheTopOnItsItem) {
    VarListState state(10);
    state.scroll_to({5, 3});
    // Replaces items 0 and 1 with five new ones: the count goes from 10 to 13 and the top item's
    // index from 5 to 8, with its 3 px kept.
    state.splice(0, 2, 5);  // before the top: it moves with its item
    EXPECT_EQ(state.count(), 13u);
    EXPECT_EQ(state.logical_top(), (VarListState::LogicalTop{8, 3}));
    state.splice(10, 13, 0);  // after the top: untouched
    EXPECT_EQ(state.logical_top(), (VarListState::LogicalTop{8, 3}));
    state.splice(7, 9, 1);  // the top item itself went
    // Items 7 and 8 were replaced, so the top falls back to the start of that range, and the 3 px
    // go with the item they belonged to.
    EXPECT_EQ(state.logical_top(), (VarListState::LogicalTop{7, 0}));
    state.reset(3);
    EXPECT_EQ(state.logical_top(), (VarListState::LogicalTop{0, 0}));
    EXPECT_EQ(state.count(), 3u);
}

}  // namespace
