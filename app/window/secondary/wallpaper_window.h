#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/wallpaper.h"
#include "app/window/fwd.h"
#include "uikit/app.h"

// The picture commands as the window runs them: the copy is prepared on the background
// executor, and the outcome becomes the window's result line.
namespace quillon::app::window::secondary {

using WindowCx = uikit::Ctx<window::QuillonWindow>;

// Sets the last of `paths` (the one chosen item) as the desktop or lock-screen picture.
// An empty list does nothing.
void start_wallpaper_task(window::QuillonWindow& w, WindowCx& cx, std::vector<std::filesystem::path> paths,
                          bool lock_screen);

}  // namespace quillon::app::window::secondary
