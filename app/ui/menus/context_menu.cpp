/*
 * Draws an overlay menu, or its submenu, as a bordered box of rows at a given position. Icons are
 * looked up first by resolve_menu_icons, since drawing only uses images already attached to the
 * rows. Each render then settles the scroll offset from the known row heights and shifts the rows
 * by it inside a clipped box. The offset lives in the menu's scroll handle: the wheel handler
 * changes it and asks for a frame, and the next render reads it back. Row clicks and hovers are
 * passed on to the menu commands together with the row's index and command.
 */
#include "app/ui/menus/context_menu.h"

#include <algorithm>
#include <numbers>
#include <utility>

#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/footer/footer_listeners.h"
#include "app/ui/menus/menu_layer.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/image.h"
#include "uikit/element/list.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::menus {

using uikit::px;
using uikit::rem;

// `dark` selects the first value of each pair. The menu's colours are fixed here and do not come
// from a theme palette.
MenuColours menu_colours(bool dark) {
    MenuColours c;
    c.background = uikit::rgb8(dark ? 0x34312B : 0xFFFDFA);
    c.border = uikit::rgb8(dark ? 0x35312B : 0xE3E0DA);
    c.text = uikit::rgb8(dark ? 0xEAE6DD : 0x2A2723);
    c.muted = uikit::rgb8(dark ? 0xA29A8C : 0x686053);
    c.hover = uikit::rgb8(dark ? 0x2A2622 : 0xEAE6DF);
    c.accent = uikit::rgb8(dark ? 0x9FBFAE : 0x3D6B55);
    return c;
}

namespace {

void resolve_rows(app::window::commands::OverlayMenu& menu, const AppIconCache& cache) {
    for (app::window::commands::OverlayMenuItem& row : menu.items) {
        if (!row.icon) continue;
        if (auto* image = std::get_if<app::window::commands::MenuImage>(&*row.icon)) {
            // The path's string form is the cache key. A miss stores null, which also clears an
            // image set earlier, and icon_slot then draws an empty slot.
            const auto found = cache.find(image->path.string());
            image->loaded = found == cache.end() ? nullptr : found->second;
        }
    }
}

// These must stay the heights that render_row gives its boxes, because settle_scroll adds them up
// to find a row's top. A difference would make a reveal stop short of the row or run past it.
float row_height(const app::window::commands::OverlayMenuItem& row) {
    switch (row.kind) {
        case app::window::commands::OverlayMenuItem::Kind::Entry:
            return app::window::commands::kMenuEntryHeight;
        case app::window::commands::OverlayMenuItem::Kind::Heading:
            return app::window::commands::kMenuHeadingHeight;
        case app::window::commands::OverlayMenuItem::Kind::Separator:
            break;
    }
    return app::window::commands::kMenuSeparatorHeight;
}

// Applies a reveal the highlight asked for and keeps the offset inside the content: the
// rows' heights are known, so no layout is needed to find one.
float settle_scroll(const app::window::commands::OverlayMenu& menu, float viewport) {
    // The menu is const, but its scroll handle gives access to state that can be changed, so
    // rendering updates the offset in place.
    uikit::ScrollHandle::State& state = menu.scroll_handle.state();
    // The 10 px of padding and border are taken off here as they are from `viewport`. A menu 500
    // high in a box of 300 has 490 of content in a viewport of 290, so the offset can reach 200; a
    // menu that fits gets 0.
    const float content = app::window::commands::menu_height(menu.items) - 10;
    state.max_offset = std::max(0.0f, content - viewport);
    // An index beyond the rows is ignored. The row's top is the sum of the heights before it,
    // which lets headings and separators differ in height from entries.
    if (state.pending && state.pending->index < menu.items.size()) {
        float top = 0;
        for (std::size_t i = 0; i < state.pending->index; ++i) top += row_height(menu.items[i]);
        state.offset = uikit::offset_for_item(state.offset, viewport, top, row_height(menu.items[state.pending->index]),
                                              state.pending->strategy, state.pending->force);
    }
    // Dropped whether or not it was applied; a reveal that stayed pending would undo the user's
    // wheel scrolling on the next frame.
    state.pending.reset();
    // Clamped even without a reveal, since the rows or the viewport may have changed since the
    // offset was stored.
    state.offset = std::clamp(state.offset, 0.0f, state.max_offset);
    return state.offset;
}

uikit::Element icon_slot(const app::window::commands::MenuIcon& icon, const MenuColours& colours) {
    if (const auto* image = std::get_if<app::window::commands::MenuImage>(&icon)) {
        uikit::Box slot;
        // The slot keeps its 16 px when no image is loaded, so the label does not move once one
        // is.
        slot.id("menu-icon").w(px(16)).h(px(16)).shrink_0().flex_row().items_center().justify_center();
        if (image->loaded) slot.child(uikit::Img(image->loaded).w(px(16)).h(px(16)));
        return slot;
    }
    // The image case has returned by now, so the icon must hold a colour dot; std::get throws if
    // it holds anything else.
    const auto& dot = std::get<app::window::commands::MenuColorDot>(icon);
    uikit::Box box;
    box.id("menu-dot").w(px(10)).h(px(10)).shrink_0().rounded(5);
    // Packs the channels as 0xRRGGBB: r 0x12, g 0x34 and b 0x56 give 0x123456. A dot without a
    // colour is drawn as a muted ring instead.
    if (dot.color)
        box.bg(uikit::rgb8(std::uint32_t{dot.color->r} << 16 | std::uint32_t{dot.color->g} << 8 | dot.color->b));
    else
        box.border(1).border_color(colours.muted);
    return box;
}

uikit::Element render_row(const app::window::commands::OverlayMenu& menu, std::size_t index, bool is_submenu,
                          std::optional<std::size_t> parent, const MenuColours& colours,
                          app::window::commands::MenuWindowCx& cx) {
    const app::window::commands::OverlayMenuItem& row = menu.items[index];
    // Separators and headings return before any handler is attached, so they take no clicks and
    // report no hover.
    if (row.kind == app::window::commands::OverlayMenuItem::Kind::Separator) {
        uikit::Box line;
        line.w(uikit::frac(1)).h(px(1)).bg(colours.border);
        uikit::Box box;
        box.h(px(app::window::commands::kMenuSeparatorHeight))
            .flex_row()
            .items_center()
            .shrink_0()
            .child(std::move(line));
        return box;
    }
    if (row.kind == app::window::commands::OverlayMenuItem::Kind::Heading) {
        uikit::Box box;
        box.h(px(app::window::commands::kMenuHeadingHeight))
            .padding_x(rem(0.5f))
            .pt(rem(0.25f))
            .flex_row()
            .items_center()
            .shrink_0()
            .font_family("Inter")
            .text_size(rem(0.6875f))
            .font_weight(500)
            .line_height(rem(0.875f))
            .text_color(colours.muted)
            .child(uikit::Text(row.label));
        return box;
    }

    // Keeps the parent row lit while its submenu is showing, even when the highlight is elsewhere.
    // The is_submenu test limits this to rows of the main menu.
    const bool submenu_open = !is_submenu && menu.submenu && menu.submenu->parent == index;
    const bool opens = !is_submenu && app::window::commands::row_opens_submenu(menu, row.command);
    uikit::Box box;
    // The two id names keep row 2 of the submenu apart from row 2 of the main menu while both are
    // on screen.
    box.id(uikit::ElementId(is_submenu ? "submenu-row" : "menu-row", index))
        .accessible_name(row.label)
        .role(uikit::Role::MenuItem)
        .h(px(app::window::commands::kMenuEntryHeight))
        .shrink_0()
        .padding_x(rem(0.5f))
        .gap(rem(0.5f))
        .flex_row()
        .items_center()
        .rounded(4)
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(row.enabled ? colours.text : colours.muted);
    if (menu.highlighted == index || submenu_open) box.bg(colours.hover);

    // The column is there for unchecked rows too, so labels line up whether or not a row has its
    // mark.
    uikit::Box check;
    check.id("menu-check").w(px(14)).shrink_0().text_color(colours.accent);
    if (row.checked) check.child(uikit::Text("✓"));
    box.child(std::move(check));
    if (row.icon) box.child(icon_slot(*row.icon, colours));
    uikit::Box label;
    // The label takes the spare width, which pushes the shortcut and chevron to the right edge,
    // and it is the part that gets cut when the row is too narrow.
    label.grow().shrink(1).min_w(px(0)).overflow_hidden().truncate().child(uikit::Text(row.label));
    box.child(std::move(label));
    if (row.shortcut) {
        uikit::Box keys;
        keys.id("menu-shortcut")
            .pl(rem(0.5f))
            .shrink_0()
            .font_family("Inter")
            .text_size(rem(0.75f))
            .font_weight(400)
            .line_height(rem(1))
            .text_color(colours.muted)
            .child(uikit::Text(*row.shortcut));
        box.child(std::move(keys));
    }
    // The submenu arrow is the down caret, turned by a quarter.
    if (!is_submenu && opens)
        box.child(uikit::Element(components::icon(fs::Icon::CaretDown, fs::IconWeight::Light, colours.muted, 12)
                                     .id("menu-chevron")
                                     .transform(-std::numbers::pi_v<float> / 2)));

    // A disabled row gets no hover fill, pointing hand or click handler. The click handler holds
    // copies of the index and command, so it does not depend on `row` still existing.
    if (row.enabled) {
        box.hover([hover = colours.hover](uikit::StylePatch& p) { p.bg(hover); })
            .cursor(uikit::CursorStyle::PointingHand)
            .on_click(menu_click(
                cx, [is_submenu, parent, index, command = row.command](
                        app::window::QuillonWindow& w, uikit::EventCx& ecx, app::window::commands::MenuWindowCx& wcx) {
                    app::window::commands::click_menu_entry(w, is_submenu, parent, index, command, ecx.window(), wcx);
                }));
    }
    // Attached to disabled rows as well, with `enabled` passed along, so the command code hears
    // when the pointer reaches one. Only entering is reported; leaving a row does nothing here.
    // Submenu rows have no such handler.
    if (!is_submenu) {
        box.on_hover(menu_hover(cx, [index, command = row.command, opens, enabled = row.enabled](
                                        app::window::QuillonWindow& w, bool hovered, uikit::EventCx& ecx,
                                        app::window::commands::MenuWindowCx& wcx) {
            if (hovered) app::window::commands::on_menu_row_hover(w, index, command, opens, enabled, ecx.window(), wcx);
        }));
    }
    return box;
}

}  // namespace

app::window::commands::OverlayMenu resolve_menu_icons(app::window::commands::OverlayMenu menu,
                                                      const AppIconCache& cache) {
    resolve_rows(menu, cache);
    // Goes one level down: the child's rows are resolved, but not those of a menu below it.
    if (app::window::commands::OverlayMenu* child = menu.child()) resolve_rows(*child, cache);
    return menu;
}

uikit::Box render_context_menu(const app::window::commands::OverlayMenu& menu, bool is_submenu,
                               std::optional<std::size_t> parent, bool dark, float x, float y, float max_height,
                               app::window::commands::MenuWindowCx& cx) {
    const MenuColours colours = menu_colours(dark);
    const float height = std::min(app::window::commands::menu_height(menu.items), max_height);
    // 4 px of padding and 1 px of border above and below the rows.
    const float offset = settle_scroll(menu, height - 10);

    uikit::Box rows;
    // A positive offset moves the column up: at 40 the first 40 px of rows lie above the visible
    // area, where the box's hidden overflow cuts them off.
    rows.flex_col().relative().top(px(-offset));
    for (std::size_t i = 0; i < menu.items.size(); ++i)
        rows.child(render_row(menu, i, is_submenu, parent, colours, cx));

    uikit::Box box;
    box.id(is_submenu ? "context-submenu" : "context-menu")
        .role(uikit::Role::Menu)
        .absolute()
        .left(px(x))
        .top(px(y))
        .w(px(app::window::commands::context_menu_width(menu.items)))
        .max_h(px(max_height))
        .flex_col()
        .p(rem(0.25f))
        .bg(colours.background)
        .border(1)
        .border_color(colours.border)
        .rounded(6)
        .shadow(components::medium_shadow())
        .overflow_hidden()
        .occlude()
        .child(std::move(rows));
    // Presses inside the box never reach the layer that closes the menu.
    for (uikit::MouseButton button : {uikit::MouseButton::Left, uikit::MouseButton::Right})
        box.on_mouse_down(button, [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); });
    // The handler holds the scroll handle rather than the menu, and clamps against the max_offset
    // that settle_scroll stored in this render.
    box.on_scroll_wheel([scroll = menu.scroll_handle](const uikit::ScrollWheelEvent& event, uikit::EventCx& ecx) {
        // Line deltas are converted to pixels first, so both kinds of wheel event move the same
        // offset.
        const float dy = event.delta.unit == uikit::ScrollDelta::Unit::Lines
                             ? event.delta.delta.y * uikit::wheel_line_px
                             : event.delta.delta.y;
        // A purely horizontal scroll is left for other handlers.
        if (dy == 0) return;
        auto& state = scroll.state();
        // A positive delta moves back towards the top: offset 30 with a delta of 50 gives -20,
        // clamped to 0. The event is stopped even at either end, so what lies behind the menu does
        // not start to scroll.
        state.offset = std::clamp(state.offset - dy, 0.0f, state.max_offset);
        // The offset is only applied during a render, so without this request the rows would stay
        // where they are until something else caused a frame.
        ecx.window().request_frame();
        ecx.stop_propagation();
    });
    // Both boxes keep `menu_hovered`; only the submenu's close timer and the pointer's aim
    // read the flags, so nothing is drawn again.
    box.on_hover(menu_hover(cx, [is_submenu](app::window::QuillonWindow& w, bool hovered, uikit::EventCx&,
                                             app::window::commands::MenuWindowCx&) {
        footer::menu_hover_listener(w, hovered, is_submenu);
    }));
    return box;
}

}  // namespace quillon::app::ui::menus
