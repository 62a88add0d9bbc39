#include "app/ui/panes/panes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/browse/tabs.h"
#include "app/files/dnd.h"
#include "app/scan/drags.h"
#include "app/scan/tab_host.h"
#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "app/settings/start_paths.h"
#include "app/settings/theme.h"
#include "app/ui/components/drag_feedback.h"
#include "app/ui/components/icon.h"
#include "app/ui/file_list/file_list.h"
#include "app/ui/tab_strip/tab_strip.h"
#include "app/ui/terminal/terminal_panel_view.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/panes/drag_tracking.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"

namespace quillon::app::ui::panes {
namespace {

using app::window::QuillonWindow;
using uikit::frac;
using uikit::px;
using WindowCx = uikit::Ctx<QuillonWindow>;

constexpr float kTabRowHeight = 36;
constexpr float kDividerWidth = 7;
constexpr float kFocusBarHeight = 2;
// Near a pane's top or bottom edge an items drag scrolls the pane's list, faster the
// nearer the edge: (band − distance) × rate px per pointer move.
constexpr float kEdgeBand = 40;
constexpr float kEdgeRate = 0.5f;

// The transfer bar: two pill buttons stacked over the divider, centred on its middle.
constexpr float kButtonWidth = 36;
constexpr float kButtonHeight = 26;
constexpr float kBarHeight = 56;
constexpr float kBarGap = 4;
constexpr float kButtonIconSize = 13;

// Every button a press in a pane can come from: each one moves the focus to the pane.
constexpr std::array kPressButtons = {uikit::MouseButton::Left, uikit::MouseButton::Right, uikit::MouseButton::Middle,
                                      uikit::MouseButton::Back, uikit::MouseButton::Forward};

// The bounds the transfer bar took in the last frame; none while it is not drawn.
using BarArea = std::shared_ptr<std::optional<uikit::Bounds<float>>>;

void finish(QuillonWindow& w, WindowCx& cx) {
    if (w.take_redraw()) cx.notify();
}

// How far an items drag at `pointer` scrolls the pane's list: towards the start near
// its top edge, towards the end near its bottom edge, nothing in between; none while the
// pointer is outside the pane.
std::optional<float> edge_scroll_step(uikit::Bounds<float> pane, uikit::Point<float> pointer) {
    if (!app::window::panes::inside(pane, pointer)) return std::nullopt;
    const float from_top = pointer.y - pane.origin.y;
    if (from_top < kEdgeBand) return -(kEdgeBand - from_top) * kEdgeRate;
    const float from_bottom = pane.origin.y + pane.size.height - pointer.y;
    if (from_bottom < kEdgeBand) return (kEdgeBand - from_bottom) * kEdgeRate;
    return 0.0f;
}

// The pane's tab strip: its chips in tab order, then the new-tab button. A wheel over it
// ends there, so nothing behind the strip scrolls or swipes.
uikit::Element tab_row(QuillonWindow& w, std::size_t pane_index, const settings::ThemePalette& palette,
                       uikit::Window& window, WindowCx& cx) {
    uikit::Box row;
    row.id(uikit::ElementId("pane-tabs", pane_index))
        .h(px(kTabRowHeight))
        .shrink_0()
        .padding_x(uikit::rem(0.5f))
        .flex_row()
        .items_center()
        .gap(uikit::rem(0.25f))
        .border_b(1)
        .border_color(palette.border)
        .overflow_hidden()
        .on_scroll_wheel([](const uikit::ScrollWheelEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); });
    // A copy: a chip's render may not change the panes, but the list must not move under it.
    const browse::Pane pane = w.panes[pane_index];
    for (std::size_t position = 0; position < pane.tabs.size(); ++position)
        row.child(
            tab_strip::render_tab_chip(w, cx, window, position, pane.tabs[position], position == pane.active, palette));
    row.child(tab_strip::render_new_tab_button(w, cx, window));
    return row;
}

// The inside of pane `pane_index`, drawn from the window's current tab whichever pane
// that is: the tab strip (two panes only), the file list, and with two panes the
// pane's own terminal panel.
uikit::Element pane_content(QuillonWindow& w, std::size_t pane_index, const settings::ThemePalette& palette,
                            bool two_panes, float viewport_height, uikit::Window& window, WindowCx& cx) {
    uikit::Box content;
    content.size_full().flex_col();
    if (two_panes) content.child(tab_row(w, pane_index, palette, window, cx));

    uikit::Box columns;
    columns.id(uikit::ElementId("columns-scroll", pane_index)).flex_col().flex_1().min_w(px(0)).min_h(px(0));
    // Wide column layouts run sideways inside the pane, never past it.
    columns.style().layout.overflow.x = uikit::Overflow::Scroll;
    uikit::Box list_holder;
    list_holder.size_full().flex_col();
    columns.child(file_list::render_file_list(w, palette, std::move(list_holder), window, cx));
    content.child(std::move(columns));

    if (two_panes)
        if (uikit::Element terminal = ui::terminal::render_terminal_panel(w, palette, viewport_height, window, cx))
            content.child(std::move(terminal));
    return content;
}

// Pane `pane_index` showing tab `tab_id`, with its content already drawn.
uikit::Box pane_element(QuillonWindow& w, std::size_t pane_index, std::uint64_t tab_id, uikit::Element content,
                        const settings::ThemePalette& palette, const BarArea& bar_area, WindowCx& cx) {
    const bool two_panes = w.panes.size() == 2;
    uikit::Box pane;
    pane.id(uikit::ElementId("pane", pane_index)).relative().flex_col().min_w(px(0)).min_h(px(0));
    if (two_panes && pane_index == 0)
        pane.w(frac(w.split_share)).shrink_0();
    else
        pane.flex_1();

    // Any press in the pane shows its tab first, before the row or button under the
    // pointer handles it. The transfer bar lies over both panes' edges and acts for the
    // focused pane, so a press on it moves nothing.
    for (const uikit::MouseButton button : kPressButtons)
        pane.capture_mouse_down(button,
                                cx.listener([tab_id, bar_area](QuillonWindow& w, const uikit::MouseDownEvent& press,
                                                               uikit::EventCx&, WindowCx& wcx) {
                                    if (*bar_area && (*bar_area)->contains(press.position)) return;
                                    if (w.tab.id == tab_id || !browse::find_tab(w.panes, tab_id)) return;
                                    browse::activate_tab(app::window::hosts::browse_host(w).ref(), tab_id);
                                    finish(w, wcx);
                                }));

    components::highlight_drops<scan::DraggedItems, uikit::ExternalPaths>(
        pane, components::DropLook::window(palette.accent_focus()));

    // Near the top or bottom edge the pane's own list scrolls; elsewhere nothing is
    // redrawn. What the pointer is over is the rows' and chips' to say.
    pane.on_drag_move<scan::DraggedItems>(cx.listener([tab_id](QuillonWindow& w,
                                                               const uikit::DragMoveEvent<scan::DraggedItems>& move,
                                                               uikit::EventCx&, WindowCx& wcx) {
        const std::optional<float> step = edge_scroll_step(move.bounds, move.position);
        if (!step || *step == 0) return;
        bool moved = false;
        scan::update_tab(w, tab_id, [&](scan::TabHost&) { moved = app::window::panes::scroll_tab_list_by(w, *step); });
        if (moved) w.redraw();
        finish(w, wcx);
    }));

    pane.on_drop<scan::DraggedItems>(
        cx.drop_listener([pane_index](QuillonWindow& w, const scan::DraggedItems& dragged, uikit::Modifiers held,
                                      uikit::EventCx&, WindowCx& wcx) {
            const std::vector<std::filesystem::path> paths =
                dragged.items ? *dragged.items : std::vector<std::filesystem::path>{};
            files::drop_on_pane(app::window::hosts::files_host(w).ref(), pane_index, paths, held);
            finish(w, wcx);
        }));
    pane.on_drop<uikit::ExternalPaths>(
        cx.drop_listener([pane_index](QuillonWindow& w, const uikit::ExternalPaths& dropped, uikit::Modifiers held,
                                      uikit::EventCx&, WindowCx& wcx) {
            files::drop_on_pane(app::window::hosts::files_host(w).ref(), pane_index, dropped.paths, held);
            finish(w, wcx);
        }));

    pane.child(std::move(content));
    if (two_panes && pane_index == w.focused_pane) {
        uikit::Box bar;
        bar.id("pane-focus-bar")
            .absolute()
            .top(px(0))
            .left(px(0))
            .right(px(0))
            .h(px(kFocusBarHeight))
            .bg(palette.accent_focus());
        pane.child(std::move(bar));
    }
    return pane;
}

// The draggable line between two panes; the panes row follows its drag.
uikit::Element divider(const settings::ThemePalette& palette) {
    uikit::Box line;
    line.w(px(1)).h(frac(1)).bg(palette.border);
    uikit::Box area;
    area.id("pane-divider")
        .w(px(kDividerWidth))
        .h(frac(1))
        .shrink_0()
        .flex_row()
        .justify_center()
        .cursor(uikit::CursorStyle::ResizeColumn)
        .hover([fill = settings::with_alpha(palette.accent_focus(), 0.25f)](uikit::StylePatch& s) { s.bg(fill); })
        .on_drag<scan::DividerDrag>([](const uikit::DragStartEvent&, uikit::EventCx&) { return scan::DividerDrag{}; })
        .child(std::move(line));
    return area;
}

// One round button of the transfer bar, which runs the command `name` through the
// window's dispatcher and its guards. It acts on the focused pane's selection even when
// there is none: the transfer itself says why nothing happens.
uikit::Element pane_transfer_button(QuillonWindow& w, const settings::ThemePalette& palette, bool has_selection,
                                    std::string_view id, std::string_view name, std::initializer_list<fs::Icon> icons,
                                    WindowCx& cx) {
    uikit::Box button;
    button.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(settings::copy_text(w.catalog, "menu", name))
        .w(px(kButtonWidth))
        .h(px(kButtonHeight))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .gap(px(1))
        .rounded(kButtonHeight / 2)
        .border(1)
        .border_color(palette.border)
        .bg(palette.surface);
    if (has_selection) {
        button.cursor(uikit::CursorStyle::PointingHand)
            .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
            .active([fill = palette.accent_wash_strong()](uikit::StylePatch& s) { s.bg(fill); });
    } else {
        button.opacity(0.5f);
    }
    for (const fs::Icon icon : icons)
        button.child(components::icon(icon, fs::IconWeight::Regular, palette.text, kButtonIconSize)
                         .id(uikit::ElementId(std::string(id) + "-icon", std::string(fs::icon_name(icon)))));
    button.on_click(cx.listener([command = settings::command_named(name)](QuillonWindow& w,
                                                                          const uikit::ClickEvent& click,
                                                                          uikit::EventCx& ecx, WindowCx& wcx) {
        if (click.button != uikit::MouseButton::Left) return;
        (void)app::window::commands::dispatch_command(w, command, settings::CommandFrom::listener, ecx.window(), wcx);
        finish(w, wcx);
    }));
    return button;
}

// The copy and move buttons over the divider; their arrows point from the focused pane to
// the other one.
uikit::Element transfer_bar(QuillonWindow& w, const settings::ThemePalette& palette, const BarArea& bar_area,
                            WindowCx& cx) {
    const bool left_focused = w.focused_pane == 0;
    const fs::Icon arrow = left_focused ? fs::Icon::ArrowRight : fs::Icon::ArrowLeft;
    const bool has_selection = !w.tab.model.selection().empty();

    uikit::Box bar;
    bar.id("pane-transfer")
        .absolute()
        .left(frac(w.split_share))
        .ml(px(-(kButtonWidth - kDividerWidth) / 2))
        .top(frac(0.5f))
        .mt(px(-kBarHeight / 2))
        .w(px(kButtonWidth))
        .h(px(kBarHeight))
        .flex_col()
        .gap(px(kBarGap))
        .on_bounds([bar_area](uikit::Bounds<float> bounds, uikit::App&) { *bar_area = bounds; });
    bar.child(pane_transfer_button(w, palette, has_selection, "transfer-copy",
                                   left_focused ? "copy_to_right_pane" : "copy_to_left_pane", {fs::Icon::Copy, arrow},
                                   cx));
    bar.child(pane_transfer_button(w, palette, has_selection, "transfer-move",
                                   left_focused ? "move_to_right_pane" : "move_to_left_pane", {arrow}, cx));
    return bar;
}

}  // namespace

uikit::Element render_panes(QuillonWindow& w, const settings::ThemePalette& palette, float viewport_height,
                            uikit::Window& window, WindowCx& cx) {
    const bool two_panes = w.panes.size() == 2;
    const BarArea bar_area = std::make_shared<std::optional<uikit::Bounds<float>>>();

    uikit::Box row;
    row.id("panes").flex_row().flex_1().relative().min_w(px(0)).min_h(px(0));
    row.on_drag_move<scan::DividerDrag>(cx.listener(
        [](QuillonWindow& w, const uikit::DragMoveEvent<scan::DividerDrag>& move, uikit::EventCx&, WindowCx& wcx) {
            const std::optional<float> share =
                browse::divider_share(move.position.x, move.bounds.origin.x, move.bounds.size.width);
            if (!share) return;
            w.split_share = *share;
            wcx.notify();
        }));

    for (std::size_t i = 0; i < w.panes.size(); ++i) {
        const browse::Pane& pane = w.panes[i];
        const std::uint64_t tab_id = pane.active < pane.tabs.size() ? pane.tabs[pane.active] : 0;
        uikit::Element content;
        // Another pane's tab is drawn from the current tab's place, then put back, so
        // that every view inside reads the tab it draws as the window's current one.
        const scan::TabReach reach = scan::update_tab(w, tab_id, [&](scan::TabHost&) {
            content = pane_content(w, i, palette, two_panes, viewport_height, window, cx);
        });
        if (reach != scan::TabReach::ran) content = uikit::Box();
        row.child(pane_element(w, i, tab_id, std::move(content), palette, bar_area, cx));
        if (two_panes && i == 0) row.child(divider(palette));
    }
    if (two_panes) row.child(transfer_bar(w, palette, bar_area, cx));
    return row;
}

}  // namespace quillon::app::ui::panes
