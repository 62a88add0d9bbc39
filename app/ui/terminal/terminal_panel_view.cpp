/*
 * Builds the terminal area of the current tab: a resize strip, a header with its controls, and the
 * terminal grid. The tree is assembled from the window's state on each call, and a presence factor
 * drives both the panel's height and the header's opacity. Input handlers do no work here; they
 * pass the event or the window on to functions in the panes namespace. The grid is painted through
 * an update of the terminal's own view, which is why the tab's entry must be found before anything
 * is built.
 */
#include "app/ui/terminal/terminal_panel_view.h"

#include <chrono>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>

#include "app/desktop/desktop_record.h"
#include "app/scan/drags.h"
#include "app/settings/copy.h"
#include "app/settings/settings_ops.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/terminal/terminal_view.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/state.h"
#include "fs/icons.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::terminal {
namespace {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;
using WindowCx = uikit::Ctx<QuillonWindow>;

constexpr auto kTooltipDelay = std::chrono::milliseconds(300);

std::string terminal_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "terminal", key);
}

// The button shows only its icon; the label goes to the tooltip. The action is a plain function
// pointer, so it takes either a named function or a lambda without captures, and anything it needs
// must come from its arguments.
uikit::Box terminal_header_button(bool dark, const char* id, fs::Icon icon, std::string label,
                                  void (*on_click)(QuillonWindow&, uikit::Window&, WindowCx&),
                                  const settings::ThemePalette& palette, settings::Theme look, uikit::Window& window,
                                  WindowCx& cx) {
    uikit::Box button;
    // The style callbacks copy their colours, because palette is only borrowed for this call and
    // they may run later. The corner radius follows the rem size: at 16 pixels per rem it is 0.375
    // × 16 = 6.
    button.id(id)
        .flex_row()
        .items_center()
        .justify_center()
        .gap(rem(0.5f))
        .h(px(28))
        .padding_x(rem(0.5f))
        .rounded(0.375f * window.rem_size())
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([bg = palette.slot(2)](uikit::StylePatch& s) { s.bg(bg); })
        .active([bg = palette.slot(10)](uikit::StylePatch& s) { s.bg(bg); });
    button.child(components::icon(icon, fs::IconWeight::Light, uikit::rgb8(dark ? 0xA29A8C : 0x88806F), 14));
    uikit::tooltip(window, button, uikit::ElementId(id), kTooltipDelay,
                   components::tooltip_builder(std::move(label), look));
    // The window is taken from the event when the click arrives, so the listener holds no
    // reference to the one used for building.
    button.on_click(cx.listener([on_click](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx,
                                           WindowCx& wcx) { on_click(w, ecx.window(), wcx); }));
    return button;
}

// Expects a state other than none, which the caller filters out. An offer looks clickable, while
// the other states are dimmed and explain themselves through their text.
uikit::Element cd_control(QuillonWindow& w, desktop::CdHere state, const settings::ThemePalette& palette,
                          uikit::Window& window, WindowCx& cx) {
    uikit::Box control;
    control.id("terminal-cd-here")
        .flex_row()
        .items_center()
        .justify_center()
        .h(px(22))
        .padding_x(rem(0.5f))
        .border(1)
        .border_color(palette.slot(6))
        .rounded(0.375f * window.rem_size())
        .font_family("Inter")
        .font_weight(400)
        .text_size(rem(0.75f))
        .line_height(rem(1));
    std::string_view key = "cd_here";
    if (state == desktop::CdHere::offer) {
        control.text_color(palette.slot(8))
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([bg = palette.slot(2)](uikit::StylePatch& s) { s.bg(bg); });
    } else {
        // Everything that is neither offer nor busy falls through to the "cd_unsafe" text, so a
        // new enum value would show it too until it gets a case here.
        key = state == desktop::CdHere::busy ? "cd_busy" : "cd_unsafe";
        control.text_color(palette.slot(5)).opacity(0.7f);
    }
    control.child(uikit::Text(terminal_text(w, key)));
    // The click is forwarded in every state; the dimming above changes only the look.
    control.on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
        app::window::panes::terminal_cd_here(w, wcx);
    }));
    return control;
}

}  // namespace

uikit::Element render_terminal_panel(QuillonWindow& w, const settings::ThemePalette& palette, float viewport_height,
                                     uikit::Window& window, WindowCx& cx) {
    const std::uint64_t tab = w.tab.id;
    const float factor = app::window::panes::presence_factor(w, tab, cx.app().now());
    const auto found = w.desktop->terminal_panel.terminals.find(tab);
    // The lookup result is dereferenced for the body further down, so a tab without a terminal has
    // to leave here. A factor of 0.001 or less counts as fully hidden, which avoids laying out a
    // panel with next to no height.
    if (found == w.desktop->terminal_panel.terminals.end() || factor <= 0.001f) return {};
    const bool dark = w.theme == settings::Theme::dark;

    uikit::Box panel;
    // The height combines the stored setting, the viewport and the presence factor, so it changes
    // as the panel appears or goes. Being relative makes the panel the anchor for the absolutely
    // placed edge strip.
    panel.id("terminal-panel")
        .relative()
        .flex_col()
        .shrink_0()
        .h(px(desktop::panel_height(w.settings.terminal_height, viewport_height, factor)))
        .overflow_hidden()
        .bg(uikit::rgb8(dark ? 0x262320 : 0xFAF8F5))
        .border_t(1)
        .border_color(palette.slot(6))
        .shadow({uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.08f}, {0, -4}, 12, 0}});
    // The strip below starts the drag and the panel follows it; the TerminalResize type is what
    // ties the two together. The viewport height is captured by value because the handler outlives
    // this call.
    panel.on_drag_move<scan::TerminalResize>(
        cx.listener([viewport_height](QuillonWindow& w, const uikit::DragMoveEvent<scan::TerminalResize>& event,
                                      uikit::EventCx&, WindowCx& wcx) {
            app::window::panes::drag_terminal_edge(w, viewport_height, event.bounds, event.position, wcx);
        }));

    uikit::Box edge;
    // Starting at -3 with a height of 6, the strip is centred on the panel's top edge. It is
    // absolute, so it takes no room in the column.
    edge.id("terminal-edge")
        .absolute()
        .top(px(-3))
        .left(px(0))
        .right(px(0))
        .h(px(6))
        .cursor(uikit::CursorStyle::ResizeUpDown);
    // The payload is built with its defaults and serves as a marker, since the move handler reads
    // only the event's bounds and position.
    edge.on_drag<scan::TerminalResize>(
        [](const uikit::DragStartEvent&, uikit::EventCx&) { return scan::TerminalResize{}; });
    // The same strip takes clicks as well as drags, and the click event is passed along so the
    // toggle can inspect it.
    edge.on_click(cx.listener(
        [viewport_height](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx&, WindowCx& wcx) {
            app::window::panes::toggle_terminal_height(w, viewport_height, click, wcx);
        }));

    uikit::Box header;
    // Not shrinking keeps the header at 30 pixels while the panel's height changes around it.
    header.flex_row()
        .items_center()
        .shrink_0()
        .h(px(30))
        .padding_x(rem(0.75f))
        .gap(rem(0.5f))
        .opacity(desktop::header_opacity(factor));
    uikit::Box label;
    // A flex item does not normally shrink below its content, so the zero minimum width is what
    // lets a long folder label be truncated instead of pushing the buttons out.
    label.flex_1()
        .min_w(px(0))
        .truncate()
        .font_family("Inter")
        .font_weight(400)
        .text_size(rem(0.75f))
        .line_height(rem(1))
        .text_color(palette.slot(4));
    label.child(uikit::Text(desktop::header_label(w.tab.folder)));
    header.child(std::move(label));
    // The state is read once and handed on, so the check and the control's appearance cannot
    // disagree.
    if (const desktop::CdHere state = app::window::panes::cd_here_state(w); state != desktop::CdHere::none)
        header.child(cd_control(w, state, palette, window, cx));

    uikit::Box open_group;
    // Relative, so the badge below is placed against this button's corner and not against the
    // panel.
    open_group.relative();
    open_group.child(terminal_header_button(
        dark, "terminal-open-app", fs::Icon::TerminalWindow,
        settings::fill_placeholder(terminal_text(w, "open_in_app"), "{app}",
                                   app::window::panes::external_terminal_label(w)),
        [](QuillonWindow& win, uikit::Window&, WindowCx& wcx) { app::window::panes::open_terminal_app(win, wcx); },
        palette, w.theme, window, cx));
    uikit::Box badge;
    badge.absolute().top(px(2)).right(px(2));
    // A quarter of pi is 45 degrees, which turns the upward arrow into a diagonal one.
    badge.child(components::icon(fs::Icon::ArrowUp, fs::IconWeight::Light, palette.slot(5), 7)
                    .transform(std::numbers::pi_v<float> / 4));
    open_group.child(std::move(badge));
    header.child(std::move(open_group));
    header.child(terminal_header_button(dark, "terminal-collapse", fs::Icon::CaretDown, terminal_text(w, "collapse"),
                                        app::window::panes::collapse_terminal, palette, w.theme, window, cx));
    header.child(terminal_header_button(dark, "terminal-close", fs::Icon::X, terminal_text(w, "close"),
                                        app::window::panes::close_terminal_panel, palette, w.theme, window, cx));

    uikit::Box body;
    // The zero minimum height lets the body give way when the panel is shorter than the grid's
    // content.
    body.flex_1().min_h(px(0));
    // Painting inside the update gives the grid mutable access to its view and that view's own
    // context. The lambda borrows window by reference, which holds because its result is needed
    // before this statement ends.
    body.child(cx.app().update(found->second.view, [&](desktop::TerminalView& view, desktop::TerminalView::Cx& vcx) {
        return paint_terminal_grid(view, window, vcx);
    }));

    panel.child(std::move(edge));
    // Header before body sets their order in the column.
    panel.child(std::move(header));
    panel.child(std::move(body));
    return panel;
}

}  // namespace quillon::app::ui::terminal
