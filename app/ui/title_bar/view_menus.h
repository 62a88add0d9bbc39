#pragma once

#include <vector>

#include "uikit/base/geometry.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit

namespace quillon::app::state {
class QuillonWindow;
struct OverlayMenuItem;
}  // namespace quillon::app::state

// The menus of the toolbar's group and sort buttons: the group modes; the sort keys, the
// two directions of the current key and folders on top; each with "Reset view" while the
// view differs from the default one. Entries run the view-option commands.
namespace quillon::app::ui::title_bar {

// "Group by", then the six group modes, the current one checked.
std::vector<state::OverlayMenuItem> group_by_items(const state::QuillonWindow& w);
// "Sort by" with the five keys, "Order" with the current key's two directions, then
// "Folders on top"; the current choices checked.
std::vector<state::OverlayMenuItem> sort_by_items(const state::QuillonWindow& w);

// Opens `rows` at `anchor` in place of whatever the dialog slot holds.
void open_view_menu(state::QuillonWindow& w, std::vector<state::OverlayMenuItem> rows, uikit::Point<float> anchor,
                    uikit::Ctx<state::QuillonWindow>& cx);

}  // namespace quillon::app::ui::title_bar
