#pragma once

#include "app/settings/first_use.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::first_use_state;
using settings::save_tour_state;
using settings::TourEnding;

}  // namespace quillon::app::startup
