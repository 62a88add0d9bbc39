// The window frame on the test platform: what it paints with server-side and client-side
// decorations and each tiling, the client inset it sets, and the resize cursors its
// edge zones show.
#include <gtest/gtest.h>

#include <optional>

#include "app/ui/components/frame.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace quillon::app::ui::components {
namespace {

using namespace uikit;
using State = WindowOptions::State;

// Painted quads hold HSLA colours, so the tests convert this with `to_hsla` before comparing.
const Rgba kBorder = rgb8(0x35312b);

// The content fills whatever room the frame leaves, so the bounds of `content` measure margin and
// border together.
struct FramedView {
    Element render(Window& window, Ctx<FramedView>&) {
        return window_frame(Box().id("content").size_full(), kBorder, window);
    }
};

// Each test gets a fresh fixture and with it a new app. `open` has to come first, because `found`
// and `move_to` work on the window whose `id` it stores.
class WindowFrame : public ::testing::Test {
protected:
    // A 600 x 400 window; on Wayland it draws its own frame, on X11 the server does.
    Window& open(bool wayland, bool resizable = true) {
        // The platform kind is set before the window opens because it decides who draws the frame.
        // The request below is for client decorations in both cases, and the X11 setting still
        // ends with the server's.
        t.platform().set_wayland(wayland);
        WindowOptions options{.title = "test", .size = {600, 400}};
        options.decorations = DecorationsRequest::Client;
        options.resizable = resizable;
        auto opened = t.app().open_window<FramedView>(options, [](Window&, App& app) {
            return app.create<FramedView>([](Ctx<FramedView>&) { return FramedView{}; });
        });
        EXPECT_TRUE(opened);
        id = opened->id();
        // Pending work is run so that a first frame exists for `found` to search.
        t.run_until_parked();
        return *t.app().window(id);
    }

    // A missing element throws, which fails the test with the name in the message. The reference
    // comes from the window's current frame, so the tests read it before the next `move_to`. Where
    // absence is expected, call `find` directly.
    const FoundElement& found(std::string_view name) {
        const FoundElement* f = t.app().window(id)->frame().find(ElementId(name));
        if (!f) throw std::runtime_error("no element " + std::string(name));
        return *f;
    }

    // The pointer moves to `at`; answers whether the move asked for a new frame, then
    // draws it and answers the cursor shown there.
    CursorStyle move_to(Point<float> at, bool* redrawn = nullptr) {
        t.platform().input(id, MouseMoveEvent{at, std::nullopt, {}});
        // This has to be read between the input and `run_until_parked`, which draws the pending
        // frame and so would hide that one was asked for.
        if (redrawn) *redrawn = t.app().window(id)->is_dirty();
        t.run_until_parked();
        return t.app().window(id)->cursor_style();
    }

    TestApp t;
    WindowId id;
};

TEST_F(WindowFrame, ServerSideDecorationsDrawNothingAndLeaveNoInset) {
    Window& window = open(false);
    EXPECT_EQ(window.client_inset(), 0);
    const FoundElement& frame = found("window-frame");
    EXPECT_EQ(frame.bounds, (Bounds<float>{{0, 0}, {600, 400}}));
    EXPECT_TRUE(frame.quads.empty());
    EXPECT_TRUE(frame.shadows.empty());
    // The panel element is left out altogether here, whereas the outer frame element remains and
    // paints nothing.
    EXPECT_EQ(window.frame().find(ElementId("window-panel")), nullptr);
    EXPECT_EQ(found("content").bounds, (Bounds<float>{{0, 0}, {600, 400}}));
    // With a client-side frame this point lies in the left resize zone; here it is ordinary window
    // area.
    EXPECT_EQ(move_to({3, 200}), CursorStyle::Arrow);
    EXPECT_EQ(t.platform().hit_test(id, {3, 200}), WindowHit::Normal);
}

TEST_F(WindowFrame, AnUntiledClientSideFrameHasBorderRadiusShadowAndPadding) {
    Window& window = open(true);
    EXPECT_EQ(window.client_inset(), 10);
    // The inset must reach the platform too, not just the window object.
    EXPECT_EQ(t.platform().fake_window(id)->controls.client_inset, 10);

    const FoundElement& frame = found("window-frame");
    EXPECT_EQ(frame.bounds, (Bounds<float>{{0, 0}, {600, 400}}));
    EXPECT_TRUE(frame.quads.empty()) << "the margin is transparent";

    const FoundElement& panel = found("window-panel");
    // A margin of 10 on each side leaves 600 - 20 by 400 - 20. The 1 px border then moves the
    // content to 11 and takes another 2 px from each dimension, giving 578 by 378.
    EXPECT_EQ(panel.bounds, (Bounds<float>{{10, 10}, {580, 380}}));
    // The size is asserted, not just expected, because the next lines index the first quad.
    ASSERT_EQ(panel.quads.size(), 1u);
    EXPECT_EQ(panel.quads[0].border_widths, (Edges<float>{1, 1, 1, 1}));
    EXPECT_EQ(panel.quads[0].corner_radii, Corners<float>::all(10));
    EXPECT_EQ(panel.quads[0].border_color, to_hsla(kBorder));
    ASSERT_EQ(panel.shadows.size(), 1u);
    EXPECT_EQ(panel.shadows[0].blur_radius, 5);
    EXPECT_EQ(panel.shadows[0].color, to_hsla(Rgba{0, 0, 0, 0.4f}));
    EXPECT_EQ(panel.shadows[0].inset, 0u);
    EXPECT_EQ(found("content").bounds, (Bounds<float>{{11, 11}, {578, 378}}));
}

TEST_F(WindowFrame, EachEdgeAndCornerShowsItsResizeCursorAndTheInsideNone) {
    open(true);
    // The rows run in order in one window, so each move starts from the previous point; the last
    // two rely on that. With a margin of 10, the corner zone ends at 15, which takes in 12 but not
    // 40.
    const struct {
        Point<float> at;
        CursorStyle cursor;
        WindowHit hit;
    } cases[] = {
        {{300, 3}, CursorStyle::ResizeUpDown, WindowHit::ResizeTop},
        {{300, 397}, CursorStyle::ResizeUpDown, WindowHit::ResizeBottom},
        {{3, 200}, CursorStyle::ResizeLeftRight, WindowHit::ResizeLeft},
        {{597, 200}, CursorStyle::ResizeLeftRight, WindowHit::ResizeRight},
        {{3, 3}, CursorStyle::ResizeUpLeftDownRight, WindowHit::ResizeTopLeft},
        {{597, 397}, CursorStyle::ResizeUpLeftDownRight, WindowHit::ResizeBottomRight},
        {{597, 3}, CursorStyle::ResizeUpRightDownLeft, WindowHit::ResizeTopRight},
        {{3, 397}, CursorStyle::ResizeUpRightDownLeft, WindowHit::ResizeBottomLeft},
        // The corner zone reaches 5 px into the panel.
        {{12, 12}, CursorStyle::ResizeUpLeftDownRight, WindowHit::ResizeTopLeft},
        {{300, 200}, CursorStyle::Arrow, WindowHit::Normal},
        // Leaving a corner over the panel takes the resize cursor away too.
        {{12, 12}, CursorStyle::ResizeUpLeftDownRight, WindowHit::ResizeTopLeft},
        {{40, 40}, CursorStyle::Arrow, WindowHit::Normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(move_to(c.at), c.cursor) << c.at.x << "," << c.at.y;
        // Opposite corners and edges share a cursor, so the cursor alone could not tell top left
        // from bottom right. The hit test does.
        EXPECT_EQ(t.platform().hit_test(id, c.at), c.hit) << c.at.x << "," << c.at.y;
    }
}

TEST_F(WindowFrame, OnlyAMoveOntoAnotherEdgeAsksForAFrame) {
    open(true);
    bool redrawn = false;
    // Moving about inside the panel changes no edge, so no frame is needed.
    move_to({300, 200}, &redrawn);
    EXPECT_FALSE(redrawn);
    move_to({3, 200}, &redrawn);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(current_resize_edge(t.app()), ResizeEdge::Left);
    // A redraw follows a change of edge, not each pointer move: from `{3, 200}` to `{4, 210}` the
    // edge remains `Left`.
    move_to({4, 210}, &redrawn);
    EXPECT_FALSE(redrawn) << "still the left edge";
    move_to({300, 3}, &redrawn);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(current_resize_edge(t.app()), ResizeEdge::Top);
}

TEST_F(WindowFrame, TiledOnTheLeftHalfOnlyTheRightSideHasBorderPaddingAndResizing) {
    Window& window = open(true);
    // The tiling arrives after the window has opened, so the frame has to be drawn again before
    // its bounds are read.
    t.platform().set_tiling(id, {.top = true, .left = true, .right = false, .bottom = true});
    t.run_until_parked();
    // The inset is one number for the whole window and stays 10 although three sides have lost
    // their margin.
    EXPECT_EQ(window.client_inset(), 10);

    const FoundElement& panel = found("window-panel");
    // Just the right margin is left: 600 - 10 = 590 wide, at full height from the origin.
    EXPECT_EQ(panel.bounds, (Bounds<float>{{0, 0}, {590, 400}}));
    ASSERT_EQ(panel.quads.size(), 1u);
    // Edges run top, right, bottom, left, so this is the right border alone. Each corner touches a
    // tiled edge, so none is rounded.
    EXPECT_EQ(panel.quads[0].border_widths, (Edges<float>{0, 1, 0, 0}));
    EXPECT_EQ(panel.quads[0].corner_radii, Corners<float>{});
    EXPECT_TRUE(panel.shadows.empty());

    EXPECT_EQ(move_to({3, 200}), CursorStyle::Arrow);
    EXPECT_EQ(t.platform().hit_test(id, {3, 200}), WindowHit::Normal);
    EXPECT_EQ(move_to({300, 3}), CursorStyle::Arrow);
    // The right margin spans x from 590 to 600, so 597 still resizes, while the same distance from
    // the top or left edge does not.
    EXPECT_EQ(move_to({597, 200}), CursorStyle::ResizeLeftRight);
    EXPECT_EQ(t.platform().hit_test(id, {597, 200}), WindowHit::ResizeRight);
}

TEST_F(WindowFrame, AMaximizedWindowIsTiledEverywhereAndHasNoEdgeLeft) {
    Window& window = open(true);
    window.zoom();
    t.run_until_parked();
    const FoundElement& panel = found("window-panel");
    // The panel has no margin and covers the test platform's whole 1920 x 1080 area. It still
    // exists, unlike under server decorations, but has nothing to paint.
    EXPECT_EQ(panel.bounds, (Bounds<float>{{0, 0}, {1920, 1080}}));
    EXPECT_TRUE(panel.quads.empty()) << "no border, so nothing to paint";
    EXPECT_TRUE(panel.shadows.empty());
    EXPECT_EQ(move_to({3, 3}), CursorStyle::Arrow);
}

TEST_F(WindowFrame, ANonResizableWindowIsFramedButNeverShowsAResizeCursor) {
    Window& window = open(true, false);
    // Turning resizing off leaves the look alone: inset, radius and shadow match the resizable
    // window.
    EXPECT_EQ(window.client_inset(), 10);
    const FoundElement& panel = found("window-panel");
    EXPECT_EQ(panel.quads[0].corner_radii, Corners<float>::all(10));
    EXPECT_EQ(panel.shadows.size(), 1u);
    // One edge and two corners that give resize cursors in a resizable window must all act as
    // plain window area here, for both the cursor and the hit test.
    for (Point<float> at : {Point<float>{3, 200}, Point<float>{3, 3}, Point<float>{597, 397}}) {
        EXPECT_EQ(move_to(at), CursorStyle::Arrow);
        EXPECT_EQ(t.platform().hit_test(id, at), WindowHit::Normal);
    }
}

}  // namespace
}  // namespace quillon::app::ui::components
