#pragma once

#include "app/settings/icons/logo.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::icons::decode_png_rgba;
using settings::icons::product_logo;
using settings::icons::RgbaImage;

}  // namespace quillon::app::startup
