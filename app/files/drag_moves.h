#pragma once

#include <cstdint>
#include <optional>

#include "app/scan/drags.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/input/drag.h"

// What three drags do while the pointer moves: a pin dragged over the pinned rows marks
// where it would land, and the sidebar's and the file list's column edges take their new
// widths. The views register the listeners; the drops belong to the views.
namespace quillon::app::files {

class FilesHost;
class FilesLink;

// The narrowest and widest sidebar a drag of its edge leaves.
inline constexpr float kSidebarMinWidth = 160;
inline constexpr float kSidebarMaxWidth = 360;

// Where a pin dropped on the pinned row `row_index` with these bounds would go: before
// the row when the pointer is on or above its middle line, after it below; none when the
// pointer is outside the row (its right and bottom edges are outside).
std::optional<std::uint64_t> pin_insertion_index(uikit::Bounds<float> row, uikit::Point<float> pointer,
                                                 std::uint64_t row_index);

// The sidebar width for a pointer at `pointer_x` while the sidebar starts at `left`:
// within 160 and 360 px, rounded half away from zero.
std::uint16_t sidebar_drag_width(float left, float pointer_x);

// The listener bodies, each for its own payload type. Each changes the window only when
// the value differs from the one it holds, and then redraws it.

// On the pinned row `row_index`: stores the pin drop mark for the dragged pin.
void pin_drag_move(const uikit::DragMoveEvent<scan::PinDrag>& event, FilesHost& host, std::uint64_t row_index);
// On the sidebar: stores the dragged width in the settings and raises the pending save.
void sidebar_resize_move(const uikit::DragMoveEvent<scan::SidebarDrag>& event, FilesHost& host);
// On the resizable column `column` (0 kind, 1 date, 2 size), whose bounds are the
// column's: while that column's edge is dragged, stores the width from the pointer to the
// column's right edge in `column_widths` and raises the pending save.
void column_resize_move(const uikit::DragMoveEvent<scan::ColumnDrag>& event, FilesHost& host, std::uint64_t column);

// The same bodies as listeners an element registers with `on_drag_move`, run on the
// window while it lives.
template <typename T>
using DragMoveListener = uikit::UniqueFunction<void(const uikit::DragMoveEvent<T>&, uikit::EventCx&)>;

DragMoveListener<scan::PinDrag> pin_drag_listener(FilesLink window, std::uint64_t row_index);
DragMoveListener<scan::SidebarDrag> sidebar_resize_listener(FilesLink window);
DragMoveListener<scan::ColumnDrag> column_resize_listener(FilesLink window, std::uint64_t column);

}  // namespace quillon::app::files
