#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fs/icons.h"
#include "uikit/base/color.h"

// The colours that stand for a kind of item: fifteen kind slots, each with its ink and
// its tile's gradient in the dark and the light look, and the few icons that pick their
// own slot.
namespace quillon::app::settings::icons {

// The colours of one kind of item in one look: the icon's ink and the tile's gradient.
struct KindColours {
    uikit::Rgba ink;
    uikit::Rgba bottom;
    uikit::Rgba top;
};

inline constexpr std::size_t kKindSlotCount = 15;

// The colours of kind slot `slot` (0 to 14) in the dark or the light look; a slot past
// the last is a programming error.
const KindColours& kind_colours(std::size_t slot, bool dark);

// The slot of the few icons that choose their own (PDF, office documents, platform
// packages, archives, notebooks); none for every other icon.
std::optional<std::uint8_t> icon_kind_slot(fs::Icon icon);

}  // namespace quillon::app::settings::icons
