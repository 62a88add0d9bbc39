#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "uikit/base/color.h"
#include "uikit/base/element_id.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"
#include "uikit/exec/executor.h"

// The scroll bar every scrolling list draws beside itself: its metrics as read from the
// list's handle, the one thumb geometry all bars share, dragging and track presses, and a
// rail element that paints it.
namespace quillon::uikit {

// A list's scroll position and extent, in px.
struct ScrollbarMetrics {
    float top = 0;         // window y of the visible area
    float offset = 0;      // scrolled distance, 0 at the top
    float max_offset = 0;  // content length minus visible length; 0 when all fits
    float viewport = 0;    // height of the visible area
    friend bool operator==(const ScrollbarMetrics&, const ScrollbarMetrics&) = default;
};

// What a scroll bar moves: a fixed-row list or plain scroll area, or a variable-height list.
using ScrollTarget = std::variant<ScrollHandle, VarListState>;

ScrollbarMetrics scrollbar_metrics(const ScrollHandle& handle);
// Before its first layout a variable-height list has top and viewport 0; during a
// scroll-bar drag its content height is the one taken when the drag began.
ScrollbarMetrics scrollbar_metrics(const VarListState& list);
ScrollbarMetrics scrollbar_metrics(const ScrollTarget& target);

// Sets the scroll offset to `y` px from the top; a variable-height list that has not been
// laid out yet stays where it is.
void set_scroll_offset(const ScrollTarget& target, float y);

namespace scrollbar {
inline constexpr float inset = 3;          // track inset at each end and from the right edge
inline constexpr float min_thumb = 28;     // shortest thumb
inline constexpr float min_viewport = 34;  // a bar needs a viewport longer than this
inline constexpr float rail_width = 14;    // the hit strip at the list's right edge
inline constexpr float thumb_width = 3;
inline constexpr float thumb_width_expanded = 8;  // while hovered or dragged
}  // namespace scrollbar

// The thumb as every bar places it; lengths in px, `top` from the top of the track.
struct ThumbGeometry {
    float track = 0;
    float length = 0;
    float travel = 0;  // track minus thumb length
    float top = 0;
};

// None when the list has no bar: a maximum offset below 1 px, or a viewport of 34 px or less.
std::optional<ThumbGeometry> thumb_geometry(const ScrollbarMetrics& metrics);

// The offset that puts the thumb, grabbed `grab` px below its top, under the pointer at
// window y `pointer_y`; clamped to [0, max offset].
float offset_for_thumb(const ScrollbarMetrics& metrics, float pointer_y, float grab);

// Moves the list so that the thumb follows the pointer; nothing when there is no bar.
void drag_scrollbar_to(const ScrollTarget& target, float pointer_y, float grab);

// A press in the track at window y `pointer_y`: on the thumb it grabs the thumb where it
// was pressed and the list stays; elsewhere the list jumps so that the thumb's middle is
// under the pointer. None when there is no bar.
struct TrackPress {
    float grab = 0;
    std::optional<float> offset;  // the new offset, when the list jumps
};
std::optional<TrackPress> press_track(const ScrollbarMetrics& metrics, float pointer_y);

// How long a rail stays after the last movement, and its fades.
namespace scrollbar {
inline constexpr Duration linger = std::chrono::milliseconds(800);
inline constexpr Duration fade_in = std::chrono::milliseconds(90);
inline constexpr Duration fade_out = std::chrono::milliseconds(240);
inline constexpr Duration widen = std::chrono::milliseconds(120);
inline constexpr float moved = 0.5f;  // px of movement that count as scrolling
// Movements further apart than this start the speed afresh; closer ones count as at
// least this far apart, so that two updates in one frame do not make a huge speed.
inline constexpr Duration speed_gap = std::chrono::milliseconds(250);
inline constexpr Duration speed_shortest = std::chrono::nanoseconds(1'000'000'000 / 240);
inline constexpr float speed_weight = 0.4f;  // of each new sample against the smoothed speed
}  // namespace scrollbar

// What a rail keeps between frames; the list's owner holds it. Copies share one state.
class ScrollbarRail {
public:
    ScrollbarRail();

    struct State {
        std::optional<float> last_offset;
        std::optional<TimePoint> last_scroll;
        std::optional<TimePoint> hidden_at;
        std::optional<float> drag;  // the grab distance while the thumb is dragged
        std::optional<TimePoint> visibility_changed_at;
        std::optional<TimePoint> width_changed_at;  // the last change of hovered or dragged
        // The smoothed scroll speed in viewport lengths per second; 0 while the rail
        // is hidden. Lists show their position label when it is high.
        float velocity = 0;
        bool visible = false;
        bool hovered = false;
        Task<void> fade;  // wakes the window when the rail's time is up
    };
    State& state() const { return *state_; }
    bool dragging() const { return state_->drag.has_value(); }
    bool visible() const { return state_->visible; }
    float velocity() const { return state_->velocity; }

private:
    std::shared_ptr<State> state_;
};

// The rail of the list behind `target`, built while rendering: an absolute element at the
// right edge of its relative parent, which must cover the list's visible area. Its
// elements' ids are `id` followed by "-visibility", "-thumb" and "-drag", so that a view
// may name its own elements `id` followed by "-fade" or "-label". It shows
// while the list scrolls and for a while after, and while the pointer is over its strip;
// its thumb widens on hover, can be dragged, and a press in the track jumps there. `color`
// is the thumb's and the track's colour before their opacities. Nothing when the list
// has no bar.
Element scrollbar_rail(Window& window, const ElementId& id, const ScrollTarget& target, const ScrollbarRail& rail,
                       Rgba color);

}  // namespace quillon::uikit
