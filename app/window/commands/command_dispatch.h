#pragma once

#include "app/settings/command_table.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"

// The window's one road to a named command: a key, a menu row, a palette pick, the
// assistant and a button's listener all hand their command here, where its guard is read
// once and its handler runs.
namespace quillon::app::window::commands {

// Runs `command`, asked for from `from`, unless its guard drops it in the window's present
// state (command_table.h, `command_verdict`); the window is redrawn after a command that
// ran. Answers whether it ran (a dropped command leaves the key to others).
bool dispatch_command(QuillonWindow& w, settings::CommandId command, settings::CommandFrom from, uikit::Window& window,
                      uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::commands
