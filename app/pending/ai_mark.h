#pragma once

#include "uikit/base/color.h"
#include "uikit/element/element.h"

// Stand-in for the assistant mark's four-colour drawing [WA10]: until it comes, the mark
// is its letters drawing in one colour. Logs its first call at debug level under
// quillon::pending.
namespace quillon::app::pending {

// The four colours of the mark and its side in px.
struct AiMarkColours {
    uikit::Rgba gold;
    uikit::Rgba gold_surface;
    uikit::Rgba accent_solid;
    uikit::Rgba text;
    float size = 16;
};

// The mark inside `element`: while `animated`, at opacity 0.7 + 0.3 × `t` in the colour
// the cycle through the first three colours reaches at `t`; at rest, opaque in the text
// colour.
uikit::Element ai_mark_letters(uikit::Box element, const AiMarkColours& colours, bool animated, float t);

}  // namespace quillon::app::pending
