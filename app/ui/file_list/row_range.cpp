/*
 * Turns row numbers into elements for the file list: a range of rows for the uniform list, one
 * heading or strip of cards for the grid, with render_row_content building the single row in both.
 * A RowListClosure carries colours and sizes taken when it was made; render_row_range joins them
 * with what it reads from the window at the call, such as the selection, the hover pause and the
 * stripes, into one RowContext. The grid's closure brings its RowContext ready made. Both paths
 * add their time to the same list of the perf record.
 */
#include "app/ui/file_list/row_range.h"

#include <chrono>

#include "app/browse/visible_rows.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "uikit/element/hover_pause.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::file_list {

using uikit::px;

namespace {

// Appends the time since `started` to the harness's row timings while it measures.
void record_closure_time(app::window::QuillonWindow& w, std::chrono::steady_clock::time_point started) {
    if (!w.platform->perf || !w.platform->perf->measuring) return;
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // A fractional count of milliseconds, so 250 µs is kept as 0.25 and not cut to 0.
    const double ms = elapsed.count() < 0 ? 0.0 : std::chrono::duration<double, std::milli>(elapsed).count();
    w.platform->perf->list_closure.push_back(ms);
}

// The measuring pass asks for row 0 alone; it must not move the recorded range of a list
// scrolled elsewhere.
bool is_measuring_pass(const scan::TabState& tab, std::size_t row_count, std::size_t start, std::size_t end) {
    // Rows [0, 1) are also a real request when the list has a single row, or before two rows have
    // been laid out, and then this is false.
    return start == 0 && end == 1 && row_count >= 2 && tab.laid_out_rows &&
           tab.laid_out_rows->last - tab.laid_out_rows->first >= 2;
}

}  // namespace

RowListClosure row_list_closure(const app::window::QuillonWindow& w, float row_height, std::uint16_t icon_size) {
    const settings::ThemePalette palette = settings::theme_palette(w.theme);
    // Filled by position, so the order must follow the struct's fields: two swapped colours would
    // still compile. The tab must have its `rows` list, which is dereferenced here.
    return RowListClosure{w.tab.id,
                          w.tab.shown_listing.rows->size(),
                          palette.hover_fill(),
                          palette.accent_alt(),
                          palette,
                          danger_colour(w.theme == settings::Theme::dark),
                          row_height,
                          icon_size,
                          w.view_mode};
}

std::vector<uikit::Element> render_row_range(const RowListClosure& closure, std::size_t start, std::size_t end,
                                             app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    const auto started = std::chrono::steady_clock::now();
    RowContext context;
    context.selection = browse::selection_snapshot(w.tab);
    if (!is_measuring_pass(w.tab, closure.row_count, start, end))
        browse::prepare_visible_rows(app::window::hosts::browse_host(w).ref(), start, end);

    // Rows sliding under a still pointer do not take the hover look: a scroll pauses hover
    // at the pointer, as a wheel event does, until the pointer moves away.
    if (uikit::note_scroll_offset(w.tab.last_scroll_offset, w.tab.list_scroll.offset()))
        w.tab.wheel_point = window.mouse_position();
    // Read after the scroll check above, which may just have set `wheel_point`; read sooner, the
    // first frame of a scroll would still show hover.
    context.hover_enabled = !w.tab.wheel_point;

    context.hover_fill = closure.hover_fill;
    context.edge_colour = closure.accent_alt;
    context.palette = closure.palette;
    context.danger = closure.danger;
    context.stripe = stripe_colour(w.theme == settings::Theme::dark);
    context.row_height = closure.row_height;
    context.icon_size = closure.icon_size;
    context.view_mode = closure.view_mode;
    context.striped = w.settings.striped_rows;

    std::vector<uikit::Element> rows;
    // Both are unsigned: without this test an end below the start would wrap to a huge count in
    // reserve.
    if (end > start) {
        rows.reserve(end - start);
        for (std::size_t index = start; index < end; ++index)
            rows.push_back(render_row_content(w, index, context, window, cx));
    }
    record_closure_time(w, started);
    return rows;
}

uikit::Element render_grid_line(const GridLineClosure& closure, std::size_t index, app::window::QuillonWindow& w,
                                uikit::Window& window, WindowCx& cx) {
    const auto started = std::chrono::steady_clock::now();
    // An index past the end can't be drawn, and returns before its time is recorded.
    if (!closure.lines || index >= closure.lines->size()) return uikit::Box();
    const GridLine& line = (*closure.lines)[index];
    uikit::Element out;
    if (line.kind == 0) {
        out = render_row_content(w, line.first, closure.context, window, cx);
    } else {
        uikit::Box strip;
        strip.w(uikit::frac(1)).h(px(closure.line_height)).padding_x(px(12)).flex_row().items_start();
        for (std::size_t row = line.first; row < line.end; ++row)
            strip.child(render_row_content(w, row, closure.context, window, cx));
        out = std::move(strip);
    }
    record_closure_time(w, started);
    return out;
}

}  // namespace quillon::app::ui::file_list
