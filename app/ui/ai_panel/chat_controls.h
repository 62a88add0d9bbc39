#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "fs/icons.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The small controls of the chat views: the round buttons of the composer, the chat
// header and the chat body, the text buttons of the setting-change card, the icon buttons
// under a message and the caption line of a message's blocks.
namespace quillon::app::ui::ai_panel {

// A 28 px circle that keeps its size in a row and centres what the caller puts in it:
// the pointing hand over it, slot 2 under the pointer, slot 10 while pressed. `text` is
// its tooltip in `look` and its accessible name.
uikit::Box circle_button(uikit::Window& window, uikit::ElementId id, std::string text,
                         const settings::ExtendedPalette& palette, settings::Theme look);

// `circle_button` holding only `icon`, 15 px, Regular, in slot 5.
uikit::Box circle_icon_button(uikit::Window& window, uikit::ElementId id, fs::Icon icon, std::string text,
                              const settings::ExtendedPalette& palette, settings::Theme look);

// ---- Message building blocks. Click behaviour is the caller's.

// The colours of the text buttons, as palette slots.
struct PillColours {
    uikit::Rgba primary;           // slot 8: the primary button's fill
    uikit::Rgba primary_hover_to;  // slot 0: the fill moves 8 % toward it under the pointer
    uikit::Rgba secondary_hover;   // slot 2: the secondary button's fill under the pointer
    uikit::Rgba secondary_border;  // slot 6
    uikit::Rgba primary_text;      // slot 18
};
PillColours pill_colours(const settings::ExtendedPalette& palette);

enum class PillKind : std::uint8_t { primary, secondary };

// A small rounded text button named by its label: filled when primary, outlined with an
// inherited text colour otherwise.
uikit::Box pill_button(const PillColours& colours, uikit::ElementId id, std::string label, PillKind kind);

// The colours of the icon buttons, as palette slots, and the look of their tooltip.
struct IconButtonColours {
    uikit::Rgba hover;    // slot 2
    uikit::Rgba icon;     // slot 5
    uikit::Rgba pressed;  // slot 10
    settings::Theme look = settings::Theme::light;
};
IconButtonColours icon_button_colours(const settings::ExtendedPalette& palette, bool dark);

// A 24 px square holding `icon` at 14 px, filled under the pointer and while pressed;
// `label` is its tooltip and its accessible name.
uikit::Box icon_button(uikit::Window& window, const IconButtonColours& colours, uikit::ElementId id, std::string label,
                       fs::Icon icon);

// A caption line: `title` at one end in `colour`, `detail` at the other on one line cut
// with "…".
uikit::Box caption_row(uikit::Rgba colour, std::string title, std::optional<std::string> detail);

}  // namespace quillon::app::ui::ai_panel
