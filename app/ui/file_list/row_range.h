#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/scan/tab_types.h"
#include "app/ui/file_list/row_content.h"

// The builders the file list's lists call for what is in view: the uniform list of the
// compact, details and preview views asks for a range of rows, the grid's variable-height
// list for one line of cards.
namespace quillon::app::ui::file_list {

// What the uniform list's item closure holds for the rows of one tab.
struct RowListClosure {
    std::uint64_t tab_id = 0;
    std::size_t row_count = 0;
    uikit::Rgba hover_fill;
    uikit::Rgba accent_alt;
    settings::ThemePalette palette;
    uikit::Rgba danger;
    float row_height = 32;
    std::uint16_t icon_size = 20;
    settings::ViewMode view_mode = settings::ViewMode::details;
};

// The closure of the window's active tab as the list draws it now.
RowListClosure row_list_closure(const app::window::QuillonWindow& w, float row_height, std::uint16_t icon_size);

// One element per row of [start, end) of the active tab's shown rows, in order; none when
// end ≤ start. Starts the background work of the rows in view (except for the list's
// measuring pass of row 0 alone) and pauses hover while the list scrolls.
std::vector<uikit::Element> render_row_range(const RowListClosure& closure, std::size_t start, std::size_t end,
                                             app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// One line of the grid: a heading (kind 0, its row `first`) or a strip of cards [first, end).
using GridLine = scan::GridLine;

struct GridLineClosure {
    std::shared_ptr<const std::vector<GridLine>> lines;
    float line_height = 0;
    RowContext context;
};

// Line `index` of the grid; an empty element past the last line.
uikit::Element render_grid_line(const GridLineClosure& closure, std::size_t index, app::window::QuillonWindow& w,
                                uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::file_list
