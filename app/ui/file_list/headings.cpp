/*
 * Draws the details view's heading row and carries out the clicks on it. heading_row chooses the
 * four columns, heading draws each label with its sort arrow, and column_cell wraps the fixed ones
 * in their stored width and adds the resize edge. The clicks come later, on the window handed to
 * the listener: a heading's click goes to sort_by_column, an edge's click to reset_column_width.
 * Sort order, theme and widths are read from the window at each draw, so nothing is kept here in
 * between.
 */
#include "app/ui/file_list/headings.h"

#include <array>
#include <string>
#include <utility>

#include "app/files/drag_moves.h"
#include "app/scan/drags.h"
#include "app/settings/copy.h"
#include "app/settings/settings_ops.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/settings/view_options.h"
#include "app/settings/view_texts.h"
#include "app/ui/components/icon.h"
#include "app/window/hosts/files_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::file_list {

namespace {

using Window = app::window::QuillonWindow;
using WindowCx = uikit::Ctx<Window>;
using uikit::px;

struct HeadingColumn {
    std::string_view label_key;  // [layout]
    SortKey key;
    // Empty for the name column, which takes the leftover width and so gets neither a stored width
    // nor a resize edge.
    std::optional<settings::FixedColumn> fixed;
};

// The heading of column `position`: its text, the arrow while the list is sorted by it,
// and the sort on a click.
uikit::Box heading(Window& w, const settings::ThemePalette& palette, WindowCx& cx, std::size_t position,
                   const HeadingColumn& column) {
    const bool sorted = w.view_options.sort_key == column.key;
    std::string label = settings::copy_text(w.catalog, "layout", column.label_key);
    uikit::Box box;
    // The id comes from the position and not the sort key, so the date heading keeps its id when
    // it changes between Modified and Created. The label is read for the accessible name before
    // the last call of the chain moves it away.
    box.id(uikit::ElementId("heading", position))
        .accessible_name(label)
        .h(uikit::frac(1))
        .flex_row()
        .items_center()
        .gap(px(4))
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([text = palette.text](uikit::StylePatch& s) { s.text_color(text); })
        .child(uikit::Text(std::move(label)));
    if (sorted) {
        const bool dark = w.theme == settings::Theme::dark;
        uikit::Svg arrow = components::icon(w.view_options.descending ? fs::Icon::ArrowDown : fs::Icon::ArrowUp,
                                            fs::IconWeight::Light, uikit::rgb8(dark ? 0xA29A8C : 0x88806F), 12);
        arrow.id("sort-arrow");
        box.text_color(palette.text).child(std::move(arrow));
    }
    // The key is copied into the listener: `column` lies in a local array of heading_row that is
    // gone by the time of a click.
    box.on_click(
        cx.listener([key = column.key](Window& win, const uikit::ClickEvent& click, uikit::EventCx&, WindowCx& wcx) {
            // The menus' buttons are the right and middle ones; only a left click sorts.
            if (click.button != uikit::MouseButton::Left) return;
            sort_by_column(win, key);
            if (win.take_redraw()) wcx.notify();
        }));
    return box;
}

// The cell of a fixed column: its width, the heading and the resize edge left of it.
uikit::Box column_cell(Window& w, const settings::ThemePalette& palette, WindowCx& cx, settings::FixedColumn fixed,
                       uikit::Box inner) {
    // The enum's number serves as element id, as drag payload and as the argument of
    // reset_column_width, which casts it back.
    const auto index = static_cast<std::uint64_t>(fixed);
    const settings::ColumnWidth width = app::window::panes::column_width(w, fixed);
    uikit::Box cell;
    cell.id(uikit::ElementId("column", index)).relative().h(uikit::frac(1)).w(px(width.width)).grow(0);
    // A fixed width holds as it is; any other may be squeezed in a narrow window, but not below
    // min_width.
    if (width.fixed)
        cell.shrink(0);
    else
        cell.shrink(1).min_w(px(width.min_width));
    cell.on_drag_move<scan::ColumnDrag>(
        files::column_resize_listener(app::window::hosts::files_host(w).ref().link(), index));

    // The edge is placed from the cell, which is `relative` for that: starting 8 px to the left
    // and 6 px wide, it ends 2 px before the cell.
    uikit::Box edge;
    edge.id(uikit::ElementId("column-edge", index))
        .absolute()
        .top(px(0))
        .bottom(px(0))
        .left(px(-8))
        .w(px(6))
        .cursor(uikit::CursorStyle::ResizeColumn)
        .hover([fill = settings::with_alpha(palette.accent_alt(), 0.25f)](uikit::StylePatch& s) { s.bg(fill); })
        .on_drag<scan::ColumnDrag>(
            [index](const uikit::DragStartEvent&, uikit::EventCx&) { return scan::ColumnDrag{index}; })
        .on_click(
            cx.listener([index](Window& win, const uikit::ClickEvent& click, uikit::EventCx& event, WindowCx& wcx) {
                // The edge lies over the column left of it: its clicks sort nothing.
                event.stop_propagation();
                reset_column_width(win, index, click);
                if (win.take_redraw()) wcx.notify();
            }));
    // Stretched to the cell, the heading takes clicks over the full column and not just on its
    // text.
    inner.w(uikit::frac(1));
    cell.child(std::move(inner)).child(std::move(edge));
    return cell;
}

}  // namespace

uikit::Element heading_row(Window& w, const settings::ThemePalette& palette, WindowCx& cx) {
    // The date column reads Created just while the list is sorted by creation date. After a sort
    // by size it is Modified again, and a click on it then sorts by modified.
    const SortKey date_key = w.view_options.sort_key == SortKey::created ? SortKey::created : SortKey::modified;
    const std::array<HeadingColumn, 4> columns = {
        HeadingColumn{"name", SortKey::name, std::nullopt},
        HeadingColumn{"kind", SortKey::kind, settings::FixedColumn::kind},
        HeadingColumn{date_key == SortKey::created ? "created" : "modified", date_key, settings::FixedColumn::date},
        HeadingColumn{"size", SortKey::size, settings::FixedColumn::size},
    };
    uikit::Box row;
    // The empty 46 px box at the start stands for what comes before a name in the rows: a 16 px
    // caret slot, its 2 px margin and the 28 px box of a 20 px icon.
    row.id("heading-row")
        .h(px(28))
        .shrink(0)
        .padding_x(px(20))
        .flex_row()
        .items_center()
        .border_b(1)
        .border_color(palette.border)
        .font_family("Inter")
        .text_size(px(12))
        .line_height(px(16))
        .font_weight(500)
        .text_color(palette.text_muted)
        .child(uikit::Box().w(px(46)).shrink(0));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        uikit::Box box = heading(w, palette, cx, i, columns[i]);
        // With a zero basis and grow 1 the name column takes what the fixed cells leave over, down
        // to 160 px.
        if (!columns[i].fixed) {
            box.grow(1).shrink(1).basis(px(0)).min_w(px(160));
            row.child(std::move(box));
        } else {
            row.child(column_cell(w, palette, cx, *columns[i].fixed, std::move(box)));
        }
    }
    return uikit::Element(std::move(row));
}

void sort_by_column(Window& w, SortKey key) {
    settings::ViewOptions options = w.view_options;
    // Sorted by name ascending, a click on Name gives name descending; a click on Size then takes
    // size's first direction, and going back to Name starts ascending again, as old directions are
    // not remembered.
    if (options.sort_key == key) {
        options.descending = !options.descending;
    } else {
        // The guide may be empty, hence the test. Flipping the direction does not count as a sort
        // for it.
        if (w.tour->guide) w.tour->guide->note_action(settings::tour::TourAction::sort);
        options.sort_key = key;
        options.descending = settings::initial_descending(key);
    }
    app::window::panes::set_sort_order(w, options,
                                       settings::echo_sorted(w.catalog, options.descending, options.sort_key));
}

void reset_column_width(Window& w, std::uint64_t column, const uikit::ClickEvent& click) {
    // The count must be exactly 2, so the third click of a quick series does nothing.
    if (click.keyboard || click.click_count != 2) return;
    // The column arrives as a plain number; 3 or more is stopped here, before the cast to the
    // enum.
    if (column > static_cast<std::uint64_t>(settings::FixedColumn::size)) return;
    const std::string key(settings::column_name(static_cast<settings::FixedColumn>(column)));
    app::settings::save_settings(w, [&key](settings::Settings& s) { s.column_widths.erase(key); });
    // The edge's listener in column_cell picks this request up through take_redraw and passes it
    // on as notify.
    w.redraw();
}

}  // namespace quillon::app::ui::file_list
