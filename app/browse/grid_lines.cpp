/*
 * Cuts the display rows of a listing into the lines of an icon grid and converts between rows,
 * lines and pixels. grid_lines keeps the cut on the tab and brings grid_scroll's item count in
 * step with it. From a scroll top, estimate_visible_lines gives the lines in view and
 * rows_of_lines the rows they hold; scroll_grid_to_row goes the other way, from a row to a scroll
 * top. Both directions add up grid_line_height, so a change to it shifts both.
 */
#include "app/browse/grid_lines.h"

#include <algorithm>

#include "app/browse/list_glue.h"
#include "app/scan/tab.h"
#include "app/scan/tab_host.h"

namespace quillon::app::browse {

namespace {

// A grid that has not been laid out yet counts as this high.
constexpr float kUnmeasuredHeight = 600;

float viewport_height(const scan::TabState& tab) {
    return tab.list_viewport.height > 0 ? tab.list_viewport.height : kUnmeasuredHeight;
}

}  // namespace

float grid_line_height(const scan::GridLine& line, std::uint16_t icon_size) {
    return line.kind == 0 ? kGridHeadingHeight : static_cast<float>(icon_size) + 60;
}

std::size_t grid_line_end(const scan::GridLine& line) {
    // A heading spans one row whatever its end field says.
    return line.kind == 0 ? line.first + 1 : line.end;
}

// With 3 columns, a heading followed by 5 entries gives three lines: the heading {0, 0, 1} and the
// strips {1, 1, 4} and {1, 4, 6}. A strip also ends early at the next heading, so groups never
// share a line.
std::vector<scan::GridLine> cut_grid_lines(const std::vector<scan::DisplayRow>& rows, std::size_t columns) {
    // Keeps the division in the reserve below from dividing by zero.
    columns = std::max<std::size_t>(columns, 1);
    std::vector<scan::GridLine> lines;
    lines.reserve(rows.size() / columns + 1);
    std::size_t i = 0;
    while (i < rows.size()) {
        if (rows[i].kind == scan::DisplayRow::Kind::group_heading) {
            lines.push_back({0, i, i + 1});
            ++i;
            continue;
        }
        // A strip always takes its first row, so the cut moves on even past a row that is
        // neither a heading nor an entry.
        std::size_t end = i + 1;
        while (end < rows.size() && end - i < columns && rows[end].kind == scan::DisplayRow::Kind::entry) ++end;
        lines.push_back({1, i, end});
        i = end;
    }
    return lines;
}

std::shared_ptr<const std::vector<scan::GridLine>> grid_lines(scan::TabState& tab, const settings::Settings& settings) {
    const std::size_t columns = grid_column_count(tab.list_viewport.width, settings.icon_size.grid);
    const auto& rows = tab.shown_listing.rows;
    // The cut depends on nothing but the rows and the column count, so a width change that leaves
    // the count alone reuses it.
    if (tab.grid_lines && tab.grid_lines->rows == rows && tab.grid_lines->columns == columns)
        return tab.grid_lines->lines;

    auto lines = std::make_shared<const std::vector<scan::GridLine>>(rows ? cut_grid_lines(*rows, columns)
                                                                          : std::vector<scan::GridLine>{});
    // grid_scroll counts lines, not rows, and must match the new cut before anyone scrolls by line
    // index.
    if (tab.grid_scroll.count() == lines->size())
        tab.grid_scroll.remeasure_all();
    else
        tab.grid_scroll.reset(lines->size());
    tab.grid_lines = scan::GridLinesCache{rows, lines, columns};
    return lines;
}

LineRange estimate_visible_lines(const std::vector<scan::GridLine>& lines, uikit::VarListState::LogicalTop top,
                                 float height, std::uint16_t icon_size) {
    const std::size_t n = lines.size();
    // Covers an empty grid and a top past the last line; both give an empty range at the end.
    if (top.item >= n) return {n, n};
    const float h = height > 0 ? height : kUnmeasuredHeight;
    std::size_t end = top.item;
    float y = -top.offset_in_item;
    while (y < h) {
        ++end;
        if (end == n) break;
        y += grid_line_height(lines[end - 1], icon_size);
    }
    return {top.item, end};
}

LineRange rows_of_lines(const std::vector<scan::GridLine>& lines, LineRange range) {
    // An empty range holds no rows, wherever it lies.
    if (range.first >= range.end || range.first >= lines.size()) return {0, 0};
    const std::size_t first = lines[range.first].first;
    // The range may reach past the last line, so its end is clamped before the line is read.
    const std::size_t last = std::min(range.end, lines.size()) - 1;
    return {first, std::max(first, grid_line_end(lines[last]))};
}

void scroll_grid_to_row(scan::TabHost& host, const settings::Settings& settings, std::size_t row,
                        uikit::ScrollStrategy strategy) {
    const std::shared_ptr<const std::vector<scan::GridLine>> shared = grid_lines(host.tab, settings);
    const std::vector<scan::GridLine>& lines = *shared;
    // Finds the first line ending after the row; the binary search relies on the lines being in
    // row order. A row past the last line, or an empty grid, leaves the scroll position alone.
    const auto found = std::partition_point(lines.begin(), lines.end(),
                                            [row](const scan::GridLine& line) { return grid_line_end(line) <= row; });
    if (found == lines.end() || row < found->first) return;
    const std::size_t d = static_cast<std::size_t>(found - lines.begin());

    scan::TabState& tab = host.tab;
    const std::uint16_t icon = settings.icon_size.grid;
    const uikit::VarListState::LogicalTop top = tab.grid_scroll.logical_top();
    const std::size_t top_line = std::min(top.item, lines.size());
    // Sums in double: a long listing runs to millions of pixels.
    double y_top = 0, y_d = 0, total = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k == top_line) y_top = total;
        if (k == d) y_d = total;
        total += grid_line_height(lines[k], icon);
    }
    // A top past the last line is never met in the loop, so it gets the full height here.
    if (top_line == lines.size()) y_top = total;
    const double current = y_top + top.offset_in_item;
    const double h = viewport_height(tab);
    const double h_d = grid_line_height(lines[d], icon);

    double target = 0;
    switch (strategy) {
        case uikit::ScrollStrategy::Top:
            target = y_d;
            break;
        case uikit::ScrollStrategy::Center:
            // Centring is held between 0 and the last full view; the outer max wins when the grid
            // is shorter than the view and total - h is negative.
            target = std::max(0.0, std::min(total - h, y_d + h_d / 2 - h / 2));
            break;
        case uikit::ScrollStrategy::Nearest:
            // A line cut off above is aligned to the top and one cut off below to the bottom; a
            // line in full view returns without a redraw.
            if (current > y_d)
                target = y_d;
            else if (current + h < y_d + h_d)
                target = std::max(0.0, y_d + h_d - h);
            else
                return;
            break;
    }

    // The target as a scroll top: the first line whose bottom lies below it.
    std::size_t p = 0;
    double y_p = 0;
    while (p < lines.size()) {
        const double bottom = y_p + grid_line_height(lines[p], icon);
        if (bottom > target) break;
        y_p = bottom;
        ++p;
    }
    // A target at or past the end of the lines becomes the position after the last item, with no
    // offset.
    const std::size_t count = tab.grid_scroll.count();
    if (p >= count)
        tab.grid_scroll.scroll_to({count, 0});
    else
        tab.grid_scroll.scroll_to({p, static_cast<float>(target - y_p)});
    host.redraw();
}

}  // namespace quillon::app::browse
