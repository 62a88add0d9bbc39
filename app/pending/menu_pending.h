#pragma once

#include <filesystem>

#include "app/window/commands.h"

// Stand-ins for what the popup menus call before its owners land; each logs under
// quillon::pending and the tag names the work that replaces it.
namespace quillon::app::pending {

// Starts loading an application's icon into the window's icon cache. [DI1]
void app_icon_for(const std::filesystem::path& path);

}  // namespace quillon::app::pending
