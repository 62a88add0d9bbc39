/*
 * Puts the open popup menu and its one submenu on screen as two layers over the window's content.
 * `add_menu_layers` drives a frame: it reads the menu from the modal slot, has `place_menu` work
 * out both boxes in content coordinates, and gives the submenu's rectangle, turned back into
 * window coordinates, to the pointer watch. That watch runs later, on mouse moves, and keeps its
 * state in `w.chrome->menu`. The dismiss layer goes in before the boxes, since both have the same
 * priority and the boxes must lie over it.
 */
#include "app/ui/menus/menu_layer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "app/desktop/desktop_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/frame.h"
#include "app/ui/menus/context_menu.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/element/layer.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::menus {

using app::window::QuillonWindow;
using app::window::commands::OverlayMenu;
using app::window::commands::OverlayMenuItem;
using uikit::px;

namespace {

// Used to add up the rows above a submenu's parent row. A separator breaks out of the switch, so
// the final return also serves as the fallback.
float item_height(const OverlayMenuItem& item) {
    switch (item.kind) {
        case OverlayMenuItem::Kind::Entry:
            return app::window::commands::kMenuEntryHeight;
        case OverlayMenuItem::Kind::Heading:
            return app::window::commands::kMenuHeadingHeight;
        case OverlayMenuItem::Kind::Separator:
            break;
    }
    return app::window::commands::kMenuSeparatorHeight;
}

// The highest top that keeps a box of `height` 8 px above the content's bottom, or 0.
float last_top(float content_height, float height, float max_height) {
    // With content 600 high and a limit of 584, a box of 200 may start at 600 - (200 + 8) = 392. A
    // box of 900 counts as 584 and may start at 8.
    return std::max(content_height - (std::min(height, max_height) + kMenuEdgeMargin), 0.0f);
}

// A box at the content area, laid out against the window: the layers cover the content,
// not the frame's margin around it.
uikit::Box content_area(const uikit::Edges<float>& insets) {
    // No size is set: the four edges stretch the box, so its parent must be as large as the
    // window, which `window_cover` sees to.
    uikit::Box area;
    area.absolute().top(px(insets.top)).right(px(insets.right)).bottom(px(insets.bottom)).left(px(insets.left));
    return area;
}

// A layer's content: the window-sized box that the content area is placed in.
uikit::Element window_cover(uikit::Box content) {
    uikit::Box cover;
    cover.size_full().child(std::move(content));
    return cover;
}

}  // namespace

MenuPlacement place_menu(const OverlayMenu& menu, uikit::Size<float> content, const uikit::Edges<float>& insets) {
    MenuPlacement out;
    const OverlayMenu* child = menu.child();
    const float width = app::window::commands::context_menu_width(menu.items);
    const float sub_width =
        child ? app::window::commands::context_menu_width(child->items) : app::window::commands::kMenuMinWidth;
    // Content 600 high allows 584. Below 46 the floor of 30 takes over, and a box can then come
    // closer to the edge than the margin.
    out.max_height = std::max(content.height - 2 * kMenuEdgeMargin, kMenuLeastHeight);

    const float height = app::window::commands::menu_height(menu.items);
    const float max_x = std::max(content.width - (width + kMenuEdgeMargin), 0.0f);
    const float max_y = last_top(content.height, height, out.max_height);
    // The anchor is in window coordinates, but the boxes are children of the content area, so the
    // insets come off first.
    const float ax = menu.anchor.x - insets.left;
    const float ay = menu.anchor.y - insets.top;
    // In content 800 wide, a menu of width 200 has a `max_x` of 592: an anchor at 700 is moved to
    // 592, one at 300 stays. The outer max brings an anchor left of or above the content to 0.
    out.menu = {std::max(std::min(ax, max_x), 0.0f), std::max(std::min(ay, max_y), 0.0f), width,
                std::min(height, out.max_height)};
    if (!child) return out;

    float sub_x = out.menu.x + width - kSubmenuOverlap;
    // With the menu at 592 and 200 wide, a submenu of 180 would start at 788 and end past 800, so
    // it opens on the left at 592 - 180 + 4 = 416.
    if (sub_x + sub_width + kMenuEdgeMargin > content.width)
        sub_x = std::max(out.menu.x - sub_width + kSubmenuOverlap, 0.0f);
    const float sub_height = app::window::commands::menu_height(child->items);
    // The submenu's first row is level with its parent row, as the menu is scrolled.
    const std::size_t parent = std::min(menu.submenu->parent, menu.items.size());
    // `parent` was capped at the row count, so a stale index adds up all rows instead of reading
    // past the end.
    float row_top = 0;
    for (std::size_t i = 0; i < parent; ++i) row_top += item_height(menu.items[i]);
    // Only the size of the scroll offset counts, whatever its sign: 40 px of scrolling lifts the
    // submenu by 40 px. The clamp below keeps it in the content when the row itself is scrolled
    // out of view.
    row_top -= std::abs(menu.scroll_handle.state().offset);
    const float sub_y =
        std::max(std::min(out.menu.y + row_top, last_top(content.height, sub_height, out.max_height)), 0.0f);
    out.submenu = MenuPlacement::Box{sub_x, sub_y, sub_width, std::min(sub_height, out.max_height)};
    return out;
}

std::optional<uikit::Bounds<float>> submenu_aim_rect(const MenuPlacement& placement,
                                                     const uikit::Edges<float>& insets) {
    if (!placement.submenu) return std::nullopt;
    const MenuPlacement::Box& sub = *placement.submenu;
    return uikit::Bounds<float>{{sub.x + insets.left, sub.y + insets.top}, {sub.width, sub.height}};
}

void menu_aim(QuillonWindow& w, uikit::Point<float> pointer, std::optional<uikit::Bounds<float>> submenu,
              MenuLayerCx& cx) {
    // Both values are stored before any return, so the next move is measured from this point even
    // when this one decides nothing.
    const std::optional<uikit::Point<float>> last = std::exchange(w.chrome->menu.last_pointer, pointer);
    w.chrome->menu.submenu_bounds = submenu;
    if (!w.chrome->menu.submenu_grace || w.chrome->menu.pointer_in_submenu || !last || !submenu || pointer == *last)
        return;
    if (submenu->contains(pointer)) return;
    if (app::window::commands::in_safe_triangle(*submenu, *last, pointer)) return;
    // Ending the grace first means later moves return early until it is granted again. The slot is
    // then asked afresh, as it may no longer hold a menu.
    w.chrome->menu.submenu_grace = false;
    if (OverlayMenu* menu = w.modal->get<OverlayMenu>()) {
        app::window::commands::close_submenu(*menu);
        cx.notify();
    }
}

void dismiss_popup(QuillonWindow& w, uikit::EventCx& event, MenuLayerCx& cx) {
    event.stop_propagation();
    app::window::commands::dismiss_menu(w, cx);
}

uikit::Listener<uikit::ClickEvent> menu_click(
    MenuLayerCx& cx, std::function<void(QuillonWindow&, uikit::EventCx&, MenuLayerCx&)> action) {
    return cx.listener([action = std::move(action)](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx,
                                                    MenuLayerCx& wcx) { action(w, ecx, wcx); });
}

uikit::HoverListener menu_hover(MenuLayerCx& cx,
                                std::function<void(QuillonWindow&, bool, uikit::EventCx&, MenuLayerCx&)> action) {
    // `cx.listener` hands its event over by reference, while a hover listener gets a plain bool,
    // so the outer lambda adapts one to the other.
    return
        [listener = cx.listener([action = std::move(action)](QuillonWindow& w, const bool& hovered, uikit::EventCx& ecx,
                                                             MenuLayerCx& wcx) { action(w, hovered, ecx, wcx); })](
            bool hovered, uikit::EventCx& ecx) mutable { listener(hovered, ecx); };
}

void add_menu_layers(uikit::Box& root, QuillonWindow& w, uikit::Window& window, MenuLayerCx& cx) {
    const OverlayMenu* open = w.modal->get<OverlayMenu>();
    if (!open) return;
    // The icons are filled in on a copy; the menu in the slot stays as it is.
    const OverlayMenu menu = resolve_menu_icons(*open, w.desktop->app_icons);
    const uikit::Edges<float> insets = components::frame_insets(window.decorations());
    const uikit::Size<float> content = components::content_size(window.viewport_size(), insets);

    uikit::Box dismiss = content_area(insets);
    // Occluding keeps the pointer from reaching the content under the open menu.
    dismiss.id("menu-dismiss").occlude();
    for (uikit::MouseButton button : {uikit::MouseButton::Left, uikit::MouseButton::Right})
        dismiss.on_mouse_down(button,
                              cx.listener([](QuillonWindow& win, const uikit::MouseDownEvent&, uikit::EventCx& event,
                                             MenuLayerCx& wcx) { dismiss_popup(win, event, wcx); }));
    root.child(uikit::Layer(window_cover(std::move(dismiss)), uikit::layer_priority::menu));

    const MenuPlacement place = place_menu(menu, content, insets);
    const bool dark = w.theme == settings::Theme::dark;
    uikit::Box boxes = content_area(insets);
    boxes.id("context-menus");
    uikit::Box main =
        render_context_menu(menu, false, std::nullopt, dark, place.menu.x, place.menu.y, place.max_height, cx);
    // The rectangle is captured by value because the listener outlives this frame's `place`. Only
    // the main box carries the watch.
    main.on_mouse_move(cx.listener([rect = submenu_aim_rect(place, insets)](
                                       QuillonWindow& win, const uikit::MouseMoveEvent& event, uikit::EventCx&,
                                       MenuLayerCx& wcx) { menu_aim(win, event.position, rect, wcx); }));
    boxes.child(std::move(main));
    if (const OverlayMenu* child = menu.child(); child && place.submenu)
        boxes.child(render_context_menu(*child, true, menu.submenu->parent, dark, place.submenu->x, place.submenu->y,
                                        place.max_height, cx));
    root.child(uikit::Layer(window_cover(std::move(boxes)), uikit::layer_priority::menu));
}

}  // namespace quillon::app::ui::menus
