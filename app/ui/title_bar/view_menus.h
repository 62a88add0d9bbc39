#pragma once

#include <vector>

#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/fwd.h"

// The menus of the toolbar's group and sort buttons: the group modes; the sort keys, the
// two directions of the current key and folders on top; each with "Reset view" while the
// view differs from the default one. Entries run the view-option commands.
namespace quillon::app::ui::title_bar {

// "Group by", then the six group modes, the current one checked.
std::vector<app::window::commands::OverlayMenuItem> group_by_items(const app::window::QuillonWindow& w);
// "Sort by" with the five keys, "Order" with the current key's two directions, then
// "Folders on top"; the current choices checked.
std::vector<app::window::commands::OverlayMenuItem> sort_by_items(const app::window::QuillonWindow& w);

// Opens `rows` at `anchor` in place of whatever the dialog slot holds.
void open_view_menu(app::window::QuillonWindow& w, std::vector<app::window::commands::OverlayMenuItem> rows,
                    uikit::Point<float> anchor, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::title_bar
