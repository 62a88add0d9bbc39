#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The window's panes: each an ordered list of tab ids and the one it shows.
namespace quillon::app::browse {

struct Pane {
    std::vector<std::uint64_t> tabs;
    std::size_t active = 0;

    bool operator==(const Pane&) const = default;
};

// The first pane's share of the width never leaves this range.
inline constexpr float kMinSplitShare = 0.2f;
inline constexpr float kMaxSplitShare = 0.8f;

}  // namespace quillon::app::browse
