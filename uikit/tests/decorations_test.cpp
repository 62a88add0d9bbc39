/*
 * Checks which part of a window a point falls on, how a window that draws its own frame reports
 * that, and the callbacks a window offers. The first two tests call the hit-testing functions with
 * plain values. The others open a window with Chrome as its root, which sets the client inset and
 * marks its drag and close areas while a frame is made; the platform's hit tests then answer from
 * those. After a change of decorations a frame therefore has to be drawn before hit tests are
 * read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/decorations.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;

TEST(Decorations, EdgeZonesAnswerTheirResizeEdgeWhereUntiled) {
    const Size<float> size{400, 300};
    // In the tiling lists the third flag is the right side. A corner with one tiled side falls
    // back to the other: (395, 2) answers Right when the top is tiled, while (5, 5) answers
    // nothing when both top and left are.
    struct Case {
        Point<float> at;
        Tiling tiling;
        std::optional<ResizeEdge> want;
    } cases[] = {
        {{5, 5}, {}, ResizeEdge::TopLeft},
        {{14, 14}, {}, ResizeEdge::TopLeft},  // corners reach 15 in
        {{14, 200}, {}, std::nullopt},        // edges only 10
        {{395, 2}, {}, ResizeEdge::TopRight},
        {{2, 295}, {}, ResizeEdge::BottomLeft},
        {{399, 299}, {}, ResizeEdge::BottomRight},
        {{200, 3}, {}, ResizeEdge::Top},
        {{200, 295}, {}, ResizeEdge::Bottom},
        {{3, 150}, {}, ResizeEdge::Left},
        {{395, 150}, {}, ResizeEdge::Right},
        {{200, 150}, {}, std::nullopt},
        // Tiled on the left half: top, left and bottom tiled; only the right edge resizes.
        {{3, 150}, {true, true, false, true}, std::nullopt},
        {{5, 5}, {true, true, false, true}, std::nullopt},
        {{395, 2}, {true, true, false, true}, ResizeEdge::Right},
        {{395, 150}, {true, true, false, true}, ResizeEdge::Right},
        {{200, 3}, client_tiling(true, false), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(resize_edge(c.at, size, c.tiling), c.want) << c.at.x << "," << c.at.y;
}

TEST(Decorations, HitTestAnswersDragResizeAndLeavesButtonsNormal) {
    WindowControls controls;
    // The outer 10 px are the resize zone, so the areas below begin at 10.
    controls.client_inset = 10;
    controls.areas = {{{{10, 10}, {380, 30}}, WindowControlArea::Drag},
                      {{{350, 10}, {40, 30}}, WindowControlArea::Close}};
    const Size<float> size{400, 300};
    EXPECT_EQ(hit_test_window({100, 20}, size, controls), WindowHit::Draggable);
    // This point is inside the drag area too, which spans x from 10 to 390. The close button has
    // to win, or pressing it would move the window.
    EXPECT_EQ(hit_test_window({360, 20}, size, controls), WindowHit::Normal);
    EXPECT_EQ(hit_test_window({100, 5}, size, controls), WindowHit::ResizeTop);
    EXPECT_EQ(hit_test_window({2, 2}, size, controls), WindowHit::ResizeTopLeft);
    EXPECT_EQ(hit_test_window({200, 200}, size, controls), WindowHit::Normal);
    controls.resizable = false;
    // The same point answered ResizeTop above. It lies over the drag area's upper edge at y = 10,
    // so without resizing nothing is left to hit.
    EXPECT_EQ(hit_test_window({100, 5}, size, controls), WindowHit::Normal);
    // Server-side frames have no inset and no client resize zones.
    controls.resizable = true;
    controls.client_inset = 0;
    EXPECT_EQ(hit_test_window({100, 5}, size, controls), WindowHit::Normal);
}

// Root view with a title bar and a close area, drawn with or without a margin depending on who
// draws the frame.
struct Chrome {
    Element render(Window& window, Ctx<Chrome>&) {
        const bool client = window.decorations().kind == Decorations::Kind::Client;
        // Set at each render, because the kind of decorations can change while the window is open.
        // The value must match the padding below: that keeps the content out of the resize zone.
        window.set_client_inset(client ? 10 : 0);
        // The first callback registers a hitbox for the laid-out bounds and marks it as the drag
        // area; the second would paint, and nothing needs painting here.
        auto title_bar =
            Canvas([](Bounds<float> b,
                      PrepaintCx& cx) { cx.set_window_control_area(cx.insert_hitbox(b), WindowControlArea::Drag); },
                   [](Bounds<float>, PaintCx&) {});
        auto close =
            Canvas([](Bounds<float> b,
                      PrepaintCx& cx) { cx.set_window_control_area(cx.insert_hitbox(b), WindowControlArea::Close); },
                   [](Bounds<float>, PaintCx&) {});
        // In a 400 px window with the 10 px margin the row covers x from 10 to 390 and y from 10
        // to 40. The close area takes the last 40 px, from 350, and the title bar grows into the
        // rest.
        return Box()
            .size_full()
            .p(px(client ? 10 : 0))
            .child(Box()
                       .flex_row()
                       .w(frac(1))
                       .h(px(30))
                       .child(title_bar.grow().h(px(30)))
                       .child(close.w(px(40)).h(px(30))));
    }
};

TEST(Decorations, WaylandWindowsDrawTheirOwnFrameAndReportTilingWhenMaximized) {
    TestApp t;
    WindowOptions options;
    // This is a request only: on X11 the window still ends up with the server's frame, as checked
    // below.
    options.decorations = DecorationsRequest::Client;
    options.size = {400, 300};
    auto opened = t.app().open_window<Chrome>(
        options, [](Window&, App& app) { return app.create<Chrome>([](Ctx<Chrome>&) { return Chrome{}; }); });
    const WindowId id = opened->id();
    Window* window = t.app().window(id);
    t.run_until_parked();
    // X11 keeps the server's frame by default.
    EXPECT_EQ(window->decorations().kind, Decorations::Kind::Server);
    // The press on the title bar reaches the application, which starts the move itself.
    EXPECT_EQ(t.platform().hit_test(id, {100, 5}), WindowHit::Normal) << "the title bar fills the top";

    // Changing the platform is followed by a new frame, so that Chrome renders again with its
    // margin and registers its areas at their new places.
    t.platform().set_wayland(id, true);
    window->request_frame();
    t.run_until_parked();
    EXPECT_EQ(window->decorations(), (Decorations{Decorations::Kind::Client, {}}));
    // y = 25 is inside the title row, x = 370 inside the close area, and the last two points fall
    // in the 10 px margin.
    EXPECT_EQ(t.platform().hit_test(id, {100, 25}), WindowHit::Draggable);
    EXPECT_EQ(t.platform().hit_test(id, {370, 25}), WindowHit::Normal) << "the close button";
    EXPECT_EQ(t.platform().hit_test(id, {100, 5}), WindowHit::ResizeTop);
    EXPECT_EQ(t.platform().hit_test(id, {395, 150}), WindowHit::ResizeRight);

    window->zoom();
    t.run_until_parked();
    EXPECT_TRUE(window->is_maximized());
    EXPECT_EQ(window->decorations().tiling, (Tiling{true, true, true, true}));
    EXPECT_EQ(t.platform().hit_test(id, {1915, 150}), WindowHit::Normal) << "a tiled side does not resize";

    // The second zoom() ends the maximised state, so the full tiling checked next has to come from
    // fullscreen.
    window->zoom();
    t.platform().set_fullscreen(id, true);
    t.run_until_parked();
    EXPECT_EQ(window->decorations().tiling, (Tiling{true, true, true, true}));
}

TEST(WindowCallbacks, CloseCanBeRefusedAndBoundsActivationAndVisibilityAreObserved) {
    TestApp t;
    WindowOptions options;
    options.size = {400, 300};
    auto opened = t.app().open_window<Chrome>(
        options, [](Window&, App& app) { return app.create<Chrome>([](Ctx<Chrome>&) { return Chrome{}; }); });
    const WindowId id = opened->id();
    Window* window = t.app().window(id);
    // Captured by reference, so the test can change the answer of the close callback later.
    bool allow = false;
    int bounds = 0;
    std::vector<bool> active, hidden;
    window->on_should_close([&](Window&) { return allow; });
    window->observe_bounds([&](Window&) { ++bounds; });
    window->observe_activation([&](Window&, bool a) { active.push_back(a); });
    window->observe_visibility([&](Window&, bool h) { hidden.push_back(h); });
    // Work left over from opening is done before the events below, so the counts start from a
    // settled window.
    t.run_until_parked();

    t.platform().resize(id, {500, 400}, 1);
    t.platform().set_active(id, false);
    t.platform().set_hidden(id, true);
    t.platform().set_hidden(id, false);
    // Read without another turn of the loop: the observers have run by the time the platform calls
    // return. One resize counts once, and each change of visibility is reported in order.
    EXPECT_EQ(bounds, 1);
    EXPECT_EQ(active, std::vector<bool>{false});
    EXPECT_EQ(hidden, (std::vector<bool>{true, false}));

    EXPECT_FALSE(t.platform().request_close(id));
    EXPECT_NE(t.app().window(id), nullptr) << "the close was refused";
    allow = true;
    // The accepted close also takes effect at once, so the window pointer must not be used from
    // here on.
    EXPECT_TRUE(t.platform().request_close(id));
    EXPECT_EQ(t.app().window(id), nullptr);
}

}  // namespace
