#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon::app::browse {

// One pane of the window: its tabs' ids left to right and the index of the one it shows
// (app/browse/tabs.h opens, moves and closes them).
struct Pane {
    std::vector<std::uint64_t> tabs;
    std::size_t active = 0;

    bool operator==(const Pane&) const = default;
};

}  // namespace quillon::app::browse
