#pragma once

#include <filesystem>

#include "app/window/commands.h"

// Stand-ins for what the popup menus call before its owners land; each logs under
// quillon::pending and the tag names the work that replaces it.
namespace quillon::app::pending {

// Starts loading an application's icon into the window's icon cache. [DI1]
void app_icon_for(const std::filesystem::path& path);

// The dispatch of every command but the application-menu groups. The stand-in logs the
// command, what the dialog slot holds at that moment and the submenu row it would build
// for, and does nothing. [WA4]
void run_command(state::QuillonWindow& w, const Command& command);

}  // namespace quillon::app::pending
