#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/fwd.h"
#include "app/window/commands/command_types.h"
#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The tab strip: one chip per tab, with its close button, its mark when shown, its menu
// and its drags and drops, and the new-tab button that ends each strip. Rebuilt every
// frame from the window's panes; the window layout places the strips.
namespace quillon::app::ui::tab_strip {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// Chip sizes in px.
inline constexpr float kChipHeight = 28;
inline constexpr float kChipMinWidth = 96;
inline constexpr float kChipMaxWidth = 220;
inline constexpr float kCloseButtonSize = 18;

// The chip of the tab `tab_id`, the `index`th of its pane: its title, its close button
// (shown while the pointer is over the chip), the mark under the pane's shown tab, and
// its listeners: click shows it, middle click closes it, right click opens its menu, a
// drag carries it, a dragged tab dropped on it takes its place in the dragged tab's own
// pane, and dropped files go into its folder.
uikit::Element render_tab_chip(app::window::QuillonWindow& w, WindowCx& cx, uikit::Window& window, std::size_t index,
                               std::uint64_t tab_id, bool shown, const settings::ThemePalette& palette);

// "New Tab" and the label of the first key bound to `new_tab` (nothing when unbound),
// after a space: the new-tab button's label and tooltip.
std::string new_tab_label(const app::window::QuillonWindow& w);
// The button at a strip's end: a click opens a new tab, as its key does.
uikit::Element render_new_tab_button(app::window::QuillonWindow& w, WindowCx& cx, uikit::Window& window);

// One entry of the tab menu: its [menu] text, the command it runs, and whether it can be
// chosen.
app::window::commands::OverlayMenuItem tab_menu_item(const app::window::QuillonWindow& w, std::string_view key,
                                                     app::window::commands::CommandCall command, bool enabled);
// The tab menu's entries for the tab; none for a tab no pane holds.
std::vector<app::window::commands::OverlayMenuItem> tab_menu_items(const app::window::QuillonWindow& w,
                                                                   std::uint64_t tab_id);
// Opens the tab menu at `anchor` in place of whatever the dialog slot holds.
void tab_context_menu(app::window::QuillonWindow& w, std::uint64_t tab_id, uikit::Point<float> anchor, WindowCx& cx);

}  // namespace quillon::app::ui::tab_strip
