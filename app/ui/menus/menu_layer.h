#pragma once

#include <functional>
#include <optional>

#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The open popup menu above everything: the layer under it that a press outside closes
// it on, the menu and its one submenu placed inside the window's content, and the pointer
// watch that keeps a submenu open while the pointer heads for it.
namespace quillon::app::ui::menus {

using MenuLayerCx = uikit::Ctx<app::window::QuillonWindow>;

// How far a menu keeps from the content's right and bottom edges.
inline constexpr float kMenuEdgeMargin = 8;
// A menu is never made shorter than this to fit.
inline constexpr float kMenuLeastHeight = 30;
// The submenu overlaps its menu's right edge (or left edge, opened on the left) by this.
inline constexpr float kSubmenuOverlap = 4;

// Where the menu and its open submenu go, in content coordinates.
struct MenuPlacement {
    struct Box {
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;  // as shown: the estimated height, at most `max_height`
        friend bool operator==(const Box&, const Box&) = default;
    };
    Box menu;
    std::optional<Box> submenu;
    float max_height = 0;  // of either box; taller content scrolls
};

// Places `menu` inside a content area of `content` size whose top left corner lies at
// (`insets.left`, `insets.top`) of the window: its anchor, in window coordinates, moved
// left and up as far as it takes to stay 8 px inside; the submenu level with its row,
// opening on the left when the right has no room.
MenuPlacement place_menu(const app::window::commands::OverlayMenu& menu, uikit::Size<float> content,
                         const uikit::Edges<float>& insets);

// The submenu's rectangle in window coordinates, as the pointer watch tests it.
std::optional<uikit::Bounds<float>> submenu_aim_rect(const MenuPlacement& placement, const uikit::Edges<float>& insets);

// A pointer move over the menu: records the point and the submenu's rectangle; while the
// pointer left a hover-opened submenu's row for it, a move out of the submenu and out of
// the triangle toward it closes the submenu.
void menu_aim(app::window::QuillonWindow& w, uikit::Point<float> pointer, std::optional<uikit::Bounds<float>> submenu,
              MenuLayerCx& cx);

// A left or right press beside the menu: the slot is emptied, the press goes no further
// and the keyboard focus stays where it is.
void dismiss_popup(app::window::QuillonWindow& w, uikit::EventCx& event, MenuLayerCx& cx);

// The listeners the menu boxes attach: each runs `action` on the window while it lives,
// with the click, or with whether the pointer is over the box.
uikit::Listener<uikit::ClickEvent> menu_click(
    MenuLayerCx& cx, std::function<void(app::window::QuillonWindow&, uikit::EventCx&, MenuLayerCx&)> action);
uikit::HoverListener menu_hover(
    MenuLayerCx& cx, std::function<void(app::window::QuillonWindow&, bool, uikit::EventCx&, MenuLayerCx&)> action);

// While the slot holds a popup menu, adds the "menu-dismiss" layer and then the layer
// holding the menu and its submenu to `root`, both at the menus' priority.
void add_menu_layers(uikit::Box& root, app::window::QuillonWindow& w, uikit::Window& window, MenuLayerCx& cx);

}  // namespace quillon::app::ui::menus
