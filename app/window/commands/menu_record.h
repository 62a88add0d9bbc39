#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "uikit/base/geometry.h"

namespace quillon::app::window::commands {

// The popup menu held in the modal slot: where the next one opens, the main-menu row
// whose command is building a submenu, what the pointer did near the submenu, and the
// source of request numbers for the asynchronous menus (Share, Services).
struct MenuRecord {
    uikit::Point<float> anchor;
    std::optional<std::size_t> parent;
    std::uint64_t generation = 0;  // raised by submenu requests and hovers beside one
    bool pointer_in_submenu = false;
    bool pointer_in_menu = false;
    bool hovered = false;        // the pointer is over the popup menu or its submenu
    bool submenu_grace = false;  // the pointer left the submenu's row heading for it
    std::optional<uikit::Point<float>> last_pointer;
    std::optional<uikit::Bounds<float>> submenu_bounds;  // as drawn in the last frame
    // Raised by each asynchronous menu request: only the newest one fills its menu.
    std::uint64_t request_counter = 0;
};

}  // namespace quillon::app::window::commands
