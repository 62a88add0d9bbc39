#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/commands/palette.h"

namespace quillon::app::window::commands {

// The command palette's memory, kept while the window lives (app/window/commands/palette.h): the
// confirmed actions, newest first, and the subfolder listing path completion reads.
struct PaletteMemory {
    std::vector<PaletteAction> recent;
    std::filesystem::path listed_folder;
    std::optional<std::filesystem::path> requested_folder;
    std::shared_ptr<const std::vector<std::string>> folder_names;
};

}  // namespace quillon::app::window::commands
