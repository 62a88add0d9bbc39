/*
 * Turns frame time into animation progress. Each draw looks up a clock by window and element id,
 * stamps it with the frame number, and reports elapsed time over duration, which the easing curves
 * then shape. The stamps decide which clocks survive.
 */
#include "uikit/anim/animation.h"

#include <algorithm>
#include <cmath>

namespace quillon::uikit {

// The halves meet at t = 0.5, where both give 0.5.
float ease_in_out(float t) {
    return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
}

float ease_out_quint(float t) {
    return 1 - std::pow(1 - t, 5.0f);
}

float pulse_curve(float t) {
    return std::sin(t * 3.14159265f);
}

AnimationClocks::Progress AnimationClocks::progress(Window& window, const ElementId& id, const AnimationSpec& spec) {
    const std::uint64_t w = window.id().value;
    const std::uint64_t frame = window.frame_number();
    // The first animation of a frame drops the clocks the previous frame did not draw.
    if (auto& swept = swept_[w]; swept != frame) {
        swept = frame;
        std::erase_if(clocks_,
                      [&](const auto& entry) { return entry.first.first == w && entry.second.seen + 1 < frame; });
    }
    const TimePoint now = window.app().now();
    // An existing clock keeps its start; only a new or swept id begins at `now`.
    Clock& clock = clocks_.try_emplace({w, id}, Clock{now, frame}).first->second;
    clock.seen = frame;
    // Returns after the stamp, so `was_drawn` still sees it, and before the division by zero.
    if (spec.duration <= Duration::zero()) return {1, false};
    const double elapsed = std::chrono::duration<double>(now - clock.start).count();
    const double length = std::chrono::duration<double>(spec.duration).count();
    double t = elapsed / length;
    // 2.5 durations elapsed gives 0.5.
    if (spec.repeat) return {static_cast<float>(t - std::floor(t)), true};
    if (t >= 1) return {1, false};
    return {static_cast<float>(std::max(0.0, t)), true};
}

bool AnimationClocks::was_drawn(const Window& window, const ElementId& id) const {
    const auto found = clocks_.find({window.id().value, id});
    // Stale clocks can linger until the next sweep, hence the check: at frame 10, a stamp of 9
    // passes and 8 fails.
    return found != clocks_.end() && found->second.seen + 1 >= window.frame_number();
}

AnimationClocks& animation_clocks(App& app) {
    if (!app.has_global<AnimationClocks>()) app.set_global(AnimationClocks{});
    return app.global<AnimationClocks>();
}

}  // namespace quillon::uikit
