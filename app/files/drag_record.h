#pragma once

#include <filesystem>
#include <optional>

#include "app/files/dnd.h"
#include "app/scan/drags.h"

namespace quillon::app::files {

// The window's items drags (app/files/dnd.h): the folder row or tab chip under dragged
// items and the one hovered long enough to open; the folder row the pointer last moved
// inside; where a pin dragged over the pinned rows would land (none until the first
// move); and whether a drag came within 2 px of the window's edge and was handed a
// pointer move just outside it (lowered when the pointer is over the main area again,
// when the items are dropped on a folder row or a pane, and by the next press).
struct DragRecord {
    SpringState spring;
    std::optional<std::filesystem::path> folder_under_pointer;
    std::optional<scan::PinDropMark> pin_drop_mark;
    bool edge_mark = false;
};

}  // namespace quillon::app::files
