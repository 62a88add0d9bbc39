#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "app/window/overlay_menu.h"

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for the menu of the items under a right press before its owner lands. Each
// logs its call at debug level under quillon::pending; the tag names the work that
// replaces it.
namespace quillon::app::pending {

// The rows of the full menu of the items under a right press; none yet. [DG4]
std::vector<state::OverlayMenuItem> file_context_menu(const state::QuillonWindow& w,
                                                      const std::filesystem::path& target, std::size_t selection_count,
                                                      bool alt);
// The Properties entry for the target. [DG4]
state::OverlayMenuItem properties_item(const state::QuillonWindow& w, const std::filesystem::path& target,
                                       bool is_file);

}  // namespace quillon::app::pending
