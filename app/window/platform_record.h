#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/startup/perf/perf.h"
#include "app/window/panes/swipe.h"
#include "uikit/exec/executor.h"

namespace quillon::app::window {

// The local offset from UTC as three signed parts.
struct UtcOffset {
    std::int8_t hours = 0;
    std::int8_t minutes = 0;
    std::int8_t seconds = 0;

    std::int32_t total_seconds() const { return hours * 3600 + minutes * 60 + seconds; }
    bool operator==(const UtcOffset&) const = default;
};

// The offset of `seconds` east of UTC; zero when it is 26 hours or more either way.
UtcOffset utc_offset_from_seconds(std::int64_t seconds);
// The local offset now, through the C library; zero when the conversion fails.
UtcOffset local_utc_offset_now();

// The platform window as this window knows it: the title last given to it, whether it is
// hidden, the changes of its bounds, when it started opening, the two-finger swipe, the
// local offset from UTC and the measuring harness's record.
struct PlatformRecord {
    std::string title;
    bool hidden = false;
    // Raised by every change of the window's bounds; a geometry save goes ahead only
    // while it still holds the value its change gave it.
    std::uint64_t bounds_generation = 0;
    // When the window started opening, on the loop's clock.
    uikit::TimePoint opened_at{};
    // The two-finger swipe under way; cut by pauses, since the platform reports no phases.
    panes::SwipeState swipe;
    // Raised by a wheel over an element that scrolls sideways itself (the workspace
    // manager's strip): the file list's swipe then leaves the current scroll gesture
    // alone, so it never turns into back or forward.
    bool swipe_blocked = false;
    UtcOffset utc_offset;
    // The measuring harness's record while a scripted run measures this window.
    std::optional<startup::perf::PerfStats> perf;
};

}  // namespace quillon::app::window
