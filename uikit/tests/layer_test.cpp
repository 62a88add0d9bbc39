/*
 * Tests how a Layer is lifted out of the normal paint and hit order while keeping its place in the
 * element tree. Each test gives a Harness a build function, which opens a 400 by 300 test window,
 * then sends input and reads back a log, counters or the finished frame. Build functions capture
 * test locals by reference, so changing a local shows up once another frame is requested and run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/element/layer.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;

struct View {
    std::function<Element(Window&, Ctx<View>&)> build;
    Element render(Window& window, Ctx<View>& cx) { return build(window, cx); }
};

class Harness {
public:
    // View{build} copies the function, so the view still has it after this constructor's parameter
    // is gone.
    explicit Harness(std::function<Element(Window&, Ctx<View>&)> build) {
        auto opened = t.app().open_window<View>({.title = "test", .size = {400, 300}}, [&](Window&, App& app) {
            return app.create<View>([&](Ctx<View>&) { return View{build}; });
        });
        handle = *opened;
        window = t.app().window(handle.id());
        t.run_until_parked();
    }
    const Frame& frame() const { return window->frame(); }
    // Runs pending work after the event, so callers can check results as soon as this returns.
    void send(const InputEvent& event) {
        t.platform().input(handle.id(), event);
        t.run_until_parked();
    }
    // Sends press and release at one point with no move before them, so any hover change comes
    // from the click itself.
    void click(Point<float> p) {
        send(MouseDownEvent{MouseButton::Left, p, {}, 1});
        send(MouseUpEvent{MouseButton::Left, p, {}, 1});
    }

    // Declared first and therefore destroyed last, after the handle that refers to its window.
    TestApp t;
    WindowHandle<View> handle;
    Window* window = nullptr;
};

// A full-window box that records presses under the name of its id.
Box pad(const char* name, std::vector<std::string>& log) {
    // The handler keeps a reference to log and does not stop the event, so one press is recorded
    // by each pad under the pointer.
    Box b;
    b.id(name)
        .size_full()
        .bg(rgb8(0x202020))
        .on_mouse_down(MouseButton::Left, [name, &log](const MouseDownEvent&, EventCx&) { log.push_back(name); });
    return b;
}

TEST(Layer, StacksAboveTheTreeByPriorityThenInTheOrderMet) {
    std::vector<std::string> log;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        return Box()
            .size_full()
            .child(Box().w(px(10)).h(px(10)).child(Layer(pad("menu-1", log), 2)))
            .child(Layer(pad("overlay", log), 0))
            .child(pad("content", log))
            .child(Layer(pad("menu-2", log), 2));
    });
    // Hits go topmost first.
    h.send(MouseDownEvent{MouseButton::Left, {200, 150}, {}, 1});
    // Both menus have priority 2, and menu-2 is met later, so it lies on top. The overlay at 0
    // comes next, and content is last although it follows the overlay in the tree.
    EXPECT_EQ(log, (std::vector<std::string>{"menu-2", "menu-1", "overlay", "content"}));

    // Painted in the same order, bottom first, and placed against the window.
    std::vector<std::uint32_t> orders;
    for (const char* name : {"content", "overlay", "menu-1", "menu-2"}) {
        const FoundElement* f = h.frame().find(name);
        ASSERT_NE(f, nullptr) << name;
        // The background is the one quad a pad paints, so its order stands for the whole element.
        ASSERT_EQ(f->quads.size(), 1u) << name;
        orders.push_back(f->quads[0].order);
        if (std::string(name) != "content") {
            // menu-1 sits in a 10 by 10 box, yet size_full gives it the window's width of 400.
            EXPECT_EQ(f->bounds.size.width, 400) << name;
        }
    }
    EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end()));
    EXPECT_EQ(h.frame().find("menu-1")->bounds.origin.y, 0);
}

TEST(Layer, ABlockingLayerStopsHoverAndClicksBehindIt) {
    std::vector<std::string> log;
    int clicks = 0, hovers = 0;
    bool open = false;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Box root;
        root.size_full().child(Box()
                                   .id("button")
                                   .w(px(100))
                                   .h(px(40))
                                   .on_click([&](const ClickEvent&, EventCx&) { ++clicks; })
                                   .on_hover([&](bool, EventCx&) { ++hovers; }));
        // Read again on each build, so the layer appears in the first frame built after open turns
        // true.
        if (open)
            root.child(Layer(Box().id("dismiss").size_full().occlude().on_mouse_down(
                                 MouseButton::Left, [&](const MouseDownEvent&, EventCx&) { log.push_back("dismiss"); }),
                             2));
        return root;
    });
    h.click({50, 20});
    EXPECT_EQ(clicks, 1);
    // The pointer entering the button counts once, and the release does not add another.
    EXPECT_EQ(hovers, 1);

    open = true;
    // Setting a local does not tell the window anything, so a new frame has to be asked for.
    h.window->request_frame();
    h.t.run_until_parked();
    h.send(MouseMoveEvent{{300, 200}, std::nullopt, {}});  // leave the button
    h.send(MouseMoveEvent{{50, 20}, std::nullopt, {}});    // back over it, under the layer
    h.click({50, 20});
    EXPECT_EQ(clicks, 1);
    // One enter from the first click plus one leave makes 2. Coming back over the button under the
    // occluding layer would make 3 if it were let through.
    EXPECT_EQ(hovers, 2);  // only the leave
    EXPECT_EQ(log, (std::vector<std::string>{"dismiss"}));
    EXPECT_FALSE(h.frame().find("button")->hovered);
}

TEST(Layer, KeysReachLayerContentThroughItsPlaceInTheTree) {
    std::vector<std::string> log;
    FocusHandle item;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        return Box()
            .size_full()
            .on_key_down([&](const KeyDownEvent& e, EventCx&) { log.push_back("root " + e.key); })
            .child(Box().overflow_hidden().w(px(20)).h(px(20)).child(
                Layer(Box().id("item").w(px(50)).h(px(50)).track_focus(item).on_key_down(
                          [&](const KeyDownEvent& e, EventCx&) { log.push_back("item " + e.key); }),
                      2)));
    });
    // Handles come from the app, which exists once the Harness does. The first frame was built
    // with an empty handle, so another is needed for track_focus to see this one before it is
    // focused.
    item = h.t.app().focus_handle();
    h.window->request_frame();
    h.t.run_until_parked();
    h.window->focus(item);
    h.send(KeyDownEvent{"escape", {}, std::nullopt, false});
    // The key goes to the focused item first and then out to the root, following the tree and not
    // the stacking order.
    EXPECT_EQ(log, (std::vector<std::string>{"item escape", "root escape"}));
    // Not clipped by the box it stands in.
    h.click({40, 40});
    // The point 40, 40 is outside the 20 by 20 box that hides overflow but inside the 50 by 50
    // item. The item already had focus, and the click must leave it there.
    EXPECT_TRUE(item.is_focused(*h.window));
}

}  // namespace
