#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"
#include "uikit/scene/path.h"

// The tinted folder-style panel that stands for an item on a grid card and on the sample
// cards of the settings page's icon-style preview: a rounded card over a two-step tinted
// gradient, with a light front panel shaped like the front of a folder that can slide
// down a little. Built anew every frame from its arguments; it keeps no state.
namespace quillon::app::ui::components {

// Where the front layer of a card panel sits, as the caller decides it.
struct PanelLift {
    // 0: resting at `from`; 1: sliding from `from` to `to`. The grid card keeps a further
    // value of its own for cards that show no panel and then draws none.
    std::uint32_t kind = 0;
    float from = 0;  // offset factor; 0 is resting at the top
    float to = 0;    // offset factor at the end of the slide
    // Tells one slide from the next: a new key starts the slide again.
    std::uint64_t key = 0;
};

inline constexpr std::uint32_t kPanelResting = 0;
inline constexpr std::uint32_t kPanelSliding = 1;

// The number of colour slots; a slot of this number or more is a programming error.
inline constexpr std::uint8_t kCardTintCount = 15;

// The colours of one slot in one look: the back's top, base and deep colours.
struct CardTint {
    uikit::Rgba top;
    uikit::Rgba base;
    uikit::Rgba deep;
};

// The colours of colour slot `tint` (below kCardTintCount) in the dark look or the light one.
CardTint card_tint(std::uint8_t tint, bool dark);

// The panel of colour slot `tint` for a card `size` px wide: the card box, `size` wide and
// 0.96 of it high. `subtitle` (such as an item count) is drawn only from a size of 64 px up;
// `accent_border` draws a 2 px accent border instead of the hairline; the front layer
// rests or slides as `lift` says. Call it while rendering `window`.
uikit::Box card_panel(uikit::Window& window, std::uint8_t tint, std::optional<std::string> subtitle, bool accent_border,
                      PanelLift lift, bool dark, float size);

// The closed outline of a folder front inside `bounds`: a tab on the left whose top lies
// `upper` below the top of the bounds, a rounded step at 0.42 of the width down to the
// body's top `lower` below the top, and the body down to the bottom of the bounds.
uikit::PathBuilder card_panel_outline(uikit::Bounds<float> bounds, float upper, float lower);

}  // namespace quillon::app::ui::components
