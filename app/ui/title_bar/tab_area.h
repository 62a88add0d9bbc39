#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The tab area of the title bar while one pane is shown: the folder title with its git
// marker and pill for a single tab, otherwise as many tab chips as the bar's free width
// holds, chosen so that the shown tab is among them, and "{count} more" for the rest.
// Nothing is kept between frames: the chips follow the shown tab on every frame.
namespace quillon::app::ui::title_bar {

// The width the rest of the bar keeps for itself, and what one tab chip needs at least.
inline constexpr float kTitleBarReserved = 733;
inline constexpr float kTabSlot = 96;

// The width left for the tab chips: the bar's width less what the rest of the bar keeps,
// the search element's claim and the claims of the pane and assistant buttons; never below 0.
float tab_room(float bar_width, float search_claim, float buttons_claim);

// The tabs shown, `count` of them from index `start`.
struct VisibleTabs {
    std::size_t start = 0;
    std::size_t count = 0;
    bool operator==(const VisibleTabs&) const = default;
};
// As many tabs of `tab_count` as `room` holds, at least one, ending at the shown tab
// `active` where they can, else the first ones.
VisibleTabs visible_tabs(std::size_t tab_count, std::size_t active, float room);

// The tab block of the one pane: its folder title or its chips and overflow element, in a
// row that the title bar ends with the new-tab button.
uikit::Box render_tab_block(app::window::QuillonWindow& w, float room, const settings::ThemePalette& palette,
                            uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

// Opens the menu of the tabs left out, one entry per (tab id, title) that shows it, at
// `anchor` in place of whatever the dialog slot holds.
void tab_overflow_menu(app::window::QuillonWindow& w, const std::vector<std::pair<std::uint64_t, std::string>>& hidden,
                       uikit::Point<float> anchor, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::title_bar
