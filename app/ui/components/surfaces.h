#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/input/focus.h"
#include "uikit/platform/decorations.h"

// Small looks many views share: the segmented buttons' surface, the hover outline, the
// figures of equal width, the shadows of raised surfaces, and the overlay that follows the
// window's rounded corners.
namespace quillon::app::ui::components {

// The container of a segmented button group: a centred row, 3 px padding and gap, radius
// 0.5 rem, on the palette's faint hover wash.
uikit::Box button_surface(const settings::ThemePalette& palette);

// Gives `element` a 1 px outline in `colour` while the pointer is over it.
uikit::Box& hover_outline(uikit::Box& element, uikit::Rgba colour);

// Makes `element` a keyboard focus stop of `focus` with a 1 px border in `colour` while
// the keyboard has put the focus there.
uikit::Box& focus_ring(uikit::Box& element, const uikit::FocusHandle& focus, uikit::Rgba colour);

// The shadows of raised surfaces in three heights, each two layers of black at 10 %:
// chips and small buttons, cards and dialogs over the window, and floating panels.
std::vector<uikit::BoxShadow> small_shadow();
std::vector<uikit::BoxShadow> medium_shadow();
std::vector<uikit::BoxShadow> large_shadow();

// The font features that give every digit the same width (OpenType "tnum").
std::vector<std::pair<std::string, std::uint32_t>> tabular_figures();

// The corner radius of a client-drawn window frame.
inline constexpr float kWindowCornerRadius = 10;

// The radii of the window's corners: each corner is rounded unless one of its two edges
// is tiled; without a tiling report (the window system draws the frame) none is.
uikit::Corners<float> window_corner_radii(std::optional<uikit::Tiling> tiling);

// A box covering its parent with the window's corner radii, for the dim layers of
// overlays.
uikit::Box round_corners(std::optional<uikit::Tiling> tiling);
// The tiling a window's decorations report: the client frame's, none for the server's.
std::optional<uikit::Tiling> reported_tiling(const uikit::Decorations& decorations);

// The small outlined button of rows, with corners of `radius` px (the assistant's pages
// round theirs more); the caller attaches its click and, to make it a keyboard stop, its
// focus, under which the border turns 2 px in the accent while the keyboard moves it.
uikit::Box outline_button(uikit::ElementId id, std::string label, bool enabled, const settings::ThemePalette& palette,
                          float radius = 6);

}  // namespace quillon::app::ui::components
