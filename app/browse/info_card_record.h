#pragma once

#include <filesystem>
#include <optional>

#include "app/browse/info_card.h"
#include "uikit/base/geometry.h"
#include "uikit/exec/executor.h"

namespace quillon::app::browse {

// The window's info card: the card; the file-list item under the pointer and where the
// pointer entered it; the pending settle deadline; whether the info key is held (without
// the other of Ctrl and Alt), the pointer is over the card, and the card was pinned by
// Get Info.
struct InfoCardRecord {
    std::optional<InfoCard> card;
    std::optional<std::filesystem::path> hover_path;
    uikit::Point<float> hover_anchor;
    std::optional<uikit::TimePoint> deadline;
    bool key_held = false;
    bool card_hovered = false;
    bool pinned = false;
};

}  // namespace quillon::app::browse
