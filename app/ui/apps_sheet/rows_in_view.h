#pragma once

#include <cstddef>
#include <vector>

#include "uikit/base/unique_function.h"
#include "uikit/element/element.h"

// A column of rows whose heights are known before any of them is built, inside a box that
// scrolls it (the sheet frame's body). It takes the height of all its rows, so the box
// scrolls as far as it would over the whole column, but builds, lays out and paints only
// the rows that show through the content mask, each at its place in the column.
namespace quillon::app::ui::apps_sheet {

// Builds row `index` of the column; asked for while the window lays out.
using ShownRowFn = uikit::UniqueFunction<uikit::Element(std::size_t index)>;

// The rows of `heights` (px, one per row, top to bottom) spanning the width they are given.
// With a `margin` of k, the rows within k times the view's height above and below it are
// built too.
uikit::Element rows_in_view(uikit::ElementId id, std::vector<float> heights, ShownRowFn row, float margin = 0);

// The rows of a column of `heights` that a view of [from, to) px, in the column's own
// coordinates, shows: [first, end), empty when none does.
struct ShownRows {
    std::size_t first = 0;
    std::size_t end = 0;
};
ShownRows shown_rows(const std::vector<float>& tops, float from, float to);

}  // namespace quillon::app::ui::apps_sheet
