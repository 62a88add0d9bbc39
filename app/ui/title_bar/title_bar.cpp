/*
 * Builds the window's top band anew on each frame as a tree of boxes and turns presses on its
 * empty parts into window moves and zooms. What must outlast a frame, the drag origin, the last
 * press and the double press flag, lives in `w.chrome->title_bar`, where the listeners on the bar
 * write it. A press first clears the flag in the capture phase, then `bar_pressed` sets it,
 * `bar_moved` may start a move, and the click in `bar_clicked` uses the flag up. Each
 * `title_bar_holder` stops a press before it gets to the bar, so its controls take no part in
 * this. `render_title_bar` builds the search field and the pane and assistant buttons before the
 * tabs, because the tabs get only the width the others leave.
 */
#include "app/ui/title_bar/title_bar.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/window/ai_window.h"
#include "app/browse/tabs.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/theme.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/tab_strip/tab_strip.h"
#include "app/ui/title_bar/search_field.h"
#include "app/ui/title_bar/tab_area.h"
#include "app/ui/title_bar/toolbar.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/tour_anchor.h"
#include "app/window/keys/key_routing.h"
#include "app/window/quit.h"
#include "app/window/state.h"
#include "fs/icons.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::title_bar {

using app::window::QuillonWindow;

namespace {

constexpr auto kDoublePressTime = std::chrono::milliseconds(500);
constexpr float kDoublePressDistance = 6;
// Pointer travel from the press that turns it into a window move: below 4 px nothing happens, at
// exactly 4 px the move starts. It keeps a slightly shaky click from moving the window.
constexpr float kMoveThreshold = 4;
constexpr float kCloseCornerRadius = 10;
// The widths the pane buttons and the assistant button take from the tabs' room.
constexpr float kPaneButtonClaim = 40;
// Nothing measures the real buttons, so these claims have to be changed by hand together with the
// buttons' widths or the bar's gap; otherwise the tabs are given too much or too little room.
constexpr float kAssistantButtonClaim = 52;
constexpr auto kAssistantTooltipDelay = std::chrono::milliseconds(300);

// The larger of the two axis distances, so a limit on it describes a square and not a circle:
// points 5 px apart on both axes are 5 apart here, not about 7.
float chebyshev(uikit::Point<float> a, uikit::Point<float> b) {
    return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

// ---- Window dragging.

void bar_pressed(QuillonWindow& w, const uikit::MouseDownEvent& press, uikit::Window& window, WindowCx& cx) {
    if (window.move_start() == uikit::MoveStart::WindowSystem) {
        // The window system moved the window at the press already; only the second press
        // of a double press reaches the bar, counted by the platform.
        w.chrome->title_bar.double_click = press.click_count == 2;
        // This path records neither a drag origin nor a last press: `bar_moved` then finds no
        // origin to start a second move from, and the platform's click count replaces
        // `is_double_press`.
        return;
    }
    // The origin is only a candidate for a drag. The window does not move until `bar_moved` sees
    // enough travel from this point.
    w.chrome->title_bar.drag_origin = press.position;
    const uikit::TimePoint now = cx.app().now();
    // Must run before `last_press` is overwritten, since it compares this press with the one
    // before. A completed pair clears `last_press`, so a third quick press starts a new pair: with
    // presses at 0, 300 and 600 ms on one spot, the second is a double press and the third is not.
    w.chrome->title_bar.double_click = is_double_press(w.chrome->title_bar.last_press, now, press.position);
    if (w.chrome->title_bar.double_click)
        w.chrome->title_bar.last_press.reset();
    else
        w.chrome->title_bar.last_press = app::window::TitlePress{now, press.position};
}

void bar_moved(QuillonWindow& w, const uikit::MouseMoveEvent& move, uikit::Window& window) {
    if (!w.chrome->title_bar.drag_origin) return;
    // A move without the left button held means the release was never seen here. Dropping the
    // origin keeps a later move from dragging the window with no button down.
    if (move.pressed_button != uikit::MouseButton::Left) {
        w.chrome->title_bar.drag_origin.reset();
        return;
    }
    // Measured from the press and not from the previous move, so a slow drag made of 1 px steps
    // still adds up to the threshold.
    if (chebyshev(move.position, *w.chrome->title_bar.drag_origin) < kMoveThreshold) return;
    // Cleared before the move starts, so one press asks for at most one window move, however many
    // move events follow.
    w.chrome->title_bar.drag_origin.reset();
    window.start_move();
}

// Zooms only when the press behind this click was marked as a double press. The exchange clears
// the mark while reading it, so one double press zooms once. Keyboard clicks and other buttons
// return earlier and leave the mark as it is.
void bar_clicked(QuillonWindow& w, const uikit::ClickEvent& click, uikit::Window& window) {
    if (click.keyboard || click.button != uikit::MouseButton::Left) return;
    // The platform may report the new size at once, to observers that update the window:
    // the zoom waits until this update is over.
    if (std::exchange(w.chrome->title_bar.double_click, false))
        window.on_next_frame([](uikit::Window& win) { win.zoom(); });
}

void attach_drag_listeners(uikit::Box& bar, WindowCx& cx) {
    bar
        // A press that lands on a holder never reaches the listener below it: a double
        // press left over from a press whose click never came (the window manager took the
        // pointer) must not zoom on that holder's click.
        .capture_mouse_down(uikit::MouseButton::Left,
                            cx.listener([](QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx&, WindowCx&) {
                                // Capture runs before the bubbling `on_mouse_down` below, so a
                                // press on the empty bar can still have the flag set again by
                                // `bar_pressed`, while a press on a holder leaves it false.
                                w.chrome->title_bar.double_click = false;
                            }))
        .on_mouse_down(uikit::MouseButton::Left,
                       cx.listener([](QuillonWindow& w, const uikit::MouseDownEvent& press, uikit::EventCx& ecx,
                                      WindowCx& wcx) { bar_pressed(w, press, ecx.window(), wcx); }))
        // A release anywhere, past the window's edge too, ends the press; a press that
        // left the bar before it moved far enough still moves the window.
        .on_window_mouse_up(uikit::MouseButton::Left,
                            cx.listener([](QuillonWindow& w, const uikit::MouseUpEvent&, uikit::EventCx&, WindowCx&) {
                                // Only the origin is cleared. `double_click` has to survive the
                                // release, because `bar_clicked` reads it when the click arrives.
                                w.chrome->title_bar.drag_origin.reset();
                            }))
        .on_mouse_down_outside(cx.listener([](QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx&,
                                              WindowCx&) { w.chrome->title_bar.drag_origin.reset(); }))
        .on_window_mouse_move(cx.listener([](QuillonWindow& w, const uikit::MouseMoveEvent& move, uikit::EventCx& ecx,
                                             WindowCx&) { bar_moved(w, move, ecx.window()); }))
        .on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx, WindowCx&) {
            bar_clicked(w, click, ecx.window());
        }));
}

// ---- Children.

uikit::Element tab_area(QuillonWindow& w, float room, const settings::ThemePalette& palette, uikit::Window& window,
                        WindowCx& cx) {
    uikit::Box outer;
    // Takes all the width left over in the row, and the zero minimum lets it become narrower than
    // its content instead of pushing the later buttons out.
    outer.id("tab-area").flex_1().min_w(uikit::px(0)).flex_row().items_center();
    // With any number of panes other than one, the bar shows no tabs. The empty box is still
    // returned, because its stretch keeps the items after it at the right end.
    if (w.panes.size() != 1) return outer;

    uikit::Box block = render_tab_block(w, room, palette, window, cx);
    uikit::Box new_tab = title_bar_holder(tab_strip::render_new_tab_button(w, cx, window), cx);
    // With a single tab the button waits, invisible but clickable, until the pointer is
    // over the folder title.
    if (w.panes.front().tabs.size() < 2)
        new_tab.id("title-new-tab-reveal").opacity(0).group_hover("title-tabs", [](uikit::StylePatch& p) {
            p.opacity(1);
        });
    // The button joins the block even while transparent, so its place is reserved and the reveal
    // shifts nothing.
    block.child(std::move(new_tab));
    uikit::Box inner;
    inner.flex_row().items_center().min_w(uikit::px(0));
    inner.child(app::window::hosts::with_tour_anchor(std::move(block), "tour-tabs", cx.handle()));
    uikit::Box holder = title_bar_holder(std::move(inner), cx);
    // Undoes the `shrink_0` that `title_bar_holder` sets, so it must come after that call. Without
    // it the tabs would keep their full width in a narrow window.
    holder.shrink(1).min_w(uikit::px(0));
    outer.child(std::move(holder));
    return outer;
}

uikit::Element swap_panes_button(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                 WindowCx& cx) {
    // Empty when no key is bound to the action; the tooltip then gets an empty key label.
    const std::optional<std::string_view> key =
        settings::first_key(settings::keys_for_action(w.bindings, "swap_panes"));
    uikit::Box button =
        toolbar_button({settings::copy_text(w.catalog, "actions", "swap_panes"),
                        settings::copy_text(w.catalog, "tooltips", "swap_panes") + " " +
                            (key ? settings::keystroke_label(*key) : std::string()),
                        settings::copy_text(w.catalog, "icon_fallback", "swap_panes"), "swap-panes",
                        components::themed_icon(w.chrome->icons, w.theme, fs::Icon::ArrowsLeftRight, false), false,
                        w.theme == settings::Theme::dark},
                       palette, window);
    button.on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
        browse::swap_panes(app::window::hosts::browse_host(w).ref());
        w.take_redraw();
        wcx.notify();
    }));
    uikit::Box box;
    box.child(std::move(button));
    return box;
}

uikit::Element side_by_side_button(ToolbarButton record, const settings::ThemePalette& palette, uikit::Window& window,
                                   WindowCx& cx) {
    uikit::Box button = toolbar_button(record, palette, window);
    button.on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
        // The pane count is read at the click, not taken from the record that was drawn, so the
        // action fits the panes as they are at that moment. More than one pane is merged;
        // otherwise the shown tab, `w.tab`, moves across.
        if (w.panes.size() > 1)
            browse::merge_panes(app::window::hosts::browse_host(w).ref());
        else
            browse::move_tab_to_other_pane(app::window::hosts::browse_host(w).ref(), w.tab.id);
        w.take_redraw();
        wcx.notify();
    }));
    uikit::Box box;
    box.child(std::move(button));
    return box;
}

// Draws two overlapping 9 px squares in an 11 px box, which leaves them 2 px apart on each axis:
// the back one at the top right, the front one at the bottom left.
uikit::Element restore_glyph(const settings::ThemePalette& palette) {
    auto square = [&](bool front) {
        uikit::Box s;
        s.absolute().size(uikit::px(9)).border(1).border_color(palette.slot(4));
        if (front)
            s.bottom(uikit::px(0)).left(uikit::px(0)).bg(palette.slot(0));
        else
            s.top(uikit::px(0)).right(uikit::px(0));
        return s;
    };
    uikit::Box glyph;
    glyph.id("restore-glyph").relative().size(uikit::px(11)).shrink_0();
    // The back square goes in first, so that the filled front one paints over the part of its
    // outline that lies behind.
    glyph.child(square(false)).child(square(true));
    return glyph;
}

uikit::Element window_buttons(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                              WindowCx& cx) {
    const uikit::Tiling tiling = window.decorations().tiling;
    uikit::Box minimize = window_control_button("minimize", uikit::WindowControlArea::Minimize, palette.slot(2));
    minimize.child(uikit::Box().w(uikit::px(10)).h(uikit::px(1)).bg(palette.slot(4)));
    minimize.on_click([](const uikit::ClickEvent&, uikit::EventCx& ecx) { ecx.window().minimize(); });

    uikit::Box maximize = window_control_button("maximize", uikit::WindowControlArea::Maximize, palette.slot(2));
    if (window.is_maximized())
        maximize.child(restore_glyph(palette));
    else
        maximize.child(uikit::Box().id("maximize-glyph").size(uikit::px(10)).border(1).border_color(palette.slot(4)));
    // This handler does not hold the `QuillonWindow`, unlike `bar_clicked`, which runs in a
    // listener on it and has to put the zoom off to the next frame.
    maximize.on_click([](const uikit::ClickEvent&, uikit::EventCx& ecx) { ecx.window().zoom(); });

    const bool dark = w.theme == settings::Theme::dark;
    uikit::Box close = window_control_button("close", uikit::WindowControlArea::Close, uikit::rgb8(0xC42B1C));
    close.child(components::icon(fs::Icon::X, fs::IconWeight::Light, uikit::rgb8(dark ? 0xA29A8C : 0x88806F), 14));
    // The close button ends flush with the bar's right edge, so its hover fill has to follow the
    // window's rounded top right corner. Tiling at the top or the right makes that corner square;
    // a window tiled only on the left keeps the rounding.
    if (!tiling.top && !tiling.right) close.rounded_corners(uikit::Corners<float>{0, kCloseCornerRadius, 0, 0});
    // Closing goes through the application's `close_window` and therefore needs a listener with
    // the `QuillonWindow`, where minimize and maximize talk to the platform window directly.
    close.on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx, WindowCx& wcx) {
        app::window::close_window(w, ecx.window(), wcx);
    }));

    uikit::Box group;
    group.flex_row().items_center();
    group.child(std::move(minimize)).child(std::move(maximize)).child(std::move(close));
    return group;
}

}  // namespace

std::optional<ToolbarButton> side_by_side_record(const QuillonWindow& w) {
    const bool two_panes = w.panes.size() > 1;
    // The empty check guards `front()`. One pane with one tab gives no button, since there is no
    // second tab to put beside it; one pane with two tabs gives the button drawn off; two panes
    // give it drawn on, whatever their tabs.
    if (!two_panes && (w.panes.empty() || w.panes.front().tabs.size() < 2)) return std::nullopt;
    return ToolbarButton{settings::copy_text(w.catalog, "actions", "side_by_side"),
                         settings::copy_text(w.catalog, "tooltips", two_panes ? "side_by_side_off" : "side_by_side"),
                         settings::copy_text(w.catalog, "icon_fallback", "side_by_side"),
                         "side-by-side",
                         components::themed_icon(w.chrome->icons, w.theme, fs::Icon::Columns, two_panes),
                         two_panes,
                         w.theme == settings::Theme::dark};
}

// For example, after a press at (100, 20), one at (106, 14) 500 ms later completes the pair,
// because both limits are inclusive; one at (107, 20) does not, being 7 px away.
bool is_double_press(const std::optional<app::window::TitlePress>& previous, uikit::TimePoint now,
                     uikit::Point<float> at) {
    // No earlier press is on record, as at the first press or right after a completed double
    // press.
    if (!previous) return false;
    // An earlier press stamped after now cannot be timed: it counts as within the limit.
    const bool in_time = previous->time > now || now - previous->time <= kDoublePressTime;
    return in_time && chebyshev(previous->at, at) <= kDoublePressDistance;
}

uikit::Box refocus_on_release(uikit::Element element, WindowCx& cx) {
    uikit::Box box;
    box.flex_row().items_center();
    // Listens to the release alone, so it takes no account of where the press began.
    box.on_mouse_up(uikit::MouseButton::Left,
                    cx.listener([](QuillonWindow& w, const uikit::MouseUpEvent&, uikit::EventCx& ecx, WindowCx& wcx) {
                        app::window::keys::refocus_window(w, ecx.window(), wcx);
                    }));
    box.child(std::move(element));
    return box;
}

uikit::Box title_bar_holder(uikit::Element element, WindowCx& cx) {
    uikit::Box holder;
    holder.relative().shrink_0().child(components::control_area(uikit::WindowControlArea::NoDrag));
    holder.child(refocus_on_release(std::move(element), cx).shrink_0());
    // Stops the press on its way up to the bar, so `bar_pressed` records neither a drag origin nor
    // a last press for it. The bar's capture listener has already run by then.
    holder.on_mouse_down(uikit::MouseButton::Left,
                         [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); });
    return holder;
}

// Gives only the frame, hover fill and platform role of a button. The caller adds the glyph and
// the click handler. `hover` is captured by value because the style callback outlives this call.
uikit::Box window_control_button(std::string_view id, uikit::WindowControlArea kind, uikit::Rgba hover) {
    uikit::Box button;
    button.id(id)
        .role(uikit::Role::Button)
        .relative()
        .w(uikit::px(46))
        .h(uikit::px(kTitleBarHeight))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .hover([hover](uikit::StylePatch& p) { p.bg(hover); });
    button.child(components::control_area(kind));
    return button;
}

// The assistant button "ai-badge", while the assistant is on: the assistant's mark, which
// cycles its colours under the pointer, opening the assistant's window or raising it.
std::optional<uikit::Element> render_assistant_button(QuillonWindow& w, uikit::Window& window) {
    // An absent button also drops its share from the claim in `render_title_bar`, which leaves
    // that width to the tabs.
    if (app::ai::assistant_state(w) != app::ai::kAssistantOn) return std::nullopt;
    const std::string label = ai::hub::ai_text(w.catalog, "open_window");
    uikit::Box button;
    button.id("ai-badge")
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .gap(uikit::rem(0.25f))
        .shrink_0()
        .cursor(uikit::CursorStyle::PointingHand)
        .child(components::ai_mark_icon(window, "ai-mark-titlebar", settings::extended_palette(w.theme), true, 18))
        .on_click([](const uikit::ClickEvent&, uikit::EventCx& event) { ai::window::open_ai_window(event.app()); });
    uikit::tooltip(window, button, uikit::ElementId("ai-badge"), kAssistantTooltipDelay,
                   components::tooltip_builder(label, w.theme));
    return uikit::Element(std::move(button));
}

uikit::Element render_title_bar(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                WindowCx& cx) {
    const float bar_width = title_bar_width(window);
    // Built long before it is added to the bar, because `search.claim` is needed to work out the
    // tabs' room.
    SearchElement search = render_search_field(w, bar_width, palette, window, cx);
    ToolbarGroups toolbar = render_toolbar(w, palette, window, cx);
    // True when the window draws its own frame. The bar then has no right padding, so the window
    // buttons reach the edge, and those buttons are added last; otherwise 12 px of padding closes
    // the row.
    const bool client = window.decorations().kind == uikit::Decorations::Kind::Client;

    uikit::Box bar;
    bar.id("title-bar")
        .relative()
        .h(uikit::px(kTitleBarHeight))
        .shrink_0()
        .flex_row()
        .items_center()
        .gap(uikit::rem(0.5f))
        .pr(uikit::px(client ? 0 : 12))
        .border_b(1)
        .border_color(palette.slot(6));
    // Attached to the bar itself, so the listeners see what its children let through.
    attach_drag_listeners(bar, cx);
    // The whole bar is the drag field; the holders above it are not.
    bar.child(components::control_area(uikit::WindowControlArea::Drag));

    bar.child(uikit::Box().id("title-spacer").w(uikit::px(8)).shrink_0());
    bar.child(title_bar_holder(render_app_menu_button(w, palette, window, cx), cx).id("app-menu-holder"));
    bar.child(title_bar_holder(std::move(toolbar.navigation), cx));
    // The pane and assistant buttons come after the tabs, but their widths decide how many
    // tabs fit: they are built first.
    const bool two_panes = w.panes.size() == 2;
    std::optional<ToolbarButton> split = side_by_side_record(w);
    std::optional<uikit::Element> assistant = render_assistant_button(w, window);
    // A swap button is claimed only together with the side-by-side button. Two panes with the
    // assistant on claim 40 + 40 + 52 = 132 px; one pane with a single tab and the assistant on
    // claims 52 px.
    const float buttons_claim = (split ? kPaneButtonClaim : 0) + (split && two_panes ? kPaneButtonClaim : 0) +
                                (assistant ? kAssistantButtonClaim : 0);
    // Children are laid out left to right in the order they are added, so the buttons built above
    // have to be added after this.
    bar.child(tab_area(w, tab_room(bar_width, search.claim, buttons_claim), palette, window, cx));
    if (split) bar.child(title_bar_holder(side_by_side_button(std::move(*split), palette, window, cx), cx));
    if (two_panes) bar.child(title_bar_holder(swap_panes_button(w, palette, window, cx), cx));
    if (assistant) bar.child(title_bar_holder(std::move(*assistant), cx));
    bar.child(std::move(search.element));
    // While the settings are open, the view switch is not built and the tools, already built with
    // the navigation group, are left out of the bar.
    if (!w.settings_open) {
        bar.child(title_bar_holder(render_view_switch(w, palette, window, cx), cx));
        bar.child(title_bar_holder(std::move(toolbar.tools), cx));
    }
    if (client) bar.child(title_bar_holder(window_buttons(w, palette, window, cx), cx));
    return bar;
}

}  // namespace quillon::app::ui::title_bar
