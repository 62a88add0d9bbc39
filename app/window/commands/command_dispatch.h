#pragma once

#include "app/menus/command_types.h"
#include "app/settings/command_table.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"

// The window's one road to a named command: a key, a menu row, a palette pick, the
// assistant and a button's listener all hand their command here, where its guard is read
// once and its handler runs.
namespace quillon::app::window::commands {

// Runs `command` with what it carries, asked for from `from`, unless its guard drops it
// in the window's present state (command_table.h, `command_verdict`) or it was given what
// its handler does not take; the window is redrawn after a command that ran. Answers
// whether it ran (a dropped command leaves the key to others).
bool dispatch_command(QuillonWindow& w, const menus::CommandCall& command, settings::CommandFrom from,
                      uikit::Window& window, uikit::Ctx<QuillonWindow>& cx);
// A command that carries nothing.
bool dispatch_command(QuillonWindow& w, settings::CommandId command, settings::CommandFrom from, uikit::Window& window,
                      uikit::Ctx<QuillonWindow>& cx);

// Whether the guard lets `command` run from `from` in the window's present state: a menu
// shows a row it would drop greyed out.
bool command_allowed(const QuillonWindow& w, const menus::CommandCall& command, settings::CommandFrom from);

}  // namespace quillon::app::window::commands
