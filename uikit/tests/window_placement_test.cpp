// Where windows open and how the window manager's states, tiling and moves reach the
// application, on the test platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/title_bar_view.h"

namespace {

using namespace quillon::uikit;
using namespace quillon::uikit::testing;
using namespace std::chrono_literals;
using State = WindowOptions::State;

struct Empty {
    Element render(Window&, Ctx<Empty>&) { return Box().size_full(); }
};

WindowId open_empty(TestApp& t, WindowOptions options) {
    auto opened = t.app().open_window<Empty>(
        options, [](Window&, App& app) { return app.create<Empty>([](Ctx<Empty>&) { return Empty{}; }); });
    EXPECT_TRUE(opened.has_value());
    t.run_until_parked();
    return opened->id();
}

// A primary 1920 x 1080 display and a second one at 2x to its right.
void two_displays(TestPlatform& platform) {
    // The list order gives the displays their indexes, 0 and 1, which WindowOptions::display
    // refers to. The second spans x from 1920 to 3200 and has no known refresh rate.
    platform.set_displays({{{{0, 0}, {1920, 1080}}, 1, 60}, {{{1920, 0}, {1280, 800}}, 2, std::nullopt}});
}

TEST(WindowPlacement, OpensWhereAskedOrCentredOnTheChosenDisplay) {
    TestApp t;
    two_displays(t.platform());
    const std::vector<Display> displays = t.app().displays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_TRUE(displays[0].is_primary);
    EXPECT_EQ(displays[0].refresh_rate, 60.0f);
    EXPECT_EQ(displays[1].refresh_rate, std::nullopt) << "unknown";

    // No display is named here: x 2000 falls within the second one, and the window takes its scale
    // from there.
    const WindowId placed = open_empty(t, {.title = "test", .size = {800, 600}, .position = Point<float>{2000, 100}});
    Window& window = *t.app().window(placed);
    EXPECT_EQ(window.bounds(), (WindowBounds{State::Windowed, {{2000, 100}, {800, 600}}}));
    EXPECT_EQ(window.scale_factor(), 2) << "the second display's scale";

    // Without a position the window is centred. On the primary display that gives (1920 - 800) / 2
    // = 560 and (1080 - 600) / 2 = 240; on display 1 it gives 1920 + (1280 - 800) / 2 = 2160 and
    // (800 - 600) / 2 = 100. Index 7 names no display and falls back to the primary.
    struct Case {
        std::optional<std::uint32_t> display;
        Point<float> origin;
    } cases[] = {{std::nullopt, {560, 240}}, {1, {2160, 100}}, {7, {560, 240}}};
    for (const Case& c : cases) {
        const WindowId id = open_empty(t, {.title = "test", .size = {800, 600}, .display = c.display});
        // The 99 merely labels the case without a display in a failure message.
        EXPECT_EQ(t.app().window(id)->bounds().bounds, (Bounds<float>{c.origin, {800, 600}})) << c.display.value_or(99);
    }
}

// Declares an inset of 10 on every render, as a window that draws its own frame does; the test
// below probes points 3 px from its edges.
struct Framed {
    Element render(Window& window, Ctx<Framed>&) {
        window.set_client_inset(10);
        return Box().size_full();
    }
};

TEST(WindowPlacement, MaximizeCoversTheDisplayTilesEverySideAndRestores) {
    TestApp t;
    two_displays(t.platform());
    t.platform().set_wayland(true);
    WindowOptions options{.title = "test", .size = {600, 400}, .position = Point<float>{2100, 50}};
    options.decorations = DecorationsRequest::Client;
    auto opened = t.app().open_window<Framed>(
        options, [](Window&, App& app) { return app.create<Framed>([](Ctx<Framed>&) { return Framed{}; }); });
    ASSERT_TRUE(opened);
    const WindowId id = opened->id();
    Window& window = *t.app().window(id);
    t.run_until_parked();
    EXPECT_EQ(window.decorations(), (Decorations{Decorations::Kind::Client, {}}));

    // zoom is a toggle. This first call fills the display the window is on, the second one at
    // {1920, 0}, and not the primary.
    window.zoom();
    t.run_until_parked();
    EXPECT_EQ(window.bounds(), (WindowBounds{State::Maximized, {{1920, 0}, {1280, 800}}}));
    EXPECT_TRUE(window.is_maximized());
    EXPECT_EQ(window.decorations().tiling, (Tiling{true, true, true, true}));
    EXPECT_EQ(window.viewport_size(), (Size<float>{1280, 800}));

    // The second call brings back the position and size from before maximizing and clears the
    // tiled sides.
    window.zoom();
    t.run_until_parked();
    EXPECT_EQ(window.bounds(), (WindowBounds{State::Windowed, {{2100, 50}, {600, 400}}}));
    EXPECT_EQ(window.decorations().tiling, Tiling{});

    // Snapped to the left half: the tiled sides reach the frame's decorations and its
    // resize zones; the state changing clears them.
    t.platform().set_tiling(id, {true, true, false, true});
    t.run_until_parked();
    // The one false field is the right side, which is therefore the edge that can still be
    // resized. The probes at x 3 and x 597 are each 3 px from an edge of the 600 px wide window,
    // so tiling alone explains their different answers.
    EXPECT_EQ(window.decorations().tiling, (Tiling{true, true, false, true}));
    EXPECT_EQ(t.platform().hit_test(id, {3, 200}), WindowHit::Normal) << "the tiled left edge";
    EXPECT_EQ(t.platform().hit_test(id, {597, 200}), WindowHit::ResizeRight);
    // Fullscreen replaces the half-screen tiling with its own, in which the right side counts as
    // tiled too.
    t.platform().set_state(id, State::Fullscreen);
    t.run_until_parked();
    EXPECT_EQ(window.bounds().state, State::Fullscreen);
    EXPECT_EQ(window.decorations().tiling, (Tiling{true, true, true, true}));
}

// Opens a title bar view under either window system and compares two records: what the view noted
// about its presses and what the platform was asked to do. A test calls open first, since id is
// set there and the other helpers depend on it.
class WindowMoves : public ::testing::Test {
protected:
    void open(bool wayland) {
        // The window system is chosen before the window exists, so the window opens under it.
        t.platform().set_wayland(wayland);
        auto opened = open_title_bar_view(t.app(), {.title = "test", .size = {600, 400}});
        ASSERT_TRUE(opened);
        id = opened->id();
        t.run_until_parked();
    }
    const TitleBarView& bar() { return t.app().read(*AnyWindowHandle(id).root<TitleBarView>(t.app())); }
    // Counts the moves that reached the platform. The view's own list holds a bool for each
    // attempt, so a false there together with a zero here means a move was asked for and refused.
    std::size_t moves() { return t.platform().fake_window(id)->moves; }
    // Leaves the button down after a purely horizontal drag. A test that needs the release sends
    // it itself.
    void press_and_drag(Point<float> at, float by) {
        t.platform().input(id, MouseDownEvent{MouseButton::Left, at, {}, 1});
        t.platform().input(id, MouseMoveEvent{{at.x + by, at.y}, MouseButton::Left, {}});
        t.run_until_parked();
    }

    TestApp t;
    WindowId id;
};

TEST_F(WindowMoves, OnX11ADragPastTheThresholdHandsThePressToTheWindowManager) {
    open(false);
    EXPECT_EQ(t.platform().hit_test(id, {100, 20}), WindowHit::Normal) << "the press reaches the application";
    press_and_drag({100, 20}, 3);
    EXPECT_TRUE(bar().moves.empty());
    // The distance counts from the press, not from the last event: this step adds just 3 px, like
    // the one before, but x 106 is 6 px from the press at 100 and passes the threshold.
    t.platform().input(id, MouseMoveEvent{{106, 20}, MouseButton::Left, {}});
    t.run_until_parked();
    EXPECT_EQ(bar().moves, std::vector<bool>{true});
    EXPECT_EQ(moves(), 1u);
    // The release went to the window manager; one arriving anyway makes no click.
    t.platform().input(id, MouseUpEvent{MouseButton::Left, {106, 20}, {}, 1});
    t.run_until_parked();
    EXPECT_TRUE(bar().clicks.empty());
}

TEST_F(WindowMoves, APressOnAControlInsideTheDragAreaNeverMovesTheWindow) {
    open(false);
    // 8 px is more than the 6 that start a move in the test above, so it is the control under the
    // press, not a short drag, that prevents the move.
    press_and_drag({310, 15}, 8);
    EXPECT_EQ(bar().moves, std::vector<bool>{false});
    EXPECT_EQ(moves(), 0u);
    // The press stays the application's: releasing on the button clicks it.
    t.platform().input(id, MouseUpEvent{MouseButton::Left, {312, 15}, {}, 1});
    t.run_until_parked();
    EXPECT_EQ(bar().button_clicks, 1);
    // Nor does a press outside every drag area.
    t.platform().input(id, MouseDownEvent{MouseButton::Left, {100, 200}, {}, 1});
    // start_move is called directly while the button is held, which checks the window's own
    // refusal without relying on the view.
    EXPECT_FALSE(t.app().window(id)->start_move());
    EXPECT_EQ(moves(), 0u);
}

TEST_F(WindowMoves, OnWaylandTheDragAreaMovesAtThePressAndADoublePressIsReported) {
    open(true);
    EXPECT_EQ(t.app().window(id)->move_start(), MoveStart::WindowSystem);
    // Draggable tells the window system to take the press itself, while Normal leaves it to the
    // application, so the button in the title bar stays clickable.
    EXPECT_EQ(t.platform().hit_test(id, {100, 20}), WindowHit::Draggable);
    EXPECT_EQ(t.platform().hit_test(id, {310, 15}), WindowHit::Normal) << "the control inside";
    // A start_move asked anyway (a press the application saw) records no move.
    press_and_drag({100, 20}, 6);
    EXPECT_EQ(moves(), 0u);
    t.platform().input(id, MouseUpEvent{MouseButton::Left, {106, 20}, {}, 1});

    // Presses the window system took never reach the application, but the second of a
    // double press arrives with click count 2; one 600 ms later starts over.
    t.platform().system_click(id, {200, 20});
    t.run_until_parked();
    EXPECT_TRUE(bar().clicks.empty());
    t.advance(300ms);
    // 300 ms later and {3, 2} px away is near enough in time and place to pair with the first
    // press.
    t.platform().system_click(id, {203, 22});
    t.run_until_parked();
    EXPECT_EQ(bar().clicks, std::vector<int>{2});
    t.advance(600ms);
    // This press comes too late to pair with the previous one, so it counts as a first press. The
    // next follows after just 100 ms but lies too far away, so the list still holds the single 2.
    t.platform().system_click(id, {203, 22});
    t.advance(100ms);
    t.platform().system_click(id, {210, 22});  // 7 px away
    t.run_until_parked();
    EXPECT_EQ(bar().clicks, std::vector<int>{2});
}

TEST_F(WindowMoves, OnX11ADoublePressReachesTheApplicationWithItsCount) {
    open(false);
    EXPECT_EQ(t.app().window(id)->move_start(), MoveStart::Application);
    // The same system_click as in the Wayland test, but here the application sees the first press
    // as well, hence counts 1 and 2 instead of a lone 2.
    t.platform().system_click(id, {200, 20});
    t.advance(200ms);
    t.platform().system_click(id, {200, 20});
    t.run_until_parked();
    EXPECT_EQ(bar().clicks, (std::vector<int>{1, 2}));
    // Neither press was dragged, so nothing was handed to the window manager.
    EXPECT_EQ(moves(), 0u);
}

}  // namespace
