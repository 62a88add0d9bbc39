/*
 * Builds the manager's left column from a snapshot of the workspace list, with a bar of fixed
 * height under the scrolling rows. Each row carries two keys: its index, which names the element
 * and the place for reordering, and its workspace id, which clicks and dropped files act on.
 * Clicks and drops are handed to handlers from places, so nothing here changes the list. The
 * subtitle of a row joins the item count with the time of the last opening, measured against one
 * clock reading shared by all rows.
 */
#include "app/ui/workspace_manager/manager_list.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/scan/drags.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/drag/drag_previews.h"
#include "app/ui/workspace_manager/look_pickers.h"
#include "app/ui/workspace_manager/manager_editor.h"
#include "app/window/hosts/places_host.h"
#include "app/window/platform_record.h"
#include "core/unicode.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_manager {

namespace {

using uikit::px;
using uikit::rem;

// A middle dot with a space on each side. It is appended only once there is a time to follow it,
// so a subtitle never ends in a stray dot.
constexpr std::string_view kJoin = " \u00B7 ";

// Text on a single line, cut short when room runs out. The zero minimum width is what lets the box
// become narrower than its text, and without that there would be nothing to cut.
uikit::Box one_line(std::string text) {
    uikit::Box line;
    line.min_w(px(0)).overflow_hidden().child(uikit::Text(std::move(text)).whitespace_nowrap().truncate());
    return line;
}

// Builds one row of 56 px. The element id comes from the position, so after a reorder it stays
// with the place and not with the workspace; the click therefore carries ws.id.
uikit::Box row(const settings::CopyCatalog& catalog, settings::Theme theme, app::window::UtcOffset utc_offset,
               const places::WorkspaceManagerState& m, const places::Workspace& ws, std::size_t index,
               const settings::ThemePalette& palette, FileTime now, WindowCx& cx) {
    const bool dark = theme == settings::Theme::dark;
    // While new_color is set no row is marked, even if selected still holds an id. Otherwise a
    // single row can match, as long as ids are unique.
    const bool marked = !m.new_color && m.selected == ws.id;
    const uikit::Rgba colour = workspace_colour(ws.color, dark);

    uikit::Box box;
    box.id(uikit::ElementId("manager-row", index))
        .role(uikit::Role::Button)
        .accessible_name(ws.name)
        .relative()
        .h(px(56))
        .shrink_0()
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .gap(rem(0.75f))
        .rounded(8)
        .cursor(uikit::CursorStyle::PointingHand)
        .on_click(places::manager_select_click(app::window::hosts::places_link(cx), ws.id));
    if (marked) {
        box.bg(palette.selection);
        // The bar is placed absolutely against the row, which is why the row is set to relative.
        // With 12 px left free above and below, it is 56 - 24 = 32 px high, and it takes no room
        // from the badge and text.
        uikit::Box bar;
        bar.id("manager-row-bar").absolute().left(px(0)).top(px(12)).bottom(px(12)).w(px(3)).rounded(9999).bg(colour);
        box.child(std::move(bar));
    } else {
        // Only unmarked rows get a hover fill; on a marked row it would replace the selection
        // colour under the pointer.
        box.hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); });
    }
    const auto over = [fill = palette.selection](uikit::StylePatch& s) { s.bg(fill); };
    // A row accepts three kinds of drag with the same highlight, but the drops differ in what they
    // need. A dragged workspace is dropped at a position and gets index, while items and outside
    // files join this workspace and get ws.id. The drag value is built with the row and captured
    // by copy, so it holds the name, index and theme of that build.
    box.drag_over<scan::WorkspaceDrag>(over)
        .drag_over<scan::DraggedItems>(over)
        .drag_over<uikit::ExternalPaths>(over)
        .on_drag<scan::WorkspaceDrag>([drag = scan::WorkspaceDrag{ws.name, index, theme}](
                                          const uikit::DragStartEvent&, uikit::EventCx&) { return drag; },
                                      [](const scan::WorkspaceDrag& drag, const uikit::DragStartEvent&,
                                         uikit::EventCx&) { return drag::workspace_drag_preview(drag); })
        .on_drop<scan::WorkspaceDrag>(places::manager_workspace_drop(app::window::hosts::places_link(cx), index))
        .on_drop<scan::DraggedItems>(places::manager_items_drop(app::window::hosts::places_link(cx), ws.id))
        .on_drop<uikit::ExternalPaths>(places::manager_files_drop(app::window::hosts::places_link(cx), ws.id));

    box.child(components::tinted_badge(ws.icon.value_or(fs::Icon::Stack), colour, palette.surface, 36));

    uikit::Box name = one_line(ws.name);
    name.text_size(rem(0.8125f)).line_height(rem(1.125f)).font_weight(marked ? 600 : 400);
    uikit::Box subtitle = one_line(manager_subtitle(catalog, utc_offset, ws, now));
    subtitle.text_size(rem(0.75f)).line_height(rem(1)).font_weight(400).text_color(palette.text_muted);
    // The text column takes the width left beside the badge. Its own zero minimum is needed as
    // well as the one in one_line: if this box could not shrink, the lines inside would never be
    // cut.
    box.child(uikit::Box()
                  .grow(1)
                  .shrink(1)
                  .basis(px(0))
                  .min_w(px(0))
                  .flex_col()
                  .child(std::move(name))
                  .child(std::move(subtitle)));
    return box;
}

// Shows the hint or the Undo bar in the same 40 px, so the rows above do not move when one
// replaces the other.
uikit::Box footer(const settings::CopyCatalog& catalog, const places::WorkspaceManagerState& m,
                  const settings::ThemePalette& palette, WindowCx& cx) {
    uikit::Box bar;
    bar.id("manager-footer")
        .h(px(40))
        .shrink_0()
        .padding_x(rem(1))
        .flex_col()
        .justify_center()
        .border_t(1)
        .border_color(palette.border)
        .text_size(rem(0.75f))
        .line_height(rem(1))
        .font_weight(400)
        .text_color(palette.text_muted);
    // A missing deleted_name means there is nothing to undo, and the early return guards the
    // dereference further down.
    if (!m.deleted_name) {
        std::string hint = settings::copy_text(catalog, "workspaces", "manager_hint");
        // The hint is used twice, as drawn text and as accessible name, so it is not moved into
        // one_line. A screen reader gets the full text even where the drawn line is cut.
        bar.child(std::move(one_line(hint).id("manager-hint").role(uikit::Role::Text).accessible_name(hint)));
        return bar;
    }
    std::string label = settings::fill_placeholder(settings::copy_text(catalog, "workspaces", "undo_deleted"), "{name}",
                                                   *m.deleted_name);
    // The button does not shrink, while the label beside it can, so a long workspace name is cut
    // before the button loses any width.
    uikit::Box undo;
    undo.id("manager-undo")
        .role(uikit::Role::Button)
        .accessible_name(settings::copy_text(catalog, "workspaces", "undo"))
        .h(px(24))
        .shrink_0()
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .text_color(palette.accent_text())
        .font_weight(600)
        .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
        .on_click(places::manager_undo_click(app::window::hosts::places_link(cx)))
        .child(uikit::Text(settings::copy_text(catalog, "workspaces", "undo")));
    bar.child(
        uikit::Box()
            .flex_row()
            .items_center()
            .justify_between()
            .gap(rem(0.5f))
            .child(std::move(one_line(label).id("manager-deleted").role(uikit::Role::Text).accessible_name(label)))
            .child(std::move(undo)));
    return bar;
}

}  // namespace

// Returns the count alone when there is no usable time, and adds the opening time otherwise. Three
// items never opened give "3 items"; the same three opened a day ago can give "3 items · opened
// yesterday".
std::string manager_subtitle(const settings::CopyCatalog& catalog, app::window::UtcOffset utc_offset,
                             const places::Workspace& workspace, FileTime now) {
    const std::size_t count = workspace.items.size();
    std::string text = manager_items_text(catalog, count);
    // A stamp past the largest point in time says nothing of when it was opened.
    if (!workspace.opened || *workspace.opened > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return text;
    // The check above makes the cast exact, since a larger unsigned value would turn negative. The
    // offset is carried over through its total seconds because the window and the formatter use
    // different types for it.
    const std::string when = settings::relative_time_text(FileTime{static_cast<std::int64_t>(*workspace.opened), 0},
                                                          now, UtcOffset::from_seconds(utc_offset.total_seconds()), "",
                                                          settings::relative_time_labels(catalog));
    // An empty result means there is no time to show, so the count stands alone, without the dot.
    if (when.empty()) return text;
    text += kJoin;
    // The time is set in the middle of a phrase, so it is put in lower case first: "Yesterday"
    // becomes "yesterday" after "opened".
    text += settings::fill_placeholder(settings::copy_text(catalog, "workspaces", "manager_opened"), "{when}",
                                       unicode::to_lower_full(when));
    return text;
}

uikit::Box render_manager_list(const settings::CopyCatalog& catalog, settings::Theme theme,
                               app::window::UtcOffset utc_offset, const places::WorkspaceManagerState& m,
                               const settings::ThemePalette& palette, float width, uikit::Window&, WindowCx& cx) {
    // A local vector keeps the rows and their indexes on one state of the list for the whole
    // build. The clock is also read once, so two rows cannot be measured from different moments.
    const std::vector<places::Workspace> list = places::workspace_list().list;
    const FileTime now = settings::wall_clock_now();
    uikit::Box rows;
    rows.flex_col().p(rem(0.5f)).gap(rem(0.25f)).font_family("Inter").text_color(palette.text);
    for (std::size_t i = 0; i < list.size(); ++i)
        rows.child(row(catalog, theme, utc_offset, m, list[i], i, palette, now, cx));
    // The rows scroll on a handle of their own, apart from page_scroll, so moving the list leaves
    // the page on the right where it is. An empty list gives an empty area, with the footer still
    // at the bottom.
    components::ScrollBox scroll("manager-list", m.list_scroll, std::move(rows));
    scroll.grow(1).shrink(1).basis(px(0)).min_h(px(0));

    uikit::Box column;
    column.id("manager-list-column")
        .w(px(width))
        .shrink_0()
        .flex_col()
        .border_r(1)
        .border_color(palette.border)
        .font_family("Inter")
        .child(std::move(scroll))
        .child(footer(catalog, m, palette, cx));
    return column;
}

}  // namespace quillon::app::ui::workspace_manager
