#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/view_options.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The title bar's buttons that show and change the window's view: the toolbar (back and
// forward; new folder, group, sort, hidden items and theme on one surface), the view-mode
// switch and the application menu button. All share one look; all are rebuilt on every
// frame from the window, and every click goes back into it through a listener.
namespace quillon::app::ui::title_bar {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// What one toolbar button shows.
struct ToolbarButton {
    std::string label;     // accessible name
    std::string tooltip;   // shown when the pointer rests on it
    std::string fallback;  // drawn while the icon is not prepared
    std::string_view id;   // element id
    std::shared_ptr<const uikit::Image> icon;
    bool on = false;  // shows a setting that differs from its resting state
    bool dark = false;
};

// The toolbar button's look: a 32 px rounded square with the icon at 20 px (or the
// fallback text), the on look (surface fill and a small shadow), hover, pressed and
// keyboard-focus looks, its tooltip after 300 ms. The caller adds the click listener.
uikit::Box toolbar_button(const ToolbarButton& button, const settings::ThemePalette& palette, uikit::Window& window);

// Where a menu opened by a click opens: where the pointer was released, or, for a click
// from the keyboard, the clicked element's bottom-left corner.
uikit::Point<float> click_anchor(const uikit::ClickEvent& click, const uikit::EventCx& ecx);

// The seven buttons' records from the window: back, forward, new folder, group, sort,
// hidden items, theme.
std::array<ToolbarButton, 7> toolbar_buttons(const app::window::QuillonWindow& w);
// The view switch's four records: compact, details, preview, grid.
std::array<ToolbarButton, 4> view_mode_buttons(const app::window::QuillonWindow& w);

// The toolbar's two groups, placed by the title bar.
struct ToolbarGroups {
    uikit::Element navigation;  // back and forward
    uikit::Element tools;       // new folder, group and sort, hidden items, theme
};
ToolbarGroups render_toolbar(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                             uikit::Window& window, WindowCx& cx);

// The texts of the three state buttons, each its label and its tooltip.
std::string group_state_text(const settings::CopyCatalog& catalog, GroupMode mode);
std::string sort_state_text(const settings::CopyCatalog& catalog, const settings::ViewOptions& options);
std::string hidden_state_text(const settings::CopyCatalog& catalog, settings::HiddenMode mode);
// The sort button is off only in the default order (the group mode plays no part).
bool sort_is_on(const settings::ViewOptions& options);
// Hidden items on a click: hide → show → only → hide.
settings::HiddenMode next_hidden_mode(settings::HiddenMode mode);

// The four view-mode buttons on their surface, the current mode's drawn on.
uikit::Element render_view_switch(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                  uikit::Window& window, WindowCx& cx);

// The application menu button ("app-menu").
uikit::Box render_app_menu_button(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                  uikit::Window& window, WindowCx& cx);
// Opens the list of the application's menus at (8, 44), in place of whatever the dialog
// slot holds; choosing one opens its entries there in its place.
void open_app_menu(app::window::QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::ui::title_bar
