#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "uikit/anim/animation.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;

struct View {
    std::function<Element(Window&, Ctx<View>&)> build;
    Element render(Window& window, Ctx<View>& cx) { return build(window, cx); }
};

// A box whose width follows the animation "grow" from 0 to 100 px, under `key` and, when
// set, a second box under `other`.
struct Grower {
    TestApp t;
    std::string key = "a";
    std::optional<std::string> other;
    bool shown = true;
    AnimationSpec spec{100ms};
    std::function<void(Window&)> while_rendering;
    WindowHandle<View> handle;
    Window* window = nullptr;

    Grower(bool repeat = false) {
        spec.repeat = repeat;
        auto opened = t.app().open_window<View>({.title = "test", .size = {400, 300}}, [&](Window&, App& app) {
            return app.create<View>([&](Ctx<View>&) {
                return View{[&](Window& w, Ctx<View>&) -> Element {
                    if (while_rendering) while_rendering(w);
                    Box root;
                    root.size_full();
                    auto grow = [&](const std::string& k) {
                        return animated(w, Box().h(px(10)), ElementId("grow", k), spec,
                                        [](Box b, float t) { return std::move(b.w(px(100 * t))); });
                    };
                    if (shown) root.child(grow(key));
                    if (other) root.child(grow(*other));
                    return root;
                }};
            });
        });
        handle = *opened;
        window = t.app().window(handle.id());
        t.run_until_parked();
    }
    float width() const { return width_of(key); }
    float width_of(const std::string& k) const {
        const FoundElement* f = window->frame().find(ElementId("grow", k));
        return f ? f->bounds.size.width : -1;
    }
    void frame_after(Duration d) {
        t.advance(d);
        window->request_frame();
        t.run_until_parked();
    }
};

TEST(Animation, ClockStartsWhenFirstDrawnAndRestartsOnANewKey) {
    Grower g;
    EXPECT_FLOAT_EQ(g.width(), 0);
    EXPECT_TRUE(g.window->is_dirty());  // running: another frame is asked for
    g.frame_after(40ms);
    EXPECT_NEAR(g.width(), 40, 1e-3);
    g.frame_after(100ms);
    EXPECT_FLOAT_EQ(g.width(), 100);
    EXPECT_FALSE(g.window->is_dirty());  // done: no more frames

    g.key = "b";
    g.frame_after(10ms);
    EXPECT_FLOAT_EQ(g.width(), 0);
    g.frame_after(50ms);
    EXPECT_NEAR(g.width(), 50, 1e-3);

    // Not drawn for a frame: the clock goes, and starts again when drawn again.
    g.shown = false;
    g.frame_after(10ms);
    g.shown = true;
    g.frame_after(10ms);
    EXPECT_FLOAT_EQ(g.width(), 0);
}

// The pointer leaving one card and entering the next: both run at once, each on its own
// clock, and the frames stop when both are done.
TEST(Animation, DistinctKeysOfOneNameRunSideBySide) {
    Grower g;
    g.frame_after(50ms);
    g.other = "b";
    g.frame_after(0ms);
    EXPECT_NEAR(g.width_of("a"), 50, 1e-3);
    EXPECT_FLOAT_EQ(g.width_of("b"), 0);
    g.frame_after(30ms);
    EXPECT_NEAR(g.width_of("a"), 80, 1e-3);
    EXPECT_NEAR(g.width_of("b"), 30, 1e-3);
    g.frame_after(20ms);
    EXPECT_FLOAT_EQ(g.width_of("a"), 100);
    EXPECT_NEAR(g.width_of("b"), 50, 1e-3);
    EXPECT_TRUE(g.window->is_dirty());
    g.frame_after(50ms);
    EXPECT_FLOAT_EQ(g.width_of("a"), 100);
    EXPECT_FLOAT_EQ(g.width_of("b"), 100);
    EXPECT_FALSE(g.window->is_dirty());
}

// A view keyed by a state asks, while it renders, whether the other state was on screen:
// only a change of state seen in the frame before counts, never a first draw or one after
// a gap.
TEST(Animation, WasDrawnAnswersForTheFrameBefore) {
    Grower g;
    const AnimationClocks& clocks = animation_clocks(g.t.app());
    std::optional<bool> a_before, b_before;
    g.while_rendering = [&](Window& w) {
        a_before = clocks.was_drawn(w, ElementId("grow", "a"));
        b_before = clocks.was_drawn(w, ElementId("grow", "b"));
    };
    const auto draw_one = [&] {
        g.window->request_frame();
        g.t.run_until_parked();
    };
    g.key = "b";
    draw_one();
    EXPECT_EQ(a_before, true) << "the frame before drew a";
    EXPECT_EQ(b_before, false) << "b is drawn for the first time";
    draw_one();
    EXPECT_EQ(a_before, false);
    EXPECT_EQ(b_before, true);
    g.shown = false;
    draw_one();
    g.shown = true;
    draw_one();
    EXPECT_EQ(b_before, false) << "after a gap";
}

TEST(Animation, ARepeatingOneLoopsWhileDrawn) {
    Grower g(true);
    g.frame_after(130ms);
    EXPECT_NEAR(g.width(), 30, 1e-3);
    EXPECT_TRUE(g.window->is_dirty());
    g.frame_after(1000ms);
    EXPECT_NEAR(g.width(), 30, 1e-3);
    g.shown = false;
    g.frame_after(10ms);
    EXPECT_FALSE(g.window->is_dirty());
}

// The real loop: a window that asks for its next frame while drawing gets it without
// any event arriving (the platform would otherwise wait for one).
TEST(Animation, TheLoopDrawsTheFramesAWindowAsksForWhileDrawing) {
    TestApp t;
    int frames = 0;
    std::atomic<bool> rescued = false;
    std::thread watchdog;
    t.app().run([&](App& app) {
        (void)app.open_window<View>({.title = "test", .size = {100, 100}}, [&](Window&, App& a) {
            return a.create<View>([&](Ctx<View>&) {
                return View{[&](Window& w, Ctx<View>&) -> Element {
                    if (++frames < 3)
                        w.request_frame();
                    else
                        t.app().quit();
                    return Box().size_full();
                }};
            });
        });
        watchdog = std::thread([&] {
            for (int i = 0; i < 500 && !t.app().is_quitting(); ++i) std::this_thread::sleep_for(10ms);
            if (t.app().is_quitting()) return;
            rescued = true;
            t.app().quit();
        });
    });
    watchdog.join();
    EXPECT_FALSE(rescued) << "the loop slept with a frame due";
    EXPECT_EQ(frames, 3);
}

// A minimized window that keeps asking for frames does not keep the loop busy: it is
// drawn again when it shows.
TEST(Animation, AHiddenWindowAskingForFramesLetsTheLoopSleep) {
    TestApp t;
    int frames = 0;
    auto opened = t.app().open_window<View>({.title = "test", .size = {100, 100}}, [&](Window&, App& a) {
        return a.create<View>([&](Ctx<View>&) {
            return View{[&](Window& w, Ctx<View>&) -> Element {
                ++frames;
                w.request_frame();
                return Box().size_full();
            }};
        });
    });
    t.run_until_parked();
    t.platform().set_hidden(opened->id(), true);
    const int before = frames;
    std::thread quitter([&] {
        std::this_thread::sleep_for(100ms);
        t.app().quit();
    });
    t.app().run([](App&) {});
    quitter.join();
    // One frame as the loop starts and one as the quit wakes it; a busy loop draws thousands.
    EXPECT_LE(frames - before, 2);
}

TEST(Animation, EasingsRunFromZeroToOne) {
    for (auto* f : {&linear, &ease_in_out, &ease_out_quint}) {
        EXPECT_NEAR(f(0), 0, 1e-6);
        EXPECT_NEAR(f(1), 1, 1e-6);
    }
    EXPECT_NEAR(pulse_curve(0.5f), 1, 1e-6);
    EXPECT_NEAR(pulse_curve(1), 0, 1e-6);
}

}  // namespace
