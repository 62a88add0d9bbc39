#pragma once

#include <optional>
#include <string>

#include "app/window/fwd.h"
#include "app/window/result_bar.h"

// The line the result bar shows while it has no message: how many items the open folder
// shows, how much of it is selected, and where the folder lives ("1,234 items · 3 selected
// (4.5 KiB) · Local"); or, while a search or a special view fills the pane, how many
// results it has and how fresh the name index is ("12 results · indexed 2 min ago · Local").
namespace quillon::app::ui::footer {

// The status line of the window's active tab. Sums the selection only when the model's
// revisions differ from those `bar` keeps, and counts the item rows only when the rows
// are others than those it counted; it then keeps the new ones.
std::string search_status_line(const app::window::QuillonWindow& w, app::window::ResultBar& bar);

}  // namespace quillon::app::ui::footer
