#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/window/fwd.h"
#include "uikit/app.h"

// The picture commands as the window runs them: the copy is prepared on the background
// executor, and the outcome becomes the window's result line.
namespace quillon::app::desktop {

using WindowCx = uikit::Ctx<window::QuillonWindow>;

// Sets the last of `paths` (the one chosen item) as the desktop or lock-screen picture.
// An empty list does nothing.
void start_wallpaper_task(window::QuillonWindow& w, WindowCx& cx, std::vector<std::filesystem::path> paths,
                          bool lock_screen);

// The result line for a request on `item` that ended with `outcome`. `refused` marks a
// failure the system's policy caused.
std::string wallpaper_report(const settings::CopyCatalog& catalog, std::string_view item, bool lock_screen,
                             const std::expected<void, std::string>& outcome, bool refused);

}  // namespace quillon::app::desktop
