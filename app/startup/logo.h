#pragma once

#include "app/settings/logo.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::decode_png_rgba;
using settings::product_logo;
using settings::RgbaImage;

}  // namespace quillon::app::startup
