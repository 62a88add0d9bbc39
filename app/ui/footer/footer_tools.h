#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/desktop/update.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The right-hand end of the status bar's tool group, drawn anew every frame: the update
// chip that opens the settings page at its Updates section, and the tool buttons that
// empty the trash, open the folder in a code editor or a terminal application, and show
// or hide the mini terminal.
namespace quillon::app::ui::footer {

using FooterCx = uikit::Ctx<app::window::QuillonWindow>;

// ---- The update chip.

// The chip "update-chip" for the updater's state: "Update 1.4.0", "Updating… 42%",
// "Install 1.4.0" or "Restart to update", with the whole sentence as its tooltip; nothing
// while the updater has nothing to offer.
uikit::Element update_chip(app::window::QuillonWindow& w, const desktop::UpdateState& state,
                           const settings::ThemePalette& palette, uikit::Window& window, FooterCx& cx);

// The chip's click: the settings page opens (or stays open, leaving the shortcut editor)
// with an empty search, at its Updates section.
void open_updates_section(app::window::QuillonWindow& w, uikit::Window& window, FooterCx& cx);

// ---- The tool buttons.

// What a tool button's click runs.
using ToolAction = void (*)(app::window::QuillonWindow&, uikit::Window&, FooterCx&);

// The one shape of the tool buttons: a rounded row 28 px high in the footer's text, lit
// while hovered and pressed, with its tooltip after 0.3 s.
uikit::Box footer_tool_button(std::string_view id, std::string tooltip, uikit::Element child, ToolAction action,
                              settings::Theme theme, const settings::ThemePalette& palette, uikit::Window& window,
                              FooterCx& cx);

// A click listener that runs `action`, whatever the button, then redraws the window.
uikit::Listener<uikit::ClickEvent> tool_action_listener(ToolAction action, FooterCx& cx);

// The three literal inks of the buttons, for the dark or the light look.
uikit::Rgba tool_grey(bool dark);
uikit::Rgba terminal_badge_fill(bool dark);
uikit::Rgba new_output_dot(bool dark);

// What the mini-terminal button tells of the active tab's terminal: nothing while its
// panel is shown, it has none or its shell ended; else whether a command runs, or the
// shell printed since the terminal was last drawn.
enum class TerminalDot : std::uint8_t { none, busy, new_output };
TerminalDot mini_terminal_dot(const app::window::QuillonWindow& w);

// The editor button's tooltip, naming the editor the `editor` setting chooses among the
// installed ones; none while no code editor is installed.
std::optional<std::string> editor_tooltip(const app::window::QuillonWindow& w);

// The tool buttons in their order, each appended to `group` when it shows: "empty-trash",
// "editor" (only with an installed code editor), "terminal" with its badge, and
// "mini-terminal" in its tour anchor with its dot.
void append_tool_buttons(uikit::Box& group, app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                         uikit::Window& window, FooterCx& cx);

}  // namespace quillon::app::ui::footer
