// The eased wheel scrolling of one list, as a pure step from one frame to the next.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/window/smooth_scroll.h"

namespace quillon::app::testing {
namespace {

using scan::SmoothScroll;
using ui::window::ScrollPosition;
using ui::window::step_smooth_scroll;
using namespace std::chrono_literals;

const uikit::TimePoint t0{std::chrono::seconds(100)};

float eased(float from, float to, double dt) {
    return from + (to - from) * static_cast<float>(1.0 - std::exp(-dt / 0.055));
}

struct StepCase {
    std::string name;
    SmoothScroll before;
    ScrollPosition at;
    uikit::Duration since_last;  // time since the record's last frame
    float scale;
    std::optional<float> written;
    bool animating;
    float target;
    float shown;
};

TEST(SmoothScroll, OneFrameStepsAsTheTableSays) {
    const SmoothScroll running{true, -200, t0, -100, -100, false};
    const SmoothScroll resting{false, 0, t0, -40, -40, false};
    const SmoothScroll wheeled{false, 0, t0, -40, -40, true};
    const std::vector<StepCase> cases = {
        // At rest and untouched: the handle is followed and nothing is written.
        {"rest", resting, {-40, 500}, 16ms, 1, std::nullopt, false, 0, -40},
        // Someone else moved the list (keys, reveal): followed exactly, even at rest.
        {"moved at rest", resting, {-300, 500}, 16ms, 1, std::nullopt, false, 0, -300},
        // The scroll bar moved it more than 0.01 px during a motion: followed, motion over.
        {"bar during motion", running, {-100.5f, 500}, 16ms, 1, std::nullopt, false, -200, -100.5f},
        // A wheel jump of 60 px at rest: the target is the jump, the list steps 1/120 s
        // from where it was shown, rounded to whole device pixels (scale 2: halves).
        {"wheel at rest",
         wheeled,
         {-100, 500},
         16ms,
         2,
         std::round(eased(-40, -100, 1.0 / 120) * 2) / 2,
         true,
         -100,
         std::round(eased(-40, -100, 1.0 / 120) * 2) / 2},
        // The target never passes the end of the list.
        {"wheel past the end",
         wheeled,
         {-100, 80},
         16ms,
         0,
         eased(-40, -80, 1.0 / 120),
         true,
         -80,
         eased(-40, -80, 1.0 / 120)},
        // A frame after a 2 s pause steps by 0.05 s, not 2 s.
        {"pause", running, {-100, 500}, 2s, 0, eased(-100, -200, 0.05), true, -200, eased(-100, -200, 0.05)},
        // Closer than 0.4 px ends the motion on the target itself.
        {"snap",
         SmoothScroll{true, -200, t0, -199.7f, -199.7f, false},
         {-199.7f, 500},
         1ms,
         1,
         -200.0f,
         false,
         -200,
         -200},
    };
    for (const StepCase& c : cases) {
        SmoothScroll scroll = c.before;
        const auto written = step_smooth_scroll(scroll, c.at, t0 + c.since_last, c.scale);
        ASSERT_EQ(written.has_value(), c.written.has_value()) << c.name;
        if (written) {
            EXPECT_NEAR(*written, *c.written, 1e-4) << c.name;
        }
        EXPECT_EQ(scroll.animating, c.animating) << c.name;
        EXPECT_FLOAT_EQ(scroll.target, c.target) << c.name;
        EXPECT_NEAR(scroll.shown, c.shown, 1e-4) << c.name;
        EXPECT_FALSE(scroll.wheel_pending) << c.name;
        EXPECT_EQ(scroll.last_frame, t0 + c.since_last) << c.name;
    }
}

// The list's handle as the framework keeps it between frames: the wheel moves it, the
// step writes it back.
struct List {
    float y = 0;
    float extent = 1000;
};

TEST(SmoothScroll, TwoQuickNotchesCoverBothDistancesAndEndOnTheTargetInWholeDevicePixels) {
    SmoothScroll scroll;
    List list;
    uikit::TimePoint now = t0;
    auto frame = [&] {
        now += 16ms;
        if (auto written = step_smooth_scroll(scroll, {list.y, list.extent}, now, 2)) {
            EXPECT_EQ(*written * 2, std::round(*written * 2)) << "whole device pixels";
            list.y = *written;
        }
    };
    frame();       // the first frame at rest
    list.y -= 60;  // a notch: the framework jumps the handle
    scroll.wheel_pending = true;
    frame();
    frame();
    ASSERT_TRUE(scroll.animating);
    ASSERT_GT(list.y, -60.0f);
    list.y -= 60;  // the second notch, while the first still runs
    scroll.wheel_pending = true;
    frame();
    EXPECT_FLOAT_EQ(scroll.target, -120);
    int frames = 0;
    while (scroll.animating && frames++ < 200) frame();
    EXPECT_FALSE(scroll.animating);
    EXPECT_FLOAT_EQ(list.y, -120);
    EXPECT_FALSE(step_smooth_scroll(scroll, {list.y, list.extent}, now + 16ms, 2)) << "done: nothing more is written";
}

TEST(SmoothScroll, OffsetsFlipBetweenTheHandleAndTheMotion) {
    EXPECT_FLOAT_EQ(ui::window::flip_offset(120), -120);
    EXPECT_FLOAT_EQ(ui::window::flip_offset(-120), 120);
    EXPECT_FALSE(std::signbit(ui::window::flip_offset(0)));
}

}  // namespace
}  // namespace quillon::app::testing
