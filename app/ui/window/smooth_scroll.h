#pragma once

#include <optional>

#include "app/scan/tab.h"
#include "uikit/exec/executor.h"

// Wheel scrolling of the file list eased over several frames: the list's wheel handling
// lets the framework jump the list's scroll handle and raises `wheel_pending`; each frame
// then pulls the handle back toward where the eased motion stands, until it reaches the
// wheel's target. Any other mover of the list (scroll bar, keys, reveal) wins at once.
namespace quillon::app::ui::window {

// Converts a scroll handle's offset (0 at the top, positive downwards) into the eased
// motion's offset (0 at the top, negative downwards); the same turns it back.
float flip_offset(float offset);

// Where the list's scroll handle stands this frame, in the eased motion's offsets:
// `y` from 0 down to −`extent`, `extent` ≥ 0 the most it scrolls.
struct ScrollPosition {
    float y = 0;
    float extent = 0;
};

// One frame of the eased motion of one list at `now`, with the window's scale factor
// (device pixels per px; 0 or less leaves the value unrounded). Answers the offset to
// write back to the handle, in the motion's offsets; none when the handle already shows it.
std::optional<float> step_smooth_scroll(scan::SmoothScroll& scroll, ScrollPosition at, uikit::TimePoint now,
                                        float scale);

// Steps both lists of a tab (the list body and the grid) and writes their handles;
// answers whether either still animates.
bool step_tab_scrolling(scan::TabState& tab, uikit::TimePoint now, float scale);

}  // namespace quillon::app::ui::window
