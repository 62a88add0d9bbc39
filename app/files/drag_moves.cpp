/*
 * Turns pointer positions during a drag into a landing mark for a pin, a sidebar width or a column
 * width. Each move body works out the new value, returns if the window already holds it, and
 * otherwise stores it and redraws. The mark goes into the window's drag record, the widths into
 * the settings to be saved.
 */
#include "app/files/drag_moves.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/settings/view_options.h"

namespace quillon::app::files {

std::optional<std::uint64_t> pin_insertion_index(uikit::Bounds<float> row, uikit::Point<float> pointer,
                                                 std::uint64_t row_index) {
    if (!row.contains(pointer)) return std::nullopt;
    // For a row at y 100 with height 24 the middle is 112: a pointer at 112 gives row_index, one
    // at 113 gives row_index + 1.
    const bool below_middle = pointer.y > row.origin.y + row.size.height / 2;
    return below_middle ? row_index + 1 : row_index;
}

std::uint16_t sidebar_drag_width(float left, float pointer_x) {
    // Clamping first keeps the cast in range even for a pointer left of the sidebar, which gives
    // 160. With left at 10 and the pointer at 250.5 the width is 240.5, rounded to 241.
    const float width = std::clamp(pointer_x - left, kSidebarMinWidth, kSidebarMaxWidth);
    return static_cast<std::uint16_t>(std::lround(width));
}

void pin_drag_move(const uikit::DragMoveEvent<scan::PinDrag>& event, FilesHost& host, std::uint64_t row_index) {
    const auto insertion = pin_insertion_index(event.bounds, event.position, row_index);
    // The stored mark stays as it is, so a row the pointer is not in can't wipe the mark set by
    // another row.
    if (!insertion) return;
    const scan::PinDropMark mark{event.drag().index, *insertion};
    if (host.record().drag.pin_drop_mark == mark) return;
    host.record().drag.pin_drop_mark = mark;
    host.redraw();
}

void sidebar_resize_move(const uikit::DragMoveEvent<scan::SidebarDrag>& event, FilesHost& host) {
    const std::uint16_t width = sidebar_drag_width(event.bounds.origin.x, event.position.x);
    // Compared through the read-only settings, so a move that changes nothing raises no save.
    if (host.settings().sidebar_width == width) return;
    host.settings_to_save().sidebar_width = width;
    host.redraw();
}

void column_resize_move(const uikit::DragMoveEvent<scan::ColumnDrag>& event, FilesHost& host, std::uint64_t column) {
    // Every column's listener hears every column drag; only the dragged column follows.
    if (event.drag().column != column || column > static_cast<std::uint64_t>(settings::FixedColumn::size)) return;
    const auto fixed = static_cast<settings::FixedColumn>(column);
    // The right edge stays fixed, so dragging left widens: a column from 300 to 400 with the
    // pointer at 290 asks for 110.
    const double right_edge = double(event.bounds.origin.x) + double(event.bounds.size.width);
    const std::uint16_t width = settings::dragged_column_width(fixed, right_edge - double(event.position.x));
    const std::string name(settings::column_name(fixed));
    const auto& widths = host.settings().column_widths;
    // A column with no entry yet counts as changed, so its first drag move stores a width.
    if (const auto held = widths.find(name); held != widths.end() && held->second == width) return;
    host.settings_to_save().column_widths[name] = width;
    host.redraw();
}

DragMoveListener<scan::PinDrag> pin_drag_listener(FilesLink window, std::uint64_t row_index) {
    return files_listener<uikit::DragMoveEvent<scan::PinDrag>>(
        std::move(window), [row_index](const auto& event, FilesHost& host) { pin_drag_move(event, host, row_index); });
}

DragMoveListener<scan::SidebarDrag> sidebar_resize_listener(FilesLink window) {
    return files_listener<uikit::DragMoveEvent<scan::SidebarDrag>>(
        std::move(window), [](const auto& event, FilesHost& host) { sidebar_resize_move(event, host); });
}

DragMoveListener<scan::ColumnDrag> column_resize_listener(FilesLink window, std::uint64_t column) {
    return files_listener<uikit::DragMoveEvent<scan::ColumnDrag>>(
        std::move(window), [column](const auto& event, FilesHost& host) { column_resize_move(event, host, column); });
}

}  // namespace quillon::app::files
