#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/window/commands.h"

namespace quillon::uikit {
struct Image;
}
namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what the popup menus call before its owners land; each logs under
// quillon::pending and the tag names the work that replaces it.
namespace quillon::app::pending {

// Starts loading an application's icon into the window's icon cache. [DI1]
void app_icon_for(const std::filesystem::path& path);
// The window's loaded application icons by the path a menu row names; empty yet. Asked
// on every frame a menu shows, it logs its first call only. [DI1]
const std::unordered_map<std::string, std::shared_ptr<const uikit::Image>>& app_icon_cache(
    const state::QuillonWindow& w);

}  // namespace quillon::app::pending
