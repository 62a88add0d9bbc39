#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/files/copy_list.h"
#include "uikit/element/list.h"

namespace quillon::app::files {

// The window's copy list: its items; their states as the latest finished check found
// them (by path key); whether its tray is shown; the footer pill's pulse after an
// addition with the generation of the newest pulse timer; the tray's scroll.
struct CopyListRecord {
    std::vector<std::filesystem::path> items;
    CopyListStates states;
    bool open = false;
    bool pulse = false;
    std::uint64_t pulse_generation = 0;
    uikit::ScrollHandle scroll;
};

}  // namespace quillon::app::files
