#pragma once

#include <cstddef>

#include "app/settings.h"
#include "uikit/base/color.h"

// The colours every view paints with: one fixed palette per look, no theme files. Derived
// colours are mixed from the float values, never rounded back to 8-bit steps.
namespace quillon::app {

using uikit::Rgba;

// The 13 colours of a look, in slot order.
struct ThemePalette {
    Rgba background;      // 0: window and dialog background; text on inverted elements
    Rgba surface;         // 1: panels, cards, drag previews, the search field
    Rgba surface_raised;  // 2: hovered rows and buttons, chips
    Rgba accent;          // 3: accent text and icons, active marks
    Rgba text;            // 4: primary text; the inverted tooltip's background
    Rgba text_muted;      // 5: secondary text, labels, metadata
    Rgba border;          // 6: borders and dividers
    Rgba border_strong;   // 7: stronger rules
    Rgba accent_solid;    // 8: accent fills and borders; the accent, opaque
    Rgba selection;       // 9: selection and highlight fills
    Rgba accent_tint;     // 10: accent-tinted fills of the bars and the search field
    Rgba hover_wash;      // 11: faint hover wash: the text colour at alpha 0.05
    Rgba text_faint;      // 12: key hints and secondary labels

    static constexpr std::size_t slot_count = 13;
    // The colour of a slot by its number; numbers past the last slot are a programming error.
    const Rgba& slot(std::size_t index) const;
};

// The 13 colours followed by the 9 that are derived from them or used more rarely.
struct ExtendedPalette : ThemePalette {
    Rgba canvas;          // 13: the background again
    Rgba accent_surface;  // 14: 7 % of the solid accent over the surface
    Rgba accent_wash;     // 15: the solid accent at alpha 0.1
    Rgba warning;         // 16: amber
    Rgba danger;          // 17: red for error texts
    Rgba panel;           // 18: the surface again
    Rgba gold;            // 19: the assistant mark's first colour
    Rgba gold_deep;       // 20
    Rgba gold_surface;    // 21: 35 % gold over the surface; the mark's second colour

    static constexpr std::size_t slot_count = 22;
    const Rgba& slot(std::size_t index) const;
};

// The palette of the dark look (`dark`) or the light one.
ThemePalette theme_palette(bool dark);
ExtendedPalette extended_palette(bool dark);

inline ThemePalette theme_palette(Theme theme) {
    return theme_palette(theme == Theme::dark);
}
inline ExtendedPalette extended_palette(Theme theme) {
    return extended_palette(theme == Theme::dark);
}

// a + (b − a) × k on every channel, alpha included.
Rgba mix(const Rgba& a, const Rgba& b, float k);

// The colour with its alpha replaced.
Rgba with_alpha(Rgba color, float alpha);

}  // namespace quillon::app
