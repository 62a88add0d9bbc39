#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/fwd.h"

// What the desktop's steps ask of the areas that build on them. The desktop calls these
// and never the areas themselves; the window, which wires the areas together, gives them.
namespace quillon::app::desktop {

// A file type's default application as it was before a change: the system-wide one and,
// for a change made for one extension, the program's own choice for it.
struct DefaultAppChange {
    std::string mime_type;
    std::optional<std::filesystem::path> previous_system_default;
    std::optional<std::string> own_choice_key;
    std::optional<std::string> previous_own_choice;
};

struct DesktopEffects {
    // A default application changed: the change is kept for undo, with its result line.
    std::function<void(window::QuillonWindow&, DefaultAppChange, std::string_view result_line)> record_default_change;
};

}  // namespace quillon::app::desktop
