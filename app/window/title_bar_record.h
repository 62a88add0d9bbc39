#pragma once

#include <cstdint>
#include <optional>

#include "uikit/base/geometry.h"
#include "uikit/exec/executor.h"

namespace quillon::app::window {

// A left press on the empty part of the title bar: when and where.
struct TitlePress {
    uikit::TimePoint time;
    uikit::Point<float> at;
};

// The title bar's frame-to-frame state: where a left press on its empty part began while
// a window move may still start, the previous such press for the double press (cleared by
// a double press), and whether the last press completed one; whether it was narrower than
// 900 px in the last frame; the search box's last expanded state and how often it changed,
// which keys its width animation.
struct TitleBarRecord {
    std::optional<uikit::Point<float>> drag_origin;
    std::optional<TitlePress> last_press;
    bool double_click = false;
    bool narrow = false;
    bool search_expanded_last = false;
    std::uint64_t search_width_toggles = 0;
};

}  // namespace quillon::app::window
