#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/ui/file_list/row_range.h"
#include "app/window/window_callbacks.h"
#include "uikit/element/list.h"

// The grid view: the tab's lines of cards (a group heading takes a line of its own), drawn
// by a variable-height list that builds only the lines in view.
namespace quillon::app::ui::file_list {

// The grid list "grid" of the active tab: hands the rows about to be in view to the
// visible-rows hookup before layout, and builds each line in view as a heading or a strip
// of cards.
uikit::Element render_grid(app::window::QuillonWindow& w, std::shared_ptr<const std::vector<GridLine>> lines,
                           const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx,
                           float line_height, std::uint16_t icon_size);

// What the grid's cards share in this frame.
RowContext grid_row_context(app::window::QuillonWindow& w, float line_height, std::uint16_t icon_size);

// The cards of rows [first, first + count) of the active tab's shown rows, as the grid
// draws them; headings among them are drawn as the grid's headings.
std::vector<uikit::Element> grid_cards(app::window::QuillonWindow& w, std::size_t first, std::size_t count,
                                       uikit::Window& window, WindowCx& cx);

// The grid view's row list: rows [first, first + count) of the listing of the tab
// `tab_id` (the active tab or another); none for a tab the window does not have.
std::vector<uikit::Element> grid_rows(uikit::App& app, const app::window::WindowRef& window, std::uint64_t tab_id,
                                      std::size_t first, std::size_t count);

}  // namespace quillon::app::ui::file_list
