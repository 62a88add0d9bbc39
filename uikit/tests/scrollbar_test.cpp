#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "uikit/app.h"
#include "uikit/element/list.h"
#include "uikit/element/scrollbar.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;

TEST(Scrollbar, ThumbGeometryFollowsTheSharedRule) {
    struct Case {
        float viewport, content, offset;
        bool shown;
        float track, length, top;
    };
    const Case cases[] = {
        {100, 300, 0, true, 94, 100.0f * 94 / 300, 0},
        {100, 300, 200, true, 94, 100.0f * 94 / 300, 94 - 100.0f * 94 / 300},  // bottom touches the track's end
        {100, 10'000, 0, true, 94, 28, 0},                                     // raised to the shortest thumb
        {100, 100.5f, 0, false, 0, 0, 0},                                      // less than 1 px to scroll
        {34, 1'000, 0, false, 0, 0, 0},                                        // too short for a bar
        {35, 1'000, 0, true, 29, 28, 0},
        {100, 300, 500, true, 94, 100.0f * 94 / 300, 94 - 100.0f * 94 / 300},  // past the end: clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewport << " of " << c.content << " at " << c.offset);
        const auto g = thumb_geometry({10, c.offset, c.content - c.viewport, c.viewport});
        ASSERT_EQ(g.has_value(), c.shown);
        if (!g) continue;
        EXPECT_FLOAT_EQ(g->track, c.track);
        EXPECT_FLOAT_EQ(g->length, c.length);
        EXPECT_FLOAT_EQ(g->travel, c.track - c.length);
        EXPECT_FLOAT_EQ(g->top, c.top);
    }
}

TEST(Scrollbar, DragsAndTrackPressesMoveTheListAsThePointerSays) {
    // A 100 px list at window y 10 with 200 px to scroll: thumb 31.3 px, travel 62.7 px.
    const ScrollbarMetrics m{10, 0, 200, 100};
    const auto g = *thumb_geometry(m);
    // Dragged 10 px past the end of the track, or above it: clamped to the ends.
    EXPECT_FLOAT_EQ(offset_for_thumb(m, 10 + 3 + g.travel + 10, 0), 200);
    EXPECT_FLOAT_EQ(offset_for_thumb(m, 0, 5), 0);
    EXPECT_FLOAT_EQ(offset_for_thumb(m, 10 + 3 + g.travel / 2 + 5, 5), 100);

    // On the thumb: grabbed where pressed, the list stays.
    const auto on = press_track(m, 10 + 3 + 12);
    ASSERT_TRUE(on.has_value());
    EXPECT_FLOAT_EQ(on->grab, 12);
    EXPECT_FALSE(on->offset.has_value());
    // Below it: the thumb's middle comes under the pointer.
    const float y = 10 + 3 + 70;
    const auto below = press_track(m, y);
    ASSERT_TRUE(below && below->offset);
    EXPECT_FLOAT_EQ(below->grab, g.length / 2);
    const auto moved = thumb_geometry({10, *below->offset, 200, 100});
    EXPECT_NEAR(10 + 3 + moved->top + moved->length / 2, y, 1e-3);
    // No bar: nothing to press.
    EXPECT_FALSE(press_track({10, 0, 200, 34}, 20).has_value());
}

TEST(Scrollbar, MetricsAndOffsetsOfBothListKinds) {
    VarListState list(10);
    EXPECT_EQ(scrollbar_metrics(list), (ScrollbarMetrics{0, 0, 0, 0}));  // not laid out yet
    set_scroll_offset(list, 50);
    EXPECT_FLOAT_EQ(list.offset(), 0);  // nothing to place the offset in yet

    ScrollHandle handle;
    set_scroll_offset(handle, 75);
    EXPECT_FLOAT_EQ(scrollbar_metrics(handle).offset, 75);
}

struct View {
    std::function<Element(Window&, Ctx<View>&)> build;
    Element render(Window& window, Ctx<View>& cx) { return build(window, cx); }
};

// A 400×300 window: a list of `rows` rows of 20 px with its rail, the list starting at y 20.
struct RailHarness {
    TestApp t;
    ScrollHandle scroll;
    ScrollbarRail rail;
    std::size_t rows;
    WindowId id;
    Window* window = nullptr;

    explicit RailHarness(std::size_t count = 1000) : rows(count) {
        auto opened = t.app().open_window<View>({.title = "test", .size = {400, 300}}, [&](Window&, App& app) {
            return app.create<View>([this](Ctx<View>&) {
                return View{[this](Window& w, Ctx<View>&) -> Element {
                    return Box().size_full().pt(px(20)).child(
                        Box()
                            .relative()
                            .size_full()
                            .child(FixedRowList("list", rows,
                                                [](std::size_t first, std::size_t end) {
                                                    std::vector<Element> out;
                                                    for (std::size_t i = first; i < end; ++i)
                                                        out.push_back(Box().w(frac(1)).h(px(20)));
                                                    return out;
                                                })
                                       .track_scroll(scroll)
                                       .size_full())
                            .child(scrollbar_rail(w, "rail", scroll, rail, rgb8(0x686053))));
                }};
            });
        });
        id = opened->id();
        window = t.app().window(id);
        t.run_until_parked();
    }
    void send(const InputEvent& event) {
        t.platform().input(id, event);
        t.run_until_parked();
    }
    void after(Duration d) {
        t.advance(d);
        window->request_frame();
        t.run_until_parked();
    }
    const FoundElement* thumb() const { return window->frame().find("rail-thumb"); }
};

TEST(Scrollbar, TheRailShowsWhileScrollingAndWhileHoveredThenGoes) {
    RailHarness h;
    ASSERT_NE(h.window->frame().find("rail"), nullptr);
    EXPECT_FALSE(h.rail.visible());
    EXPECT_EQ(h.thumb(), nullptr);  // never scrolled: the strip alone

    h.send(ScrollWheelEvent{{ScrollDelta::Unit::Lines, {0, -3}}, {100, 100}, {}, TouchPhase::None});
    EXPECT_TRUE(h.rail.visible());
    ASSERT_NE(h.thumb(), nullptr);
    // 280 px of 20,000: the shortest thumb, 60 px down the 200 px... placed by the rule.
    const auto g = *thumb_geometry(scrollbar_metrics(h.scroll));
    EXPECT_FLOAT_EQ(h.thumb()->bounds.origin.y, 20 + 3 + g.top);
    EXPECT_FLOAT_EQ(h.thumb()->bounds.size.height, 28);
    EXPECT_FLOAT_EQ(h.thumb()->bounds.origin.x + h.thumb()->bounds.size.width, 400 - 3);

    // The fade timer alone brings the frame that hides it, 0.8 s after the last movement.
    h.t.advance(700ms);
    EXPECT_TRUE(h.rail.visible());
    h.t.advance(200ms);
    EXPECT_FALSE(h.rail.visible());

    // Hovering the strip shows it and widens the thumb to 8 px over 120 ms.
    h.send(MouseMoveEvent{{395, 150}, std::nullopt, {}});
    EXPECT_TRUE(h.rail.visible());
    h.after(130ms);
    EXPECT_FLOAT_EQ(h.thumb()->bounds.size.width, 8);
    h.send(MouseMoveEvent{{100, 150}, std::nullopt, {}});
    h.after(130ms);
    EXPECT_FLOAT_EQ(h.thumb()->bounds.size.width, 3);
    EXPECT_FALSE(h.rail.visible());
}

TEST(Scrollbar, TheSmoothedSpeedFollowsMovementsCloseInTime) {
    // The visible area is 280 px long: one viewport length is 280 px.
    RailHarness h;
    // The list moves `after` the last movement, and the next frame sees it.
    const auto scroll_to = [&](float offset, Duration after) {
        h.t.advance(after);
        h.scroll.set_offset(offset);
        h.after(0ms);
        return h.rail.velocity();
    };
    // The first movement has nothing to compare with.
    EXPECT_FLOAT_EQ(scroll_to(140, 0ms), 0);
    // One length in 50 ms: 20 lengths/s, taken at 0.4.
    EXPECT_NEAR(scroll_to(420, 50ms), 8, 1e-3);
    // Half a length in 100 ms: 5 lengths/s, blended with the 8 before.
    EXPECT_NEAR(scroll_to(560, 100ms), 0.4 * 5 + 0.6 * 8, 1e-3);
    // Two movements at one instant count as 1/240 s apart.
    EXPECT_NEAR(scroll_to(840, 0ms), 0.4 * 240 + 0.6 * 6.8, 1e-2);
    // A movement below 0.5 px is no movement and keeps the speed.
    EXPECT_NEAR(scroll_to(840.4f, 10ms), 0.4 * 240 + 0.6 * 6.8, 1e-2);
    // After a pause longer than 0.25 s the speed starts afresh.
    EXPECT_FLOAT_EQ(scroll_to(980, 260ms), 0);
    // Once the rail has hidden, the speed is gone with it.
    EXPECT_GT(scroll_to(1120, 100ms), 0);
    h.after(900ms);
    EXPECT_FALSE(h.rail.visible());
    EXPECT_FLOAT_EQ(h.rail.velocity(), 0);
}

TEST(Scrollbar, TheRailsOwnElementsLeaveTheFadeIdToTheListsLabel) {
    RailHarness h;
    h.scroll.set_offset(100);
    h.after(0ms);
    ASSERT_TRUE(h.rail.visible());
    // The file list names its position label's fade after the rail: `rail-fade`.
    EXPECT_EQ(h.window->frame().find("rail-fade"), nullptr);
    const FoundElement* whole = h.window->frame().find("rail-visibility");
    ASSERT_NE(whole, nullptr);
    EXPECT_FLOAT_EQ(whole->bounds.size.width, scrollbar::rail_width);
}

TEST(Scrollbar, PressingTheTrackJumpsAndDraggingTheThumbFollowsThePointer) {
    RailHarness h;
    const float max = 1000 * 20 - 280;
    // Below the thumb: the list jumps so that the thumb's middle is under the pointer.
    h.send(MouseDownEvent{MouseButton::Left, {395, 20 + 3 + 150}, {}, 1});
    EXPECT_TRUE(h.rail.dragging());
    ASSERT_NE(h.window->frame().find("rail-drag"), nullptr);
    const auto g = *thumb_geometry(scrollbar_metrics(h.scroll));
    EXPECT_NEAR(20 + 3 + g.top + g.length / 2, 20 + 3 + 150, 1e-2);
    // Moves anywhere in the window carry the drag; past the end it stops at the end.
    h.send(MouseMoveEvent{{100, 299}, MouseButton::Left, {}});
    h.after(0ms);
    EXPECT_FLOAT_EQ(h.scroll.offset(), max);
    h.send(MouseMoveEvent{{100, 20 + 3 + 14}, MouseButton::Left, {}});
    h.after(0ms);
    EXPECT_FLOAT_EQ(h.scroll.offset(), 0);
    h.send(MouseUpEvent{MouseButton::Left, {100, 40}, {}, 1});
    EXPECT_FALSE(h.rail.dragging());
    h.send(MouseMoveEvent{{100, 250}, std::nullopt, {}});
    EXPECT_FLOAT_EQ(h.scroll.offset(), 0);

    // The release of any other button ends the drag as well, while the left one is held.
    for (const MouseButton other : {MouseButton::Right, MouseButton::Middle, MouseButton::Back, MouseButton::Forward}) {
        SCOPED_TRACE(static_cast<int>(other));
        h.send(MouseDownEvent{MouseButton::Left, {395, 20 + 3 + 150}, {}, 1});
        ASSERT_TRUE(h.rail.dragging());
        h.send(MouseUpEvent{other, {100, 40}, {}, 1});
        EXPECT_FALSE(h.rail.dragging());
        h.send(MouseUpEvent{MouseButton::Left, {100, 40}, {}, 1});
    }
}

TEST(Scrollbar, AListThatFitsHasNoRail) {
    RailHarness h(10);
    EXPECT_EQ(h.window->frame().find("rail"), nullptr);
    h.send(MouseDownEvent{MouseButton::Left, {395, 100}, {}, 1});
    EXPECT_FALSE(h.rail.dragging());
}

TEST(Scrollbar, ADragFreezesAVariableListsContentHeightUntilItEnds) {
    VarListState list(100);
    ScrollbarRail rail;
    TestApp t;
    auto opened = t.app().open_window<View>({.title = "test", .size = {400, 300}}, [&](Window&, App& app) {
        return app.create<View>([&](Ctx<View>&) {
            return View{[&](Window& w, Ctx<View>&) -> Element {
                return Box()
                    .relative()
                    .size_full()
                    .child(VarList("items", list, [](std::size_t) { return Element(Box().w(frac(1)).h(px(30))); })
                               .size_full())
                    .child(scrollbar_rail(w, "rail", list, rail, rgb8(0x686053)));
            }};
        });
    });
    t.run_until_parked();
    t.platform().input(opened->id(), MouseDownEvent{MouseButton::Left, {395, 290}, {}, 1});
    t.run_until_parked();
    ASSERT_TRUE(rail.dragging());
    const float frozen = list.content_height();
    list.splice(0, 0, 50);  // more items arrive during the drag
    EXPECT_FLOAT_EQ(list.content_height(), frozen);
    t.platform().input(opened->id(), MouseUpEvent{MouseButton::Left, {395, 290}, {}, 1});
    t.run_until_parked();
    EXPECT_FALSE(rail.dragging());
    EXPECT_GT(list.content_height(), frozen);
}

}  // namespace
