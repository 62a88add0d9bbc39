#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/scan/fwd.h"
#include "app/scan/tab_types.h"
#include "app/settings/settings_types.h"
#include "uikit/element/list.h"

// The grid view's lines: the tab's rows cut into lines of cards (a group heading takes a
// line of its own), the lines a viewport holds, and the grid's way of bringing a row into
// view.
namespace quillon::app::browse {

// A heading line is 32 px high; a strip of cards the icon size + 60 px.
inline constexpr float kGridHeadingHeight = 32;
float grid_line_height(const scan::GridLine& line, std::uint16_t icon_size);

// The row one past the last of a line: first + 1 for a heading, end for a strip.
std::size_t grid_line_end(const scan::GridLine& line);

// `rows` cut into lines of at most `columns` cards; a heading ends a strip and takes a
// line of its own, so every group starts a new line.
std::vector<scan::GridLine> cut_grid_lines(const std::vector<scan::DisplayRow>& rows, std::size_t columns);

// The tab's lines for its list width and the grid size the settings give. Cut again only
// when the shown rows (the list itself, not its contents) or the column count changed;
// then the grid's list follows: the same number of lines keeps the scroll position,
// another number sends the grid back to its top.
std::shared_ptr<const std::vector<scan::GridLine>> grid_lines(scan::TabState& tab, const settings::Settings& settings);

// The lines [first, end) that overlap a viewport `height` px high (600 px before the first
// layout) when `top` is the list's scroll top, counted from the fixed line heights.
struct LineRange {
    std::size_t first = 0;
    std::size_t end = 0;
    friend bool operator==(const LineRange&, const LineRange&) = default;
};
LineRange estimate_visible_lines(const std::vector<scan::GridLine>& lines, uikit::VarListState::LogicalTop top,
                                 float height, std::uint16_t icon_size);

// The rows [first, end) of the shown rows that the lines `range` hold; (0, 0) for an
// empty range.
LineRange rows_of_lines(const std::vector<scan::GridLine>& lines, LineRange range);

// Brings row `row` of the active tab's shown rows into view in the grid: Top puts its line
// at the top, Center centres it (never past the end), Nearest moves as little as shows it
// whole, and nothing when it is in view already.
void scroll_grid_to_row(scan::TabHost& host, const settings::Settings& settings, std::size_t row,
                        uikit::ScrollStrategy strategy);

}  // namespace quillon::app::browse
