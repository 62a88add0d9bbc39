#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "app/settings/settings_types.h"
#include "uikit/base/color.h"

// The colours every view paints with: one fixed palette per look, no theme files. Derived
// colours are mixed from the float values, never rounded back to 8-bit steps.
namespace quillon::app::settings {

using uikit::Rgba;

// Every name a view reads a palette colour by, with the slot it reads. The views name
// some slots after their own use (slot 2 is one view's hover fill and another's raised
// surface; slot 9 is the selection in one and the accent tint in another), so the names
// are mapped to slots by meaning here, once; views never map names themselves.
struct PaletteName {
    std::string_view name;
    std::size_t slot;
};

// clang-format off
inline constexpr std::array kPaletteNames = {
    PaletteName{"background", 0}, PaletteName{"window_bg", 0},
    PaletteName{"surface", 1},
    PaletteName{"surface_raised", 2}, PaletteName{"hover_fill", 2}, PaletteName{"hover", 2},
        PaletteName{"surface_hover", 2},
    PaletteName{"accent", 3},
    PaletteName{"text", 4},
    PaletteName{"text_muted", 5},
    PaletteName{"border", 6},
    PaletteName{"border_strong", 7},
    PaletteName{"accent_solid", 8}, PaletteName{"accent_alt", 8}, PaletteName{"accent_opaque", 8},
        PaletteName{"accent_text", 8}, PaletteName{"accent_focus", 8},
    PaletteName{"selection", 9}, PaletteName{"accent_tint", 9},
    PaletteName{"accent_tint_soft", 10}, PaletteName{"pressed", 10}, PaletteName{"accent_wash_strong", 10},
    PaletteName{"hover_wash", 11}, PaletteName{"text_wash", 11},
    PaletteName{"text_faint", 12},
};
// clang-format on

// The slot a palette name reads; a name missing from the table does not compile.
consteval std::size_t palette_slot(std::string_view name) {
    for (const PaletteName& entry : kPaletteNames)
        if (entry.name == name) return entry.slot;
    throw "not a palette name";
}

// The 13 colours of a look, in slot order.
struct ThemePalette {
    Rgba background;        // 0: window and dialog background; text on inverted elements
    Rgba surface;           // 1: panels, cards, drag previews, the search field
    Rgba surface_raised;    // 2: hovered rows and buttons, chips
    Rgba accent;            // 3: accent text and icons, active marks
    Rgba text;              // 4: primary text; the inverted tooltip's background
    Rgba text_muted;        // 5: secondary text, labels, metadata
    Rgba border;            // 6: borders and dividers
    Rgba border_strong;     // 7: stronger rules
    Rgba accent_solid;      // 8: accent fills and borders; the accent, opaque
    Rgba selection;         // 9: selection, highlight and accent-tinted fills
    Rgba accent_tint_soft;  // 10: softer accent tint: bar and search-field marks, pressed fills
    Rgba hover_wash;        // 11: faint hover wash: the text colour at alpha 0.05
    Rgba text_faint;        // 12: key hints and secondary labels

    static constexpr std::size_t slot_count = 13;
    // The colour of a slot by its number; numbers past the last slot are a programming error.
    const Rgba& slot(std::size_t index) const;

    // The names other views use for the same slots.
    const Rgba& window_bg() const { return slot(palette_slot("window_bg")); }
    const Rgba& hover_fill() const { return slot(palette_slot("hover_fill")); }
    const Rgba& hover() const { return slot(palette_slot("hover")); }
    const Rgba& surface_hover() const { return slot(palette_slot("surface_hover")); }
    const Rgba& accent_alt() const { return slot(palette_slot("accent_alt")); }
    const Rgba& accent_opaque() const { return slot(palette_slot("accent_opaque")); }
    const Rgba& accent_text() const { return slot(palette_slot("accent_text")); }
    const Rgba& accent_focus() const { return slot(palette_slot("accent_focus")); }
    const Rgba& accent_tint() const { return slot(palette_slot("accent_tint")); }
    const Rgba& pressed() const { return slot(palette_slot("pressed")); }
    const Rgba& accent_wash_strong() const { return slot(palette_slot("accent_wash_strong")); }
    const Rgba& text_wash() const { return slot(palette_slot("text_wash")); }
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

// The assistant mark's colour at phase `t` of its hover cycle: each third of the cycle
// blends smoothly from one colour to the next, a → b → c → a.
Rgba ai_mark_cycle_colour(float t, Rgba a, Rgba b, Rgba c);

}  // namespace quillon::app::settings
