#pragma once

#include <cstdint>
#include <string>

#include "app/settings/fwd.h"
#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The assistant's look, drawn by the program: the engraved gold label that follows the
// product name, the orb of the empty chat, and the pill-shaped chip of a short label its
// knowledge views and sheets show (its mark is the shared components' mark icon). Pure
// drawing: the callers own the animations and pass their progress.
namespace quillon::app::ui::ai_panel {

// The text style of an engraved label: its size in rem, its line height as a factor of
// the size, and its weight.
struct EngravedStyle {
    float size_rem = 0;
    float line_height = 0;
    std::uint16_t weight = 400;
};

// The engraved label: the text in deep gold with a pale gold copy 1 px below it that
// shows as a thin light edge under each letter. It is one line high plus that pixel.
uikit::Box ai_engraved_label(std::string text, const EngravedStyle& style, const settings::ExtendedPalette& palette);

// Paints the orb into `bounds` at progress `t` (0 to 1) of the caller's animation: a soft
// disc in `disc` that pulses four times a cycle, and three rings of 8, 14 and 20 dots in
// `dots` that twinkle and turn half a revolution a cycle. The dots keep their size
// whatever the bounds, so an empty canvas still shows them, gathered at its centre.
void paint_ai_orb(uikit::Bounds<float> bounds, uikit::Rgba dots, uikit::Rgba disc, float t, uikit::PaintCx& cx);

// A chip around `text`: fully round ends, 1 px above and below and 0.5 rem beside the
// text, filled with `fill`, no border; Inter at 0.625 rem, weight 500, line height
// 0.875 rem, in `text_colour`. It keeps its natural width in a row: it neither grows nor
// shrinks, and its text stays on one line, so a long text is never cut.
uikit::Box knowledge_card(std::string text, uikit::Rgba text_colour, uikit::Rgba fill);

}  // namespace quillon::app::ui::ai_panel
