#pragma once

#include <array>
#include <cstdint>

#include "app/settings/setting_words.h"

// The icon sizes the views offer: four steps per view mode, and the size each mode keeps.
namespace quillon::app::settings {

// One icon size per view mode; each is always a step of its mode's family.
struct IconSizes {
    std::uint16_t compact = 20;
    std::uint16_t details = 20;
    std::uint16_t preview = 40;
    std::uint16_t grid = 64;

    std::uint16_t of(ViewMode mode) const;
    std::uint16_t& of(ViewMode mode);
    bool operator==(const IconSizes&) const = default;
};

// The four steps of a view mode's icon sizes, smallest first.
std::array<std::uint16_t, 4> icon_size_steps(ViewMode mode);

// The step of the mode's family nearest to `size`; of two equally near, the smaller.
std::uint16_t nearest_icon_step(ViewMode mode, std::int64_t size);

// The place (0 to 3) of that step among the mode's steps.
std::uint8_t icon_step_index(ViewMode mode, std::int64_t size);

// Stores the step nearest to `size` as the mode's icon size.
void snap_icon_size(IconSizes& sizes, ViewMode mode, std::int64_t size);

// The size one step larger (or smaller) than the step nearest the mode's current size;
// the top and bottom steps stay.
std::uint16_t next_icon_size(const IconSizes& sizes, ViewMode mode, bool larger);

}  // namespace quillon::app::settings
