/*
 * Builds the element tree for the active tab when it shows a workspace. render_workspace_view asks
 * for the shown workspace's id and puts the header above one of three bodies: a blank filler while
 * items are still gathered, a card when there are none, or a virtualised list. The number of shown
 * results picks the body, and the same count decides whether the summary line stays empty. Click,
 * drop and row callbacks run after the render call has returned, so they hold ids and look the
 * workspace or tab up again.
 */
#include "app/ui/workspace_manager/view.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_rows.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/scan/tab_host.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/components/drag_feedback.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/results_list/results_list.h"
#include "app/ui/scrollbar/scrollbar.h"
#include "app/ui/sidebar/sidebar.h"
#include "app/ui/workspace_list/workspace_actions.h"
#include "app/ui/workspace_list/workspace_list.h"
#include "app/ui/workspace_manager/item_row.h"
#include "app/ui/workspace_manager/manager_editor.h"
#include "app/window/area_services.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "uikit/element/list.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"
#include "uikit/platform/desktop.h"

namespace quillon::app::ui::workspace_manager {

namespace {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;
using places::WorkspaceRow;
using uikit::px;
using uikit::rem;

constexpr std::string_view kJoin = " \u00B7 ";
constexpr float kHeaderBadge = 44;
constexpr float kEmptyBadge = 56;
constexpr float kDropWash = 0.05f;

// The flag is kept per tab, and a tab without an entry counts as not gathering.
bool gathering(const QuillonWindow& w) {
    const auto fields = w.browse->virtual_view_fields.find(w.tab.id);
    return fields != w.browse->virtual_view_fields.end() && fields->second.virtual_view_loading;
}

// A minimum width of zero on both the box and its text lets them shrink below the text's natural
// width, which is what makes truncation possible. The accessible name keeps the full text, and it
// has to be set before the string is moved into the Text element.
uikit::Box text_line(uikit::ElementId id, std::string text) {
    uikit::Box line;
    line.id(std::move(id)).role(uikit::Role::Text).accessible_name(text).min_w(px(0)).flex_row();
    line.child(uikit::Text(std::move(text)).min_w(px(0)).whitespace_nowrap().truncate());
    return line;
}

uikit::Element header(QuillonWindow& w, const settings::ThemePalette& palette, std::uint64_t id, WindowCx& cx) {
    uikit::Box bar;
    bar.id("workspace-header")
        .shrink_0()
        .flex_row()
        .items_center()
        .gap(rem(0.75f))
        .padding_x(rem(1.25f))
        .padding_y(rem(0.75f))
        .border_b(1)
        .border_color(palette.border)
        .font_family("Inter");
    // A workspace deleted meanwhile leaves the header empty; the body still shows.
    const places::Workspace* workspace = places::workspace_list().find(id);
    if (!workspace) return bar;
    const bool dark = w.theme == settings::Theme::dark;

    // A workspace without an icon of its own gets the Stack icon, the same fallback the empty card
    // uses.
    bar.child(components::tinted_badge(workspace->icon.value_or(fs::Icon::Stack),
                                       sidebar::workspace_badge_colour(workspace->color, dark), palette.surface,
                                       kHeaderBadge));

    uikit::Box title = text_line("workspace-title", workspace->name);
    title.text_size(rem(0.875f)).font_weight(600).line_height(rem(1.125f)).text_color(palette.text);
    uikit::Box summary = text_line("workspace-summary", workspace_summary(w));
    summary.text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .font_features(components::tabular_figures())
        .text_color(palette.text_muted);
    // The column starts from a basis of zero and takes the width that the badge and the buttons
    // leave. The button row doesn't shrink, so a long workspace name is cut off instead of pushing
    // the pills out of the bar.
    bar.child(
        uikit::Box().flex_1().basis(px(0)).min_w(px(0)).flex_col().child(std::move(title)).child(std::move(summary)));

    const workspace_list::PillColours colours{palette.accent_text(), palette.text_muted, palette.surface_hover()};
    // The key names the label in the copy catalogue and element is the id the pill is found by.
    // Only the group pill passes a real state for on; the other three start an action and have
    // nothing to show as switched on.
    const auto pill = [&](std::string_view key, const char* element, fs::Icon icon, bool on) {
        uikit::Box made =
            workspace_list::header_pill(element, icon, settings::copy_text(w.catalog, "workspaces", key), on, colours);
        made.line_height(rem(1.125f));
        return made;
    };
    uikit::Box buttons;
    buttons.flex_row().items_center().gap(rem(0.25f)).shrink_0();
    // Grouping is read from the settings and not from the workspace, so this handler takes the tab
    // id where the other pills take the workspace id.
    buttons.child(pill("group_folder", "ws-group", fs::Icon::Folder, places::workspace_rows_grouped(w.settings))
                      .on_click(workspace_list::toggle_workspace_group(cx, w.tab.id)));
    buttons.child(pill("add", "ws-add", fs::Icon::Plus, false).on_click(workspace_list::click_workspace_add(cx, id)));
    buttons.child(pill("export", "ws-export", fs::Icon::DownloadSimple, false)
                      .on_click(workspace_list::click_workspace_export(cx, id)));
    buttons.child(
        pill("manage_short", "ws-manage", fs::Icon::GearSix, false)
            .on_click(
                cx.listener([id](QuillonWindow& win, const uikit::ClickEvent&, uikit::EventCx& ecx, WindowCx& wcx) {
                    // The places host is made anew from the window handed to the handler, because
                    // the one used while drawing is gone by the time of a click. notify follows
                    // only when the call asked for a redraw.
                    places::open_workspace_manager(app::window::hosts::places_host(win, wcx).ref(), id, ecx.window());
                    if (win.take_redraw()) wcx.notify();
                })));
    bar.child(std::move(buttons));
    return bar;
}

// Gives `target` the drops of items and files, which join the workspace, and the look
// of a drag over it.
uikit::Box& take_drops(uikit::Box& target, const settings::ThemePalette& palette, std::uint64_t id, WindowCx& cx) {
    // The two types listed here must match the two on_drop handlers below. A type present only
    // here would light up and then do nothing; one present only below would be accepted without
    // any sign during the drag.
    components::highlight_drops<scan::DraggedItems, uikit::ExternalPaths>(
        target, components::DropLook::workspace_view(palette.accent_text()));
    target.on_drop<scan::DraggedItems>(workspace_list::drop_items_on_workspace(cx, id))
        .on_drop<uikit::ExternalPaths>(workspace_list::drop_files_on_workspace(cx, id));
    return target;
}

// Unlike the header, the card draws in full when the workspace can't be found: it falls back to
// the Stack icon and the badge colour for no tag. The drop handlers sit on the whole area around
// the card, so a drop needn't hit the card itself.
uikit::Element empty_state(QuillonWindow& w, const settings::ThemePalette& palette, std::uint64_t id, WindowCx& cx) {
    const bool dark = w.theme == settings::Theme::dark;
    const places::Workspace* workspace = places::workspace_list().find(id);
    const fs::Icon icon = workspace && workspace->icon ? *workspace->icon : fs::Icon::Stack;
    const uikit::Rgba tint = sidebar::workspace_badge_colour(workspace ? workspace->color : TagColor::none, dark);

    std::string title = settings::copy_text(w.catalog, "workspaces", "empty_title");
    std::string hint = settings::copy_text(w.catalog, "workspaces", "contents_empty");
    // The label serves as the button's accessible name first and is moved into its text last; the
    // calls in the chain run in that order, so the name is read before the string is emptied.
    std::string add = settings::copy_text(w.catalog, "workspaces", "add");

    uikit::Box button;
    button.id("ws-empty-add")
        .role(uikit::Role::Button)
        .accessible_name(add)
        .h(px(32))
        .padding_x(rem(1))
        .flex_row()
        .items_center()
        .rounded(6)
        .bg(palette.accent_text())
        .text_color(palette.surface)
        .text_size(rem(0.8125f))
        .font_weight(600)
        .cursor(uikit::CursorStyle::PointingHand)
        .focus_visible([ring = palette.accent](uikit::StylePatch& p) { p.border(2).border_color(ring); })
        .on_click(workspace_list::click_workspace_add(cx, id))
        .child(uikit::Text(std::move(add)));

    uikit::Box card;
    // The card is 360 wide but never wider than its parent, so it narrows with a small pane.
    card.w(px(360))
        .max_w(uikit::frac(1))
        .padding_x(rem(1.5f))
        .padding_y(rem(2))
        .flex_col()
        .items_center()
        .gap(rem(0.75f))
        .rounded(12)
        .border(1)
        .border_dashed()
        .border_color(palette.border)
        .child(components::tinted_badge(icon, tint, palette.surface, kEmptyBadge))
        .child(uikit::Text(std::move(title))
                   .text_size(rem(0.875f))
                   .font_weight(600)
                   .line_height(px(18))
                   .text_color(palette.text))
        .child(uikit::Text(std::move(hint))
                   .text_size(rem(0.8125f))
                   .font_weight(400)
                   .line_height(px(18))
                   .text_align(uikit::TextAlign::Center)
                   .text_color(palette.text_muted))
        .child(std::move(button));

    uikit::Box area;
    area.id("results-empty")
        .flex_1()
        .basis(px(0))
        .min_h(px(0))
        .flex_col()
        .items_center()
        .justify_center()
        .p(rem(1.5f))
        .font_family("Inter")
        .child(std::move(card));
    return take_drops(area, palette, id, cx);
}

uikit::Element row_list(QuillonWindow& w, const settings::ThemePalette& palette, std::uint64_t id,
                        uikit::Window& window, WindowCx& cx) {
    scan::TabState& tab = w.tab;
    const std::uint64_t tab_id = tab.id;
    // The rows are held by a shared pointer to const because the list's builder keeps them after
    // this function returns and may be called for several ranges of the same frame.
    auto rows = std::make_shared<const std::vector<WorkspaceRow>>(
        places::workspace_content_rows(places::shown_workspace_entries(app::window::hosts::places_host(w).ref()),
                                       places::workspace_rows_grouped(w.settings)));
    // A weak handle keeps the list from holding the view alive; once the view is gone the builder
    // returns no rows.
    const auto weak = cx.weak_handle();
    uikit::App* app = &cx.app();
    // The list asks for its rows while its own window lays out, so the window outlives
    // the call.
    uikit::Window* list_window = &window;
    const workspace_list::ListColours colours{palette, palette.text_muted};
    // Adapts render_workspace_item_row to the signature the shared list expects: it adds the
    // workspace id and passes on only the palette from the list's colours.
    const workspace_list::ItemRowBuilder item_row =
        [id](QuillonWindow& win, std::size_t index, const workspace_list::ListColours& c, bool hover, uikit::Window& ui,
             WindowCx& wcx) { return render_workspace_item_row(win, index, c.palette, id, hover, ui, wcx); };

    uikit::FixedRowList list(
        "results", rows->size(),
        [weak, app, tab_id, list_window, rows, colours, item_row](std::size_t first, std::size_t end) {
            // Stays empty when the view is gone or update_tab doesn't run the callback for this
            // tab, so the list gets no rows instead of rows from another tab.
            std::vector<uikit::Element> built;
            if (auto strong = weak.upgrade())
                app->update(*strong, [&](QuillonWindow& win, WindowCx& wcx) {
                    (void)scan::update_tab(win, tab_id, [&](scan::TabHost&) {
                        built = workspace_list::workspace_list_rows(win, win.tab, *win.browse, first, end, *rows,
                                                                    colours, *list_window, wcx, item_row);
                    });
                });
            return built;
        });
    // The same scroll state is given to the scrollbar rail below, so the list and the rail follow
    // one offset, and that offset lives in the tab between frames.
    list.track_scroll(tab.search.results_scroll).grow(1).shrink(1).basis(px(0)).min_h(px(0));

    uikit::Box body;
    body.relative()
        .flex_col()
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_h(px(0))
        .child(std::move(list))
        .child(results_list::line_wheel_cover(tab_id, cx))
        .child(scrollbar::rail(window, scrollbar::results_rail_id(tab_id),
                               uikit::ScrollTarget(tab.search.results_scroll), tab.search.results_rail, palette));
    return body;
}

}  // namespace

uikit::Element render_workspace_view(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Box container,
                                     uikit::Window& window, WindowCx& cx) {
    const std::optional<std::uint64_t> id = places::shown_workspace(app::window::hosts::places_host(w).ref());
    if (!id) return container;
    const std::uint64_t tab_id = w.tab.id;

    uikit::Box area;
    area.id("results-area")
        .relative()
        .flex_col()
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_h(px(0))
        .on_mouse_move(cx.listener(
            [tab_id](QuillonWindow& win, const uikit::MouseMoveEvent& move, uikit::EventCx&, WindowCx& wcx) {
                // The tab is named by the id it had at drawing time, since another tab may be
                // active when the event arrives.
                results_list::end_hover_suppression(win, tab_id, move.position);
                if (win.take_redraw()) wcx.notify();
            }))
        .child(header(w, palette, *id, cx));

    // The count is tested before gathering: rows that have already arrived are shown while more
    // are on their way, and the invitation card appears only once gathering has ended with
    // nothing, so it doesn't flash while a workspace loads.
    if (places::shown_result_count(w.tab) == 0) {
        if (gathering(w))
            area.child(uikit::Box().flex_1().basis(px(0)).min_h(px(0)));
        else
            area.child(empty_state(w, palette, *id, cx));
    } else {
        area.child(row_list(w, palette, *id, window, cx));
        // With rows showing, the drop target is the whole area, header included. For an empty
        // workspace it is only the part below the header, and while items are gathered there is no
        // drop target.
        take_drops(area, palette, *id, cx);
    }
    return container.child(std::move(area));
}

// Entries of 1024 and 512 bytes and a missing one of unknown size give a count of 3, a sum of 1536
// shown as 1.5 KiB, and 1 not found. Missing items stay in the count, and a size they still carry
// is added to the sum.
std::string summary_of(const settings::CopyCatalog& catalog,
                       std::span<const browse::virtual_views::PathDetails> entries) {
    std::uint64_t bytes = 0;
    std::uint64_t missing = 0;
    bool folder = false;
    for (const browse::virtual_views::PathDetails& entry : entries) {
        if (entry.size) bytes += *entry.size;
        if (entry.missing) ++missing;
        // A missing folder doesn't count here, as its contents no longer add anything to the size.
        if (entry.is_dir && !entry.missing) folder = true;
    }

    std::string line = manager_items_text(catalog, entries.size());
    // A sum of zero is left out, whether no size is known or all the files are empty. The wording
    // for folders goes with it, since it is only a variant of the size part.
    if (bytes != 0) {
        std::string size = settings::format_size(bytes, settings::size_labels(catalog), {});
        if (folder)
            size = settings::fill_placeholder(settings::copy_text(catalog, "workspaces", "summary_size_plus"), "{size}",
                                              size);
        line += kJoin;
        line += size;
    }
    if (missing != 0) {
        line += kJoin;
        line += settings::fill_placeholder(settings::copy_text(catalog, "workspaces", "summary_missing"), "{count}",
                                           std::to_string(missing));
    }
    return line;
}

std::string workspace_summary(const QuillonWindow& w) {
    // As soon as one item has arrived the summary is built from the shown details even if
    // gathering goes on, so its numbers can still change from frame to frame.
    if (gathering(w) && places::shown_result_count(w.tab) == 0) return {};
    return summary_of(w.catalog, app::window::shown_view_details(w));
}

}  // namespace quillon::app::ui::workspace_manager
