#pragma once

#include <cstdint>

#include "app/settings/fwd.h"
#include "app/settings/settings_types.h"
#include "app/window/fwd.h"
#include "core/ordering.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The details view's heading row: Name, Kind, Modified (Created while sorted by it) and
// Size; a click sorts by the column, and the edges of the three fixed columns widen or
// narrow them by a drag and give them their default width back on a double click.
namespace quillon::app::ui::file_list {

// The row above the details view's list, for the active tab's sort key and direction and
// the stored column widths.
uikit::Element heading_row(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                           uikit::Ctx<app::window::QuillonWindow>& cx);

// A click on the heading of `key`: the current key flips its direction; another key takes
// its own first direction (dates and size descending, name and kind ascending) and the
// tour hears of it. The folders-first, name-order and grouping choices stay.
void sort_by_column(app::window::QuillonWindow& w, SortKey key);

// A click on the edge of fixed column `column` (0 kind, 1 date, 2 size): a double click
// of the pointer removes the column's stored width and saves the settings, also when there
// was none; any other click does nothing.
void reset_column_width(app::window::QuillonWindow& w, std::uint64_t column, const uikit::ClickEvent& click);

}  // namespace quillon::app::ui::file_list
