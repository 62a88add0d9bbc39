#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/terminal_panel_layout.h"
#include "app/desktop/terminal_panel_record.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/theme.h"
#include "app/window/fwd.h"
#include "uikit/app.h"

namespace quillon::terminal {
class TerminalSession;
}  // namespace quillon::terminal

// The terminal panel of the main window: a shell per tab below its file list, opened,
// collapsed and closed from the window; its header with "cd here", "Open in {app}",
// Collapse and Close; the resizable edge; and the window commands a focused terminal takes.
namespace quillon::app::window::panes {

using WindowCx = uikit::Ctx<QuillonWindow>;

// ---- Start, attach, collapse and close.

// Whether the terminal of `tab` runs a command.
bool terminal_is_busy(const QuillonWindow& w, std::uint64_t tab);

// The listed tabs whose terminal runs a command, in list order, each with the last name
// of the tab's folder (empty for "/" or a tab that is gone).
std::vector<BusyTerminal> busy_terminals(const QuillonWindow& w, std::span<const std::uint64_t> tab_ids);

// Opens the active tab's panel, starting a shell in its folder when it has none (or its
// shell ended), or collapses the panel when it is shown.
void start_terminal(QuillonWindow& w, uikit::Window& window, WindowCx& cx);
// Hides the current tab's panel with its animation; the shell keeps running.
void collapse_terminal(QuillonWindow& w, uikit::Window& window, WindowCx& cx);
// Runs the panel animation until it ends: a redraw every 8 ms.
void start_terminal_ticker(WindowCx& cx);
// One step of the ticker at `now`: redraws, and answers whether the animation still runs
// (clearing it once it is over).
bool panel_animation_tick(QuillonWindow& w, uikit::TimePoint now);
// Ends the terminals of `tabs` at once and gives the keyboard to the file list.
void close_terminals(QuillonWindow& w, const std::vector<std::uint64_t>& tabs, uikit::Window& window, WindowCx& cx);
// The Close button: asks first while a command runs, else ends the terminal.
void close_terminal_panel(QuillonWindow& w, uikit::Window& window, WindowCx& cx);
// Runs when the view of `tab` reports a change: removes a terminal whose shell ended,
// with a message when its panel was shown.
void terminal_ended_line(std::uint64_t tab, QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// ---- "cd here" and "Open in {app}".

desktop::CdHere cd_here_state(const QuillonWindow& w);
// The cd control: writes the line when the state offers it.
void terminal_cd_here(QuillonWindow& w, WindowCx& cx);
// Opens the shell's folder (else the tab's) in the outside terminal chosen in the settings.
void open_terminal_app(QuillonWindow& w, WindowCx& cx);
// The name of that terminal in "Open in {app}".
std::string external_terminal_label(const QuillonWindow& w);

// ---- Drawing and resizing.

// How far the panel of `tab` is shown at `now`, from 0 to 1.
float presence_factor(const QuillonWindow& w, std::uint64_t tab, uikit::TimePoint now);
// A drag of the edge at `pointer` over a panel laid out at `panel`: the height follows.
void drag_terminal_edge(QuillonWindow& w, float viewport_height, uikit::Bounds<float> panel,
                        uikit::Point<float> pointer, WindowCx& cx);
// A double click on the edge: the largest height, or back to the default.
void toggle_terminal_height(QuillonWindow& w, float viewport_height, const uikit::ClickEvent& click, WindowCx& cx);

}  // namespace quillon::app::window::panes
