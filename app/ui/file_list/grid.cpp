/*
 * Draws the tab's cards either through a list that builds lines on demand or as plain vectors of
 * elements. render_grid packs the lines and one shared card context into a closure, and the list
 * calls back with a line index during layout. That callback goes through the window and update_tab
 * before drawing, as grid_rows does before it calls grid_cards. Both paths take their context from
 * grid_row_context, so the cards share the same settings.
 */
#include "app/ui/file_list/grid.h"

#include <algorithm>
#include <utility>

#include "app/browse/grid_lines.h"
#include "app/browse/selection.h"
#include "app/browse/visible_rows.h"
#include "app/scan/tab_host.h"
#include "app/ui/file_list/file_list.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::file_list {

using uikit::px;

RowContext grid_row_context(app::window::QuillonWindow& w, float line_height, std::uint16_t icon_size) {
    const settings::ThemePalette palette = settings::theme_palette(w.theme);
    RowContext context;
    context.hover_fill = palette.hover_fill();
    context.edge_colour = palette.accent_alt();
    context.palette = palette;
    context.danger = danger_colour(w.theme == settings::Theme::dark);
    context.stripe = stripe_colour(w.theme == settings::Theme::dark);
    context.selection = browse::selection_snapshot(w.tab);
    context.row_height = line_height;
    context.icon_size = icon_size;
    context.view_mode = settings::ViewMode::grid;
    context.hover_enabled = !w.tab.wheel_point;
    context.striped = false;
    return context;
}

uikit::Element render_grid(app::window::QuillonWindow& w, std::shared_ptr<const std::vector<GridLine>> lines,
                           const settings::ThemePalette&, uikit::Window& window, WindowCx& cx, float line_height,
                           std::uint16_t icon_size) {
    scan::TabState& tab = w.tab;
    // The rows about to show start their background work in this frame, before layout.
    if (!tab.held_listing && tab.shown_listing.rows) {
        const browse::LineRange visible =
            browse::estimate_visible_lines(*lines, tab.grid_scroll.logical_top(), tab.list_viewport.height, icon_size);
        // The estimate counts lines, but the preparation works on rows, and one line can hold
        // several cards, so the range is converted first.
        const browse::LineRange rows = browse::rows_of_lines(*lines, visible);
        browse::prepare_visible_rows(app::window::hosts::browse_host(w).ref(), rows.first, rows.end);
    }

    // Moves `lines` away, so the estimate above, which dereferences it, has to come first.
    GridLineClosure closure{std::move(lines), line_height, grid_row_context(w, line_height, icon_size)};
    // A weak handle keeps the list's callback from holding the window state alive; each call
    // upgrades it afresh.
    const auto weak = cx.weak_handle();
    uikit::App* app = &cx.app();
    // The list asks for its lines while its own window lays out, so the window outlives
    // the call.
    uikit::Window* list_window = &window;
    uikit::VarList list("grid", tab.grid_scroll,
                        [weak, app, tab_id = tab.id, closure = std::move(closure), list_window](std::size_t index) {
                            uikit::Element line;
                            if (auto strong = weak.upgrade())
                                app->update(*strong, [&](app::window::QuillonWindow& win, WindowCx& wcx) {
                                    (void)scan::update_tab(win, tab_id, [&](scan::TabHost&) {
                                        line = render_grid_line(closure, index, win, *list_window, wcx);
                                    });
                                });
                            // `line` is still empty if the upgrade failed or the tab update did
                            // not run its body; an empty box then stands in for that index.
                            return line ? std::move(line) : uikit::Element(uikit::Box());
                        });
    // With zero basis and zero minimum height, the list takes the space its column has left
    // instead of growing to its content.
    list.grow(1).shrink(1).basis(px(0)).min_h(px(0));
    return uikit::Element(std::move(list));
}

std::vector<uikit::Element> grid_cards(app::window::QuillonWindow& w, std::size_t first, std::size_t count,
                                       uikit::Window& window, WindowCx& cx) {
    std::vector<uikit::Element> cards;
    // Absent rows count as zero, so the check below returns no cards for any `first`.
    const std::size_t rows = w.tab.shown_listing.rows ? w.tab.shown_listing.rows->size() : 0;
    if (first >= rows) return cards;
    // Clipping before adding keeps a huge `count` from overflowing: with 10 rows, first 7 and
    // count 5, min(5, 3) gives end 10. The check above keeps the subtraction from wrapping.
    const std::size_t end = first + std::min(count, rows - first);
    const std::uint16_t icon = w.settings.icon_size.grid;
    const RowContext context = grid_row_context(w, row_height(settings::ViewMode::grid, icon), icon);
    cards.reserve(end - first);
    for (std::size_t row = first; row < end; ++row) cards.push_back(render_row_content(w, row, context, window, cx));
    return cards;
}

std::vector<uikit::Element> grid_rows(uikit::App& app, const app::window::WindowRef& window, std::uint64_t tab_id,
                                      std::size_t first, std::size_t count) {
    // Stays empty when either update does not run its body, so the discarded results need no
    // separate handling.
    std::vector<uikit::Element> rows;
    (void)window.update(app, [&](app::window::QuillonWindow& w, uikit::Window& platform_window, WindowCx& cx) {
        (void)scan::update_tab(w, tab_id,
                               [&](scan::TabHost&) { rows = grid_cards(w, first, count, platform_window, cx); });
    });
    return rows;
}

}  // namespace quillon::app::ui::file_list
