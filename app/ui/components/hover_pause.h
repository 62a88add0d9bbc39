#pragma once

#include <cmath>

#include "uikit/base/geometry.h"

// Hover while a list scrolls under a still pointer: rows sliding under it must not flash
// their hover look. A scroll of more than 0.5 px (or a wheel event) pauses hover; the
// pointer moving 2 px from where it was then brings it back. Every scrolling list keeps
// one of these.
namespace quillon::app::ui::components {

struct HoverPause {
    float last_scroll_offset = 0;
    bool suppressed = false;
    uikit::Point<float> pointer_at_suppression;

    bool hover_enabled() const { return !suppressed; }
};

inline constexpr float kScrollKeepsHover = 0.5f;
inline constexpr float kMoveEndsPause = 2.0f;

// Pauses hover with the pointer where it is (a wheel event over the list).
inline void pause_hover(HoverPause& pause, uikit::Point<float> pointer) {
    pause.suppressed = true;
    pause.pointer_at_suppression = pointer;
}

// The list's scroll offset as laid out now: a change of more than 0.5 px is stored and
// pauses hover. Answers whether it paused.
inline bool note_scroll_offset(HoverPause& pause, float offset, uikit::Point<float> pointer) {
    if (std::abs(offset - pause.last_scroll_offset) <= kScrollKeepsHover) return false;
    pause.last_scroll_offset = offset;
    pause_hover(pause, pointer);
    return true;
}

// A pointer move over the list: 2 px or more from where hover was paused ends the pause.
// Answers whether it ended (the caller redraws).
inline bool end_hover_pause(HoverPause& pause, uikit::Point<float> pointer) {
    if (!pause.suppressed) return false;
    const float dx = pointer.x - pause.pointer_at_suppression.x;
    const float dy = pointer.y - pause.pointer_at_suppression.y;
    if (std::hypot(dx, dy) < kMoveEndsPause) return false;
    pause.suppressed = false;
    return true;
}

}  // namespace quillon::app::ui::components
