/*
 * Turns sideways pixel scrolls into back and forward commands. swipe_gesture drops events while
 * the window's state rules swipes out and hands the rest to track_swipe, which follows the gesture
 * by pauses or by scroll phases, depending on `gap_mode`. Both trackers sum the deltas into the
 * same SwipeState, settle the axis early and let qualifying judge the sum. That state lives in the
 * window's platform record between events, so a dropped event leaves a gesture as it was.
 */
#include "app/window/panes/swipe.h"
#include "app/settings/command_ids.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/modal.h"

#include <chrono>
#include <cmath>
#include <string_view>

#include "app/settings/process_cells.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/panes/quick_view_state.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/app.h"

namespace quillon::app::window::panes {
namespace {

constexpr std::string_view kLog = "quillon::ui";

// Measured as |x| + |y|, so slanted movement reaches it sooner than its straight-line length
// would.
constexpr float kAxisDistance = 12;
constexpr float kHorizontalFactor = 1.5f;
constexpr float kSwipeDistance = 80;
// The sideways sum must be at least twice the vertical one: (80, 40) still qualifies, (80, 41)
// does not.
constexpr float kStraightness = 2;
constexpr std::chrono::nanoseconds kGestureGap{200'000'000};

// Settles the axis once the gesture has moved far enough.
void decide_axis(SwipeState& swipe) {
    // The axis is settled once per gesture. Later drift cannot change it; the straightness test in
    // qualifying catches that instead.
    if (swipe.axis != kSwipeUndecided) return;
    const float x = std::abs(swipe.accumulated.x);
    const float y = std::abs(swipe.accumulated.y);
    if (x + y < kAxisDistance) return;
    // A sum of (9, 6) is horizontal, since 9 >= 1.5 * 6; (9, 7) is vertical, since 9 < 10.5, and
    // can no longer navigate however far it goes sideways afterwards.
    swipe.axis = x >= kHorizontalFactor * y ? kSwipeHorizontal : kSwipeVertical;
}

// A long, straight, sideways gesture that no inner area took.
std::optional<SwipeDirection> qualifying(const SwipeState& swipe, bool blocked) {
    const float x = std::abs(swipe.accumulated.x);
    const float y = std::abs(swipe.accumulated.y);
    if (blocked || swipe.axis != kSwipeHorizontal || x < kSwipeDistance || kStraightness * y > x) return std::nullopt;
    // The sign of the whole sum decides, not that of the last event.
    return swipe.accumulated.x > 0 ? SwipeDirection::back : SwipeDirection::forward;
}

std::optional<SwipeDirection> track_by_gaps(SwipeState& swipe, bool& blocked, uikit::Point<float> delta, bool shift,
                                            uikit::TimePoint now) {
    // The very first event starts a gesture. A pause of exactly 200 ms still continues one, and so
    // does a `now` earlier than the last event, which is caught before the subtraction.
    const bool continues = swipe.last_event && (now < *swipe.last_event || now - *swipe.last_event <= kGestureGap);
    // Stored before the early return below, so events after a navigation keep the gesture alive: a
    // long run-out of scrolls cannot navigate a second time until a pause cuts it.
    swipe.last_event = now;
    if (!continues) {
        swipe.triggered = false;
        blocked = false;
        swipe.accumulated = {};
        swipe.axis = kSwipeUndecided;
    }
    // Scrolls with shift held add nothing to the sum, yet they have already renewed the gesture's
    // time.
    if (shift || swipe.triggered) return std::nullopt;
    swipe.accumulated = swipe.accumulated + delta;
    decide_axis(swipe);
    const std::optional<SwipeDirection> direction = qualifying(swipe, blocked);
    if (direction) swipe.triggered = true;
    return direction;
}

std::optional<SwipeDirection> track_by_phases(SwipeState& swipe, bool& blocked, uikit::Point<float> delta,
                                              uikit::TouchPhase phase) {
    switch (phase) {
        case uikit::TouchPhase::Started:
            swipe.active = true;
            // Replaces the previous gesture's sum, which is left standing when that gesture ends.
            swipe.accumulated = delta;
            blocked = false;
            swipe.axis = kSwipeUndecided;
            decide_axis(swipe);
            return std::nullopt;
        case uikit::TouchPhase::Moved:
            // A move or end without a start, such as after the state was dropped by a phaseless
            // scroll, is ignored.
            if (!swipe.active) return std::nullopt;
            swipe.accumulated = swipe.accumulated + delta;
            decide_axis(swipe);
            return std::nullopt;
        case uikit::TouchPhase::Ended:
            if (!swipe.active) return std::nullopt;
            swipe.active = false;
            // The last event's delta counts too, and may be what carries the sum past 80.
            swipe.accumulated = swipe.accumulated + delta;
            decide_axis(swipe);
            return qualifying(swipe, blocked);
        case uikit::TouchPhase::None:
            break;
    }
    // A scroll without a phase abandons the gesture under way; its later moves and end then do
    // nothing.
    swipe.active = false;
    return std::nullopt;
}

std::string_view phase_name(uikit::TouchPhase phase) {
    switch (phase) {
        case uikit::TouchPhase::Started:
            return "started";
        case uikit::TouchPhase::Moved:
            return "moved";
        case uikit::TouchPhase::Ended:
            return "ended";
        case uikit::TouchPhase::None:
            break;
    }
    return "none";
}

void trace(const uikit::ScrollWheelEvent& event) {
    const char* unit = event.delta.unit == uikit::ScrollDelta::Unit::Pixels ? "px" : "lines";
    QLOG_WARN(kLog, "swipe: delta={}({}, {}) phase={} at=({}, {}) shift={}", unit, event.delta.delta.x,
              event.delta.delta.y, phase_name(event.phase), event.position.x, event.position.y, event.modifiers.shift);
}

// While the tour shows, the user acts on the window at its stops, not while it offers
// itself.
bool tour_lets_user_act(const window::QuillonWindow& w) {
    // The order matters: the guide's state is read only once a guide is known to exist and to be
    // running.
    return !w.tour->guide || !w.tour->guide->running() || !w.tour->guide->state()->offer;
}

}  // namespace

std::optional<SwipeDirection> track_swipe(SwipeState& swipe, bool& blocked, uikit::Point<float> delta,
                                          uikit::TouchPhase phase, bool shift, uikit::TimePoint now) {
    if (swipe.gap_mode) return track_by_gaps(swipe, blocked, delta, shift, now);
    return track_by_phases(swipe, blocked, delta, phase);
}

void swipe_gesture(window::QuillonWindow& w, const uikit::ScrollWheelEvent& event, uikit::Window& window,
                   uikit::Ctx<window::QuillonWindow>& cx) {
    // Comes before the checks, so scrolls that are then ignored are traced as well.
    if (settings::swipe_trace_enabled()) trace(event);
    if (!w.settings.swipe_navigation || event.delta.unit != uikit::ScrollDelta::Unit::Pixels ||
        w.modal->holds_dialog() || file_peek_shown(w) || w.settings_open || !tour_lets_user_act(w))
        return;

    const std::optional<SwipeDirection> direction =
        track_swipe(w.platform->swipe, w.platform->swipe_blocked, event.delta.delta, event.phase, event.modifiers.shift,
                    cx.app().now());
    // Checked after tracking, so the gesture is spent even when it may not navigate: in gap mode,
    // closing the menu halfway through does not let the rest of the same swipe go back.
    if (!direction || commands::focus_target(w) || w.modal->holds_menu()) return;

    if (w.tour->guide) w.tour->guide->note_action(settings::tour::TourAction::swipe);
    commands::dispatch_command(
        w, *direction == SwipeDirection::back ? settings::CommandId::go_back : settings::CommandId::go_forward,
        settings::CommandFrom::listener, window, cx);
}

}  // namespace quillon::app::window::panes
