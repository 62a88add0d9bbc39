#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "core/grouping.h"
#include "fs/icons.h"
#include "uikit/app.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The two pickers that give a workspace its look in the workspace manager: a row of eight
// round colour swatches and a grid of the 28 workspace icons. A click restyles the chosen
// workspace as one undo step, or on the new-workspace page only records the pick.
namespace quillon::app::ui::workspace_manager {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// One swatch: its colour, the word in its element id and its label's catalogue key.
struct ColourSwatch {
    TagColor color;
    std::string_view word;
    std::string_view section;
    std::string_view key;
};
inline constexpr std::array<ColourSwatch, 8> kColourSwatches = {{
    {TagColor::none, "none", "workspaces", "colour_default"},
    {TagColor::blue, "blue", "tags", "blue"},
    {TagColor::purple, "purple", "tags", "purple"},
    {TagColor::red, "red", "tags", "red"},
    {TagColor::orange, "orange", "tags", "orange"},
    {TagColor::yellow, "yellow", "tags", "yellow"},
    {TagColor::green, "green", "tags", "green"},
    {TagColor::gray, "gray", "tags", "gray"},
}};

// What a workspace of `color` is drawn in: the look's accent text for the default, else
// the named colour, the same in both looks.
uikit::Rgba workspace_colour(TagColor color, bool dark);

// An icon's label: its asset name with hyphens as spaces and the first letter upper-cased
// ("book-open" gives "Book open").
std::string workspace_icon_label(fs::Icon icon);

// The swatch row "manager-colours", the swatch of `current` ringed.
uikit::Box render_colour_swatches(const settings::CopyCatalog& catalog, settings::Theme theme, TagColor current,
                                  const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx);

// The icon grid "manager-icons", `current` (Stack for none) filled toward `highlight`.
uikit::Box render_icon_grid(const settings::CopyCatalog& catalog, settings::Theme theme, fs::Icon current,
                            uikit::Rgba highlight, const settings::ThemePalette& palette, uikit::Window& window,
                            WindowCx& cx);

}  // namespace quillon::app::ui::workspace_manager
