#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/window/commands/overlay_menu.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"

// Drawing the popup menu's boxes: one box per menu with its rows and the handlers each
// row carries. The window places the boxes; nothing here is kept between frames.
namespace quillon::app::ui::menus {

// The menus' colours in one look.
struct MenuColours {
    uikit::Rgba background;  // both boxes
    uikit::Rgba border;      // box border and separator lines
    uikit::Rgba text;        // enabled entries
    uikit::Rgba muted;       // headings, disabled entries, key labels, chevron, empty dots
    uikit::Rgba hover;       // hovered, highlighted and submenu-open entries
    uikit::Rgba accent;      // check marks
};
MenuColours menu_colours(bool dark);

// Loaded application icons by the path a row names.
using AppIconCache = std::unordered_map<std::string, std::shared_ptr<const uikit::Image>>;

// The menu with every image icon's picture taken from `cache` (none while it is still
// loading), its submenu included.
app::window::commands::OverlayMenu resolve_menu_icons(app::window::commands::OverlayMenu menu,
                                                      const AppIconCache& cache);

// One menu box at (`x`, `y`) of its positioned parent, at most `max_height` tall and
// scrolling beyond: "context-menu", or "context-submenu" with `parent` the main-menu row
// that owns it. Main-menu rows carry the hover handler and the submenu chevron.
uikit::Box render_context_menu(const app::window::commands::OverlayMenu& menu, bool is_submenu,
                               std::optional<std::size_t> parent, bool dark, float x, float y, float max_height,
                               app::window::commands::MenuWindowCx& cx);

}  // namespace quillon::app::ui::menus
