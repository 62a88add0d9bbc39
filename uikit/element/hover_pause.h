#pragma once

#include <cmath>
#include <optional>

#include "uikit/base/geometry.h"

// Hover while a list scrolls under a still pointer: rows sliding under it must not flash
// their hover look. A scroll of more than 0.5 px (or a wheel event) pauses hover where
// the pointer stands; moving it 2 px away (in x or in y) brings hover back. Every
// scrolling list keeps one pause.
namespace quillon::uikit {

inline constexpr float kScrollKeepsHover = 0.5f;
inline constexpr float kMoveEndsPause = 2.0f;

// The list's scroll offset as laid out now: a change of more than 0.5 px from
// `last_offset` is stored there. Answers whether the list scrolled.
inline bool note_scroll_offset(float& last_offset, float offset) {
    if (std::abs(offset - last_offset) <= kScrollKeepsHover) return false;
    last_offset = offset;
    return true;
}

// Whether a pointer at `pointer` ends a pause made with the pointer at `paused_at`.
inline bool ends_hover_pause(Point<float> paused_at, Point<float> pointer) {
    return std::abs(pointer.x - paused_at.x) >= kMoveEndsPause || std::abs(pointer.y - paused_at.y) >= kMoveEndsPause;
}

// The pause of one list.
struct HoverPause {
    float last_scroll_offset = 0;
    std::optional<Point<float>> paused_at;

    bool hover_enabled() const { return !paused_at; }
};

// A wheel event over the list, or a layout that found the list scrolled: hover pauses.
inline void pause_hover(HoverPause& pause, Point<float> pointer) {
    pause.paused_at = pointer;
}

// A pointer move over the list: far enough from where hover paused, the pause ends.
// Answers whether it ended (the caller redraws).
inline bool end_hover_pause(HoverPause& pause, Point<float> pointer) {
    if (!pause.paused_at || !ends_hover_pause(*pause.paused_at, pointer)) return false;
    pause.paused_at.reset();
    return true;
}

}  // namespace quillon::uikit
