#pragma once

#include "app/settings/tour/first_use.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::tour::first_use_state;
using settings::tour::save_tour_state;
using settings::tour::TourEnding;

}  // namespace quillon::app::startup
