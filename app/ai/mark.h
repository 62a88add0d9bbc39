#pragma once

#include <cstdint>
#include <string>

#include "app/settings/fwd.h"
#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"

namespace quillon::uikit {
class PaintCx;
}

// The assistant's look, drawn by the program: its mark (a hexagonal ring of dots around
// the letters Ai), the engraved gold label that follows the product name, and the orb of
// the empty chat. Pure drawing: the callers own the animations and pass their progress.
namespace quillon::app::ai {

// The colours of the mark and its side in px. `gold` is the dot ring's colour and starts
// the hover cycle, `gold_surface` and `accent_solid` are the cycle's second and third
// colours, `text` is the letters' colour at rest.
struct AiMarkColours {
    uikit::Rgba gold;
    uikit::Rgba gold_surface;
    uikit::Rgba accent_solid;
    uikit::Rgba text;
    float size = 16;
};

// The mark, `size` px square: the dot ring ("ai/mark/mark-dots.svg") under the letters
// ("ai/mark/mark-letters.svg"). At rest the letters are in `text` and the dots in `gold`
// whatever `t`; animated, the letters take the cycle's colour at `t` and the dots fade
// in from 70 % of their alpha at `t` = 0 to all of it at 1.
uikit::Box ai_mark_letters(const AiMarkColours& colours, bool animated, float t);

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

}  // namespace quillon::app::ai
