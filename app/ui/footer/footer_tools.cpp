/*
 * Assembles the status bar's tool buttons and the update chip, and says what their clicks do.
 * append_tool_buttons adds the buttons in display order, each built by footer_tool_button, which
 * supplies the shared look, tooltip and click handling around a given child and action. The
 * actions go through the command dispatcher, except the mini terminal's, which starts its terminal
 * directly. Nothing is cached here: tooltips, the editor button and the terminal dot are worked
 * out from the window on each call, so a changed state shows only after a redraw.
 */
#include "app/ui/footer/footer_tools.h"

#include <chrono>
#include <numbers>
#include <utility>

#include "app/browse/folder_menu.h"
#include "app/desktop/desktop_record.h"
#include "app/files/files_record.h"
#include "app/settings/command_ids.h"
#include "app/settings/copy.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/footer/footer_chips.h"
#include "app/ui/footer/trash_can.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/hosts/tour_anchor.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/panes/view_ops.h"
#include "app/window/settings_page.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "terminal/session.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::footer {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

namespace {

using namespace std::chrono_literals;

// Shared by the tool buttons and the update chip, so their tooltips appear after the same wait.
constexpr auto kTooltipDelay = 300ms;
constexpr float kIconSize = 16;
// The page's section state that asks for its Updates section.
constexpr std::uint8_t kUpdatesSection = 4;

bool dark_look(const QuillonWindow& w) {
    return w.theme == settings::Theme::dark;
}

// Multiplies the alpha instead of replacing it: 0.10 on an opaque colour gives 0.10, but on one
// already at 0.5 it gives 0.05. The update chip therefore starts from the opaque accent.
uikit::Rgba with_alpha(uikit::Rgba colour, float alpha) {
    colour.a *= alpha;
    return colour;
}

uikit::Rgba busy_green(bool dark) {
    return uikit::rgb8(dark ? 0x9FBFAE : 0x3D6B55);
}

// The clicks are dispatched as commands with the origin `listener`, so a button and other users of
// the same command share one implementation.
void run_binding(QuillonWindow& w, settings::CommandId command, uikit::Window& window, FooterCx& cx) {
    app::window::commands::dispatch_command(w, command, settings::CommandFrom::listener, window, cx);
}

// Unlike the three other tool actions, this one reports nothing to the guided tour.
void empty_trash_click(QuillonWindow& w, uikit::Window& window, FooterCx& cx) {
    run_binding(w, settings::CommandId::empty_trash, window, cx);
}

// The tour is told first, before the command runs, so the action is noted whatever the command
// then does.
void editor_click(QuillonWindow& w, uikit::Window& window, FooterCx& cx) {
    app::window::hosts::tour_note_action(w, settings::tour::TourAction::footer_action);
    run_binding(w, settings::CommandId::open_editor, window, cx);
}

void terminal_click(QuillonWindow& w, uikit::Window& window, FooterCx& cx) {
    app::window::hosts::tour_note_action(w, settings::tour::TourAction::footer_action);
    run_binding(w, settings::CommandId::open_terminal, window, cx);
}

// Starts the terminal in the window itself, without the dispatcher; the button for the external
// application uses the open_terminal command instead.
void mini_terminal_click(QuillonWindow& w, uikit::Window& window, FooterCx& cx) {
    app::window::hosts::tour_note_action(w, settings::tour::TourAction::footer_action);
    app::window::panes::start_terminal(w, window, cx);
}

uikit::Element tool_icon(fs::Icon icon, bool dark) {
    return components::icon(icon, fs::IconWeight::Light, tool_grey(dark), kIconSize);
}

// The terminal-application button under its badge, an arrow pointing up and right over
// its top right corner.
uikit::Element terminal_button(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                               FooterCx& cx) {
    const bool dark = dark_look(w);
    // The application's name is filled in on each call, so the tooltip follows a changed choice of
    // terminal at the next redraw.
    std::string tooltip = settings::fill_placeholder(settings::copy_text(w.catalog, "tooltips", "open_in_terminal_app"),
                                                     "{app}", app::window::panes::external_terminal_label(w));
    // The relative holder is what the badge's absolute offsets are measured from; without it the
    // badge would be placed against some outer box. It must not shrink, or the badge would drift
    // over the icon.
    uikit::Box holder;
    holder.relative().shrink_0();
    holder.child(footer_tool_button("terminal", std::move(tooltip), tool_icon(fs::Icon::TerminalWindow, dark),
                                    terminal_click, w.theme, palette, window, cx));
    uikit::Svg arrow = components::icon(fs::Icon::ArrowUp, fs::IconWeight::Light, tool_grey(dark), 7);
    // A quarter of pi is 45 degrees, which turns the upright arrow towards the top right corner.
    arrow.transform(std::numbers::pi_v<float> / 4);
    // The 9 pixel disc leaves 1 pixel around the 7 pixel arrow on each side, and its radius is far
    // beyond half its size, so it is fully round.
    uikit::Box badge;
    badge.id("terminal-badge")
        .absolute()
        .top(px(3))
        .right(px(3))
        .size(px(9))
        .rounded(9999)
        .flex_row()
        .items_center()
        .justify_center()
        .bg(terminal_badge_fill(dark))
        .child(std::move(arrow));
    // Added after the button so that it is painted on top of it.
    holder.child(std::move(badge));
    return holder;
}

uikit::Element mini_terminal_button(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                    FooterCx& cx) {
    const bool dark = dark_look(w);
    uikit::Box holder;
    holder.relative().shrink_0();
    // The anchor wraps the button alone, so the tour's target does not include the status dot,
    // which comes and goes.
    holder.child(app::window::hosts::with_tour_anchor(
        footer_tool_button("mini-terminal", settings::copy_text(w.catalog, "tooltips", "mini_terminal"),
                           tool_icon(fs::Icon::Terminal, dark), mini_terminal_click, w.theme, palette, window, cx),
        "tour-terminal", cx.handle()));
    // The none case adds no element at all. The dot is placed absolutely, so the button keeps its
    // size and place when it appears or vanishes.
    if (const TerminalDot dot = mini_terminal_dot(w); dot != TerminalDot::none) {
        uikit::Box mark;
        mark.id("mini-terminal-dot")
            .absolute()
            .top(px(4))
            .right(px(4))
            .size(px(6))
            .rounded(9999)
            .bg(dot == TerminalDot::busy ? busy_green(dark) : new_output_dot(dark));
        holder.child(std::move(mark));
    }
    return holder;
}

}  // namespace

// ---- The update chip.

uikit::Element update_chip(QuillonWindow& w, const desktop::UpdateState& state, const settings::ThemePalette& palette,
                           uikit::Window& window, FooterCx& cx) {
    // Whether there is a chip, its label and its tooltip are all decided by the update state; this
    // function only draws the answer.
    const std::optional<desktop::UpdateChip> look = desktop::update_chip(state);
    // An empty element stands for "no chip", so the caller can add the result without a check.
    if (!look) return {};
    const uikit::Rgba accent = palette.accent_opaque();
    uikit::Box chip;
    chip.id("update-chip")
        .role(uikit::Role::Button)
        .accessible_name(look->tooltip)
        .flex_row()
        .items_center()
        .shrink_0()
        .h(px(26))
        .padding_x(px(10))
        .mr(rem(0.25f))
        .rounded(9999)
        .bg(with_alpha(accent, 0.10f))
        .border(1)
        .border_color(with_alpha(accent, 0.30f))
        .font_family("Inter")
        .text_size(rem(0.75f))
        .line_height(rem(1))
        .font_weight(400)
        .font_features(components::tabular_figures())
        .text_color(accent)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover(
            [accent](uikit::StylePatch& p) { p.bg(with_alpha(accent, 0.18f)).border_color(with_alpha(accent, 0.50f)); })
        .active([accent](uikit::StylePatch& p) { p.bg(with_alpha(accent, 0.24f)); });
    // The focus handle is kept in the footer record, because the chip is rebuilt on each call and
    // a handle of its own would lose the keyboard focus.
    components::focus_ring(chip, footer_focus_stop(w.chrome->footer.focus.update_chip, cx.app()), palette.accent);
    chip.child(uikit::Text(look->label));
    uikit::tooltip(window, chip, uikit::ElementId("update-chip"), kTooltipDelay,
                   components::tooltip_builder(look->tooltip, w.theme));
    // The listener captures nothing of the update state: a click leads to the Updates section
    // whichever label the chip shows.
    chip.on_click(
        cx.listener([](QuillonWindow& win, const uikit::ClickEvent& click, uikit::EventCx& ecx, FooterCx& wcx) {
            if (click.button != uikit::MouseButton::Left) return;
            open_updates_section(win, ecx.window(), wcx);
        }));
    return chip;
}

// Ends with the settings page open on its Updates section, whether it was closed, open, or showing
// the shortcuts editor.
void open_updates_section(QuillonWindow& w, uikit::Window& window, FooterCx& cx) {
    // The flag is cleared so that the toggle takes its opening path. A closed page is opened, and
    // one with the shortcuts editor is opened anew; a page already open without the editor skips
    // this, since toggling would close it.
    if (!w.settings_open || w.settings_page->shortcuts_editor_open) {
        w.settings_open = false;
        app::window::toggle_settings(w, window, cx);
    }
    // Runs for a page that was already open too, so a search typed earlier does not stay in force
    // when the section is asked for.
    app::window::empty_settings_search(w, cx);
    // Set after the toggle and the emptied search, so neither of those steps can overwrite the
    // request. The redraw that follows lets the page act on it.
    w.settings_page->reveal_updates_request = kUpdatesSection;
    w.take_redraw();
    cx.notify();
}

// ---- The tool buttons.

uikit::Rgba tool_grey(bool dark) {
    return uikit::rgb8(dark ? 0xA29A8C : 0x88806F);
}

uikit::Rgba terminal_badge_fill(bool dark) {
    return uikit::rgb8(dark ? 0x1C1916 : 0xF3F0EA);
}

uikit::Rgba new_output_dot(bool dark) {
    return uikit::rgb8(dark ? 0x6E675C : 0xA39B8E);
}

// The id names both the button and its tooltip, so it has to be unique among the tool buttons. The
// tooltip text doubles as the accessible name, which matters because the children passed in this
// file are icons without a label.
uikit::Box footer_tool_button(std::string_view id, std::string tooltip, uikit::Element child, ToolAction action,
                              settings::Theme theme, const settings::ThemePalette& palette, uikit::Window& window,
                              FooterCx& cx) {
    uikit::Box button;
    button.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(tooltip)
        .flex_row()
        .items_center()
        .shrink_0()
        .h(px(28))
        .padding_x(rem(0.5f))
        .gap(rem(0.5f))
        .rounded(6)
        .font_family("Inter")
        .text_size(rem(0.75f))
        .line_height(rem(1))
        .font_weight(400)
        .text_color(palette.text_muted)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.hover(), ink = palette.text](uikit::StylePatch& p) { p.bg(fill).text_color(ink); })
        .active([fill = palette.pressed()](uikit::StylePatch& p) { p.bg(fill); });
    button.child(std::move(child));
    // The tooltip string is moved away here, so the accessible name had to be set from it earlier.
    uikit::tooltip(window, button, uikit::ElementId(id), kTooltipDelay,
                   components::tooltip_builder(std::move(tooltip), theme));
    // The action is captured by value and outlives this call. It runs before the redraw is asked
    // for, so actions used with these buttons need not ask for one themselves.
    button.on_click(
        cx.listener([action](QuillonWindow& win, const uikit::ClickEvent& click, uikit::EventCx& ecx, FooterCx& wcx) {
            if (click.button != uikit::MouseButton::Left) return;
            action(win, ecx.window(), wcx);
            win.take_redraw();
            wcx.notify();
        }));
    return button;
}

// The same sequence as a tool button's click, but without the button check: a click of another
// mouse button runs the action too if it is delivered here.
uikit::Listener<uikit::ClickEvent> tool_action_listener(ToolAction action, FooterCx& cx) {
    return cx.listener([action](QuillonWindow& win, const uikit::ClickEvent&, uikit::EventCx& ecx, FooterCx& wcx) {
        action(win, ecx.window(), wcx);
        win.take_redraw();
        wcx.notify();
    });
}

// Describes the terminal of the active tab only; terminals of other tabs never change the dot. The
// tests run from "nothing to tell" to the weakest signal, and the first match wins.
TerminalDot mini_terminal_dot(const QuillonWindow& w) {
    const std::uint64_t tab = w.tab.id;
    // With the panel open the terminal's state can be seen directly, so no dot is needed.
    if (w.desktop->terminal_panel.open.contains(tab)) return TerminalDot::none;
    const auto found = w.desktop->terminal_panel.terminals.find(tab);
    // An entry may exist without a session, so both are tested before the pointer is dereferenced.
    if (found == w.desktop->terminal_panel.terminals.end() || !found->second.session) return TerminalDot::none;
    quillon::terminal::TerminalSession& session = *found->second.session;
    // Comes before the other two tests, so a finished session shows no dot even if it left unread
    // output.
    if (quillon::terminal::session_has_exited(session)) return TerminalDot::none;
    // Busy outranks new output: a session that is running and has printed something gets the green
    // dot, and the grey one appears only once it is idle.
    if (quillon::terminal::session_is_busy(session)) return TerminalDot::busy;
    if (quillon::terminal::session_has_new_output(session)) return TerminalDot::new_output;
    return TerminalDot::none;
}

// The result carries two answers: the text of the tooltip, and by being empty, that there is no
// editor and so no button.
std::optional<std::string> editor_tooltip(const QuillonWindow& w) {
    const std::optional<quillon_linux::CodeEditor> editor = app::window::panes::editor_choice(w);
    if (!editor) return std::nullopt;
    return settings::fill_placeholder(settings::copy_text(w.catalog, "tooltips", "open_in_editor"), "{editor}",
                                      browse::code_editor_display_name(*editor));
}

// The order of the calls is the order on screen: trash, editor, external terminal, mini terminal.
// The caller owns the group and may already have put other items in it.
void append_tool_buttons(uikit::Box& group, QuillonWindow& w, const settings::ThemePalette& palette,
                         uikit::Window& window, FooterCx& cx) {
    const bool dark = dark_look(w);
    group.child(footer_tool_button("empty-trash", settings::copy_text(w.catalog, "tooltips", "empty_trash"),
                                   trash_can(w.files->trash, w.theme, window), empty_trash_click, w.theme, palette,
                                   window, cx));
    // Without an editor the button is left out altogether, not disabled, and the terminal buttons
    // follow the trash directly.
    if (std::optional<std::string> tooltip = editor_tooltip(w))
        group.child(footer_tool_button("editor", std::move(*tooltip), tool_icon(fs::Icon::Code, dark), editor_click,
                                       w.theme, palette, window, cx));
    group.child(terminal_button(w, palette, window, cx));
    group.child(mini_terminal_button(w, palette, window, cx));
}

}  // namespace quillon::app::ui::footer
