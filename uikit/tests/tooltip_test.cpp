/*
 * Drives the tooltip element on the test platform with synthetic mouse moves and a clock advanced
 * by hand, then looks in the drawn frame to see whether a tooltip is there and where it sits. Each
 * test opens one 400 x 300 window whose view attaches a tooltip with a 300 ms delay to a box. The
 * order of calls matters: send a move or advance the clock, call run_until_parked so that timers
 * and redraws take effect, and then read window->frame(), where an element that is not shown is
 * found as null.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "uikit/app.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;

// Forwards render to a stored function, so a test can write its element tree inline and let it
// capture the test's own counters and flags.
struct View {
    std::function<Element(Window&, Ctx<View>&)> build;
    Element render(Window& window, Ctx<View>& cx) { return build(window, cx); }
};

TEST(Tooltip, BuiltOnceAfterTheRestAndGoneWhenThePointerLeaves) {
    TestApp t;
    int built = 0;
    auto opened = t.app().open_window<View>({.title = "test", .size = {400, 300}}, [&](Window&, App& app) {
        return app.create<View>([&](Ctx<View>&) {
            return View{[&](Window& w, Ctx<View>&) -> Element {
                Box name;
                name.id("name").w(px(100)).h(px(20));
                tooltip(w, name, "name", 300ms, [&](App&) {
                    ++built;
                    return [](Window&) -> Element { return Box().id("tip").w(px(80)).h(px(16)); };
                });
                return Box().size_full().child(std::move(name));
            }};
        });
    });
    Window* window = t.app().window(opened->id());
    t.run_until_parked();
    auto move = [&](Point<float> p) {
        t.platform().input(opened->id(), MouseMoveEvent{p, std::nullopt, {}});
        t.run_until_parked();
    };

    // The point lies inside the 100 x 20 box, so the delay starts here. At 299 ms nothing may be
    // built yet; one more millisecond completes the 300.
    move({50, 10});
    t.advance(299ms);
    t.run_until_parked();
    EXPECT_EQ(built, 0);
    EXPECT_EQ(window->frame().find("tooltip"), nullptr);
    t.advance(1ms);
    t.run_until_parked();
    EXPECT_EQ(built, 1);
    const FoundElement* tip = window->frame().find("tooltip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->bounds.origin.y, 30);  // below the pointer, on a layer
    EXPECT_NE(window->frame().find("tip"), nullptr);

    move({60, 12});  // moving on the element keeps it, without building again
    // One second is well past the 300 ms delay, so a timer restarted by the move would have fired
    // by now and raised the count to 2.
    t.advance(1s);
    t.run_until_parked();
    EXPECT_EQ(built, 1);
    EXPECT_NE(window->frame().find("tooltip"), nullptr);

    move({300, 200});
    EXPECT_EQ(window->frame().find("tooltip"), nullptr);

    // Leaving before the delay ends cancels it.
    move({50, 10});
    // 200 of the 300 ms pass before the pointer leaves. The second that follows covers the
    // remaining 100 ms, so a timer left running would show up as a second build.
    t.advance(200ms);
    move({300, 200});
    t.advance(1s);
    t.run_until_parked();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(window->frame().find("tooltip"), nullptr);
}

// Opening a panel before the element's unnamed container gives the element another place
// in the tree under the resting pointer: the tooltip still goes when the pointer leaves.
TEST(Tooltip, GoneWhenThePointerLeavesAfterTheElementChangedPlaceInTheTree) {
    TestApp t;
    bool panel = false;
    std::optional<Handle<View>> root;
    auto opened = t.app().open_window<View>({.title = "test", .size = {400, 300}}, [&](Window&, App& app) {
        // The handle is kept outside the callback because the test updates the view later.
        root = app.create<View>([&](Ctx<View>&) {
            return View{[&](Window& w, Ctx<View>&) -> Element {
                Box name;
                name.id("name").w(px(100)).h(px(20));
                tooltip(w, name, "name", 300ms,
                        [](App&) { return [](Window&) -> Element { return Box().id("tip").w(px(80)).h(px(16)); }; });
                Box column;
                column.size_full().flex_col();
                // The added box has no height, so the named box keeps its bounds under the pointer
                // while its container goes from first to second child of the column.
                if (panel) column.child(Box().w(px(10)).h(px(0)));
                return column.child(Box().child(std::move(name)));
            }};
        });
        return *root;
    });
    Window* window = t.app().window(opened->id());
    t.run_until_parked();
    auto move = [&](Point<float> p) {
        t.platform().input(opened->id(), MouseMoveEvent{p, std::nullopt, {}});
        t.run_until_parked();
    };

    move({50, 10});
    t.advance(300ms);
    t.run_until_parked();
    ASSERT_NE(window->frame().find("tooltip"), nullptr);

    // The flag lives outside the view, so changing it redraws nothing by itself; notify asks for
    // the new tree. No mouse event is sent, which leaves the pointer resting where it was.
    t.app().update(*root, [&](View&, Ctx<View>& cx) {
        panel = true;
        cx.notify();
    });
    t.run_until_parked();
    ASSERT_NE(window->frame().find("tooltip"), nullptr);

    move({300, 200});
    EXPECT_EQ(window->frame().find("tooltip"), nullptr);
}

TEST(Tooltip, NearTheBottomAndRightEdgesItTurnsToStayInsideTheWindow) {
    TestApp t;
    auto opened = t.app().open_window<View>({.title = "test", .size = {400, 300}}, [&](Window&, App& app) {
        return app.create<View>([&](Ctx<View>&) {
            return View{[&](Window& w, Ctx<View>&) -> Element {
                Box name;
                // The box fills the window, so the pointer is over it even at the edges.
                name.id("name").size_full();
                tooltip(w, name, "name", 300ms,
                        [&](App&) { return [](Window&) -> Element { return Box().id("tip").w(px(80)).h(px(16)); }; });
                return Box().size_full().child(std::move(name));
            }};
        });
    });
    Window* window = t.app().window(opened->id());
    t.run_until_parked();
    struct Case {
        const char* where;
        Point<float> pointer;
        Point<float> origin;
    };
    // The tip is 80 x 16 and normally sits 20 below the pointer. At y 290 it would end at 290 + 20
    // + 16 = 326, past 300, so it goes above with a gap of 4, at 270. At x 390 it would end at
    // 470, past 400, so its right edge meets the pointer and it starts at 310. The corner case
    // turns both ways.
    for (const Case& c : {Case{"in the open", {50, 10}, {50, 30}}, Case{"at the bottom", {50, 290}, {50, 290 - 4 - 16}},
                          Case{"at the right", {390, 10}, {390 - 80, 30}},
                          Case{"in the bottom right corner", {390, 290}, {390 - 80, 290 - 4 - 16}}}) {
        SCOPED_TRACE(c.where);
        t.platform().input(opened->id(), MouseMoveEvent{{200, 150}, std::nullopt, {}});
        // The tip must follow this second position: placed from the first, it would be at {200,
        // 170} in every case.
        t.platform().input(opened->id(), MouseMoveEvent{c.pointer, std::nullopt, {}});
        t.run_until_parked();
        t.advance(300ms);
        t.run_until_parked();
        const FoundElement* tip = window->frame().find("tip");
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->bounds.origin, c.origin);
        // Leaving resets the rest timer for the next case.
        t.platform().input(opened->id(), MouseMoveEvent{{500, 500}, std::nullopt, {}});
        t.run_until_parked();
    }
}

}  // namespace
