#include "app/ui/window/smooth_scroll.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillon::app::ui::window {

namespace {

constexpr double kIdleStep = 1.0 / 120;  // s: a frame with nothing measured to go by
constexpr double kLongestStep = 0.05;    // s: a frame after a pause steps no further
constexpr double kTimeConstant = 0.055;  // s: the easing's exponential decay
constexpr float kSnap = 0.4f;            // px: closer than this ends on the target
constexpr float kFollow = 0.01f;         // px: a bigger change was someone else's move
constexpr float kUnchanged = 1.1920929e-7f;

double frame_step(const scan::SmoothScroll& scroll, uikit::TimePoint now) {
    if (!scroll.last_frame || !scroll.animating) return kIdleStep;
    const double elapsed = std::chrono::duration<double>(now - *scroll.last_frame).count();
    return std::clamp(elapsed, 0.0, kLongestStep);
}

}  // namespace

float flip_offset(float offset) {
    return offset == 0 ? 0.0f : -offset;
}

std::optional<float> step_smooth_scroll(scan::SmoothScroll& scroll, ScrollPosition at, uikit::TimePoint now,
                                        float scale) {
    const double dt = frame_step(scroll, now);
    scroll.last_frame = now;

    if (scroll.wheel_pending) {
        scroll.wheel_pending = false;
        if (!scroll.animating) scroll.previous = scroll.shown;
        // A notch during a running motion extends its target, so that both distances count.
        const float base = scroll.animating ? scroll.target : scroll.shown;
        scroll.target = std::clamp(base + (at.y - scroll.shown), -std::max(at.extent, 0.0f), 0.0f);
        scroll.animating = true;
    } else if (!scroll.animating || std::abs(at.y - scroll.shown) > kFollow) {
        scroll.shown = scroll.previous = at.y;
        scroll.animating = false;
        return std::nullopt;
    }

    const float k = static_cast<float>(1.0 - std::exp(-dt / kTimeConstant));
    scroll.previous += (scroll.target - scroll.previous) * k;
    if (std::abs(scroll.target - scroll.previous) < kSnap) {
        scroll.previous = scroll.target;
        scroll.animating = false;
    }
    float value = scroll.previous;
    if (scale > 0) value = std::round(value * scale) / scale;
    scroll.shown = value;
    if (std::abs(value - at.y) > kUnchanged) return value;
    return std::nullopt;
}

bool step_tab_scrolling(scan::TabState& tab, uikit::TimePoint now, float scale) {
    const ScrollPosition list{flip_offset(tab.list_scroll.offset()), tab.list_scroll.max_offset()};
    if (auto write = step_smooth_scroll(tab.list_smooth, list, now, scale))
        tab.list_scroll.set_offset(flip_offset(*write));
    const ScrollPosition grid{flip_offset(tab.grid_scroll.offset()), tab.grid_scroll.max_offset()};
    if (auto write = step_smooth_scroll(tab.grid_smooth, grid, now, scale))
        tab.grid_scroll.set_offset(flip_offset(*write));
    return tab.list_smooth.animating || tab.grid_smooth.animating;
}

}  // namespace quillon::app::ui::window
