#pragma once

#include <cstdint>
#include <optional>

#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/exec/executor.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"

// The two-finger swipe over the main window: a sideways touchpad scroll goes back or
// forward in the active tab's history, as the history keys do. Wheel scrolls, given in
// lines, never count.
namespace quillon::app::window::panes {

// The axis of a gesture, decided once its first 12 px are in.
inline constexpr std::uint8_t kSwipeHorizontal = 0;
inline constexpr std::uint8_t kSwipeVertical = 1;
inline constexpr std::uint8_t kSwipeUndecided = 2;

// The gesture under way, kept by the window and never saved. Gestures are cut by pauses
// between events in gap mode, and follow the platform's scroll phases otherwise. Whether
// an inner scroll area took the gesture is the window's `swipe_blocked`.
struct SwipeState {
    std::optional<uikit::TimePoint> last_event;  // gap mode: the previous event
    uikit::Point<float> accumulated;             // the gesture's pixel deltas, summed
    bool gap_mode = false;
    bool active = false;     // phase mode: started and not ended
    bool triggered = false;  // gap mode: the gesture navigated already
    std::uint8_t axis = kSwipeUndecided;
};

enum class SwipeDirection : std::uint8_t { back, forward };

// Adds one pixel scroll, arriving at `now`, to the gesture; `blocked` is cleared when a
// gesture starts and keeps it from navigating while set. Answers where to go when the
// gesture navigates with this event: at most once a gesture in gap mode, at its end in
// phase mode.
std::optional<SwipeDirection> track_swipe(SwipeState& swipe, bool& blocked, uikit::Point<float> delta,
                                          uikit::TouchPhase phase, bool shift, uikit::TimePoint now);

// The root's scroll-wheel listener: tracks the scrolls that reach the window while the
// setting is on and nothing covers the files, and goes back or forward when a gesture
// qualifies, unless a text input holds the keyboard or a popup menu is open.
void swipe_gesture(window::QuillonWindow& w, const uikit::ScrollWheelEvent& event, uikit::Window& window,
                   uikit::Ctx<window::QuillonWindow>& cx);

}  // namespace quillon::app::window::panes
