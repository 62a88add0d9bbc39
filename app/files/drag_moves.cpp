#include "app/files/drag_moves.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/files/files_record.h"
#include "app/settings/view_options.h"
#include "app/window/chrome_record.h"
#include "app/window/panes/drag_tracking.h"
#include "app/window/state.h"

namespace quillon::app::files {

namespace {

using window::QuillonWindow;

// The body `fn(event, window, cx)` run on the window while it lives.
template <typename T, typename F>
DragMoveListener<T> on_window(uikit::WeakHandle<QuillonWindow> window, F fn) {
    return [window = std::move(window), fn = std::move(fn)](const uikit::DragMoveEvent<T>& event,
                                                            uikit::EventCx& ecx) mutable {
        if (auto strong = window.upgrade())
            ecx.app().update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) { fn(event, w, cx); });
    };
}

}  // namespace

std::optional<std::uint64_t> pin_insertion_index(uikit::Bounds<float> row, uikit::Point<float> pointer,
                                                 std::uint64_t row_index) {
    if (!window::panes::inside(row, pointer)) return std::nullopt;
    const bool below_middle = pointer.y > row.origin.y + row.size.height / 2;
    return below_middle ? row_index + 1 : row_index;
}

std::uint16_t sidebar_drag_width(float left, float pointer_x) {
    const float width = std::clamp(pointer_x - left, kSidebarMinWidth, kSidebarMaxWidth);
    return static_cast<std::uint16_t>(std::lround(width));
}

void pin_drag_move(const uikit::DragMoveEvent<scan::PinDrag>& event, QuillonWindow& window,
                   uikit::Ctx<QuillonWindow>& cx, std::uint64_t row_index) {
    const auto insertion = pin_insertion_index(event.bounds, event.position, row_index);
    if (!insertion) return;
    const scan::PinDropMark mark{event.drag().index, *insertion};
    if (window.files->drag.pin_drop_mark == mark) return;
    window.files->drag.pin_drop_mark = mark;
    cx.notify();
}

void sidebar_resize_move(const uikit::DragMoveEvent<scan::SidebarDrag>& event, QuillonWindow& window,
                         uikit::Ctx<QuillonWindow>& cx) {
    const std::uint16_t width = sidebar_drag_width(event.bounds.origin.x, event.position.x);
    if (window.settings.sidebar_width == width) return;
    window.settings.sidebar_width = width;
    window.chrome->settings_save_pending = true;
    cx.notify();
}

void column_resize_move(const uikit::DragMoveEvent<scan::ColumnDrag>& event, QuillonWindow& window,
                        uikit::Ctx<QuillonWindow>& cx, std::uint64_t column) {
    // Every column's listener hears every column drag; only the dragged column follows.
    if (event.drag().column != column || column > static_cast<std::uint64_t>(settings::FixedColumn::size)) return;
    const auto fixed = static_cast<settings::FixedColumn>(column);
    const double right_edge = double(event.bounds.origin.x) + double(event.bounds.size.width);
    const std::uint16_t width = settings::dragged_column_width(fixed, right_edge - double(event.position.x));
    const auto [entry, inserted] =
        window.settings.column_widths.try_emplace(std::string(settings::column_name(fixed)), width);
    if (!inserted) {
        if (entry->second == width) return;
        entry->second = width;
    }
    window.chrome->settings_save_pending = true;
    cx.notify();
}

DragMoveListener<scan::PinDrag> pin_drag_listener(uikit::WeakHandle<QuillonWindow> window, std::uint64_t row_index) {
    return on_window<scan::PinDrag>(std::move(window), [row_index](const auto& event, auto& w, auto& cx) {
        pin_drag_move(event, w, cx, row_index);
    });
}

DragMoveListener<scan::SidebarDrag> sidebar_resize_listener(uikit::WeakHandle<QuillonWindow> window) {
    return on_window<scan::SidebarDrag>(
        std::move(window), [](const auto& event, auto& w, auto& cx) { sidebar_resize_move(event, w, cx); });
}

DragMoveListener<scan::ColumnDrag> column_resize_listener(uikit::WeakHandle<QuillonWindow> window,
                                                          std::uint64_t column) {
    return on_window<scan::ColumnDrag>(std::move(window), [column](const auto& event, auto& w, auto& cx) {
        column_resize_move(event, w, cx, column);
    });
}

}  // namespace quillon::app::files
