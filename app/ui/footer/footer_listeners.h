#pragma once

#include "app/window/fwd.h"
#include "uikit/fwd.h"

// Listener bodies of the status bar that other views attach: the popup menu's hover and
// the Refresh button of the sidebar's Storage section. (The git pill's click,
// `copy_branch_name`, lives with the pill.)
namespace quillon::app::ui::footer {

// The Storage section's "refresh-storage": the mounted network shares are looked for
// again in the background.
// The pointer entered or left the popup menu's box, or its submenu's: `menu_hovered`
// answers for either box, so a move from the menu into its submenu keeps it set whatever
// order the two boxes report in. Asks for no redraw.
void menu_hover_listener(app::window::QuillonWindow& w, bool hovered, bool submenu);

void refresh_storage_click(app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::footer
