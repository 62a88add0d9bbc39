/*
 * Keeps icon sizes on the fixed steps of each view mode. Any requested size is first mapped to its
 * nearest step, and storing, indexing and stepping up or down all build on that mapping. The step
 * tables must stay in rising order, because tie-breaking and stepping depend on it.
 */
#include "app/settings/icon_sizes.h"

#include <algorithm>

namespace quillon::app::settings {

std::uint16_t IconSizes::of(ViewMode mode) const {
    switch (mode) {
        case ViewMode::compact:
            return compact;
        case ViewMode::details:
            return details;
        case ViewMode::preview:
            return preview;
        case ViewMode::grid:
            return grid;
    }
    return details;
}

// Returns a reference to the stored field, so writing through it changes the size without
// snapping; snap_icon_size is the way to store an arbitrary number.
std::uint16_t& IconSizes::of(ViewMode mode) {
    switch (mode) {
        case ViewMode::compact:
            return compact;
        case ViewMode::preview:
            return preview;
        case ViewMode::grid:
            return grid;
        case ViewMode::details:
            break;
    }
    return details;
}

std::array<std::uint16_t, 4> icon_size_steps(ViewMode mode) {
    switch (mode) {
        case ViewMode::compact:
            return {16, 20, 24, 28};
        case ViewMode::details:
            return {16, 20, 26, 32};
        case ViewMode::preview:
            return {32, 40, 52, 64};
        case ViewMode::grid:
            return {48, 64, 96, 128};
    }
    return {16, 20, 26, 32};
}

std::uint16_t nearest_icon_step(ViewMode mode, std::int64_t size) {
    const auto steps = icon_size_steps(mode);
    std::uint16_t best = steps[0];
    for (const std::uint16_t step : steps) {
        // Steps rise, so only a strictly nearer one replaces an earlier (smaller) one.
        const auto distance = [size](std::uint16_t s) {
            return size > s ? static_cast<std::uint64_t>(size) - s : static_cast<std::uint64_t>(s - size);
        };
        // In details mode 23 is 3 away from both 20 and 26; 20 comes first and is kept.
        if (distance(step) < distance(best)) best = step;
    }
    return best;
}

std::uint8_t icon_step_index(ViewMode mode, std::int64_t size) {
    const auto steps = icon_size_steps(mode);
    // The search always succeeds, because the value comes from the same table.
    return static_cast<std::uint8_t>(std::find(steps.begin(), steps.end(), nearest_icon_step(mode, size)) -
                                     steps.begin());
}

void snap_icon_size(IconSizes& sizes, ViewMode mode, std::int64_t size) {
    sizes.of(mode) = nearest_icon_step(mode, size);
}

std::uint16_t next_icon_size(const IconSizes& sizes, ViewMode mode, bool larger) {
    const auto steps = icon_size_steps(mode);
    // Starts from the nearest step, so a stored size off the steps still moves sensibly: compact
    // 22 counts as 20 and goes to 24 or 16. The index is clamped at both ends.
    const std::size_t at = icon_step_index(mode, sizes.of(mode));
    if (larger) return steps[std::min(at + 1, steps.size() - 1)];
    return steps[at == 0 ? 0 : at - 1];
}

}  // namespace quillon::app::settings
