#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// The guided tour's card: each frame, the current stop's title, body and buttons in a
// card beside the region the stop is about, that region cut out of a dimmed backdrop;
// while the shortcut map is open, a strip at the top of the window instead.
namespace quillon::app::ui::overlays {

inline constexpr float kTourCardWidth = 320;
inline constexpr float kTourCardMargin = 12;
inline constexpr float kTourDimAlpha = 0.42f;

// The lines a body is counted as for the card's estimated height: each line of the text
// as max(1, ceil(characters / 40)), at least 1 in all.
std::size_t tour_body_lines(std::string_view body);

// The cut-out around an anchor's last painted bounds: grown by 6 px on every side and
// clamped to the window; none for an anchor that is empty or lies outside the window.
std::optional<uikit::Bounds<float>> tour_hole(uikit::Bounds<float> anchor, uikit::Size<float> viewport);

// Where the card goes: its left edge, and either its top or its distance from the
// window's bottom edge.
struct TourCardPlace {
    float left = 0;
    std::optional<float> top;
    std::optional<float> bottom;
};

// Below the hole when the card fits there, else above it, else at the window's bottom;
// centred in the window without a hole. `height` is the card's estimated height.
TourCardPlace place_tour_card(std::optional<uikit::Bounds<float>> hole, uikit::Size<float> viewport, float height);

// A button of the card: `id`, its label, the primary (filled) or the secondary look. The
// caller attaches the click.
uikit::Box tour_button(const settings::ThemePalette& palette, std::string_view id, std::string label, bool primary);

// The running tour's card over a window of `viewport`; nothing when no tour runs. Its
// listeners act on `window`; `now` is the loop's clock.
uikit::Element render_tour(const app::window::QuillonWindow& w, uikit::Size<float> viewport, uikit::TimePoint now,
                           uikit::WeakHandle<app::window::QuillonWindow> window);

}  // namespace quillon::app::ui::overlays
