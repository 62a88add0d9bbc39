#pragma once

#include "app/menus/command_types.h"

// The window runs the menus' commands under its own names for them.
namespace quillon::app::window::commands {
using namespace ::quillon::app::menus;
}  // namespace quillon::app::window::commands
