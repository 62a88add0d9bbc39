#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "app/browse/quick_view.h"
#include "uikit/element/list.h"
#include "uikit/element/scrollbar.h"

namespace quillon::app::browse {

// Space over the quick view, a tap or a hold: a tap opens it and leaves it open, a hold
// shows it only while Space is down.
struct SpacePeek {
    bool opened_by_space = false;  // the quick view was opened by Space and follows the cursor
    bool space_down = false;       // the press that opened it has not been released yet
    bool space_held = false;       // Space repeated while down: its release closes the view
};

// The window's quick view: the item it shows (none: closed), what was loaded for it, its
// size when known, whether it is a folder and whether it was opened in the detailed form
// (by the Properties command); the text preview's scroll and rail; and Space's peek.
struct QuickViewRecord {
    std::optional<std::filesystem::path> path;
    QuickViewContent content;
    std::optional<std::uint64_t> size;
    bool is_folder = false;
    bool detailed = false;
    uikit::ScrollHandle scroll;
    uikit::ScrollbarRail rail;
    SpacePeek space_peek;
};

}  // namespace quillon::app::browse
