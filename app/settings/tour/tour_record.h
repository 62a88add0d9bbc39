#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "app/settings/tour/tour.h"
#include "uikit/base/geometry.h"

namespace quillon::app::settings::tour {

// The window's guided tour and one-time tips.
struct TourRecord {
    // The tour; made once the window is in place, since it calls back into it.
    std::unique_ptr<GuidedTour> guide;
    // The one-time tips shown already (state.toml's `first_use`); shown through mark_tip_seen.
    TipMemory tips{{}, std::nullopt, {}};
    // Where the elements the tour points at were laid out in this frame, by their fixed
    // key texts; emptied at the start of every render, refilled during its layout.
    std::unordered_map<std::string_view, uikit::Bounds<float>> anchors;
    // Whether state.toml records the main tour as finished; read at opening.
    bool finished = false;
};

}  // namespace quillon::app::settings::tour
