#pragma once

#include <string_view>

#include "uikit/base/color.h"
#include "uikit/element/element.h"

// The update section: the updater's status line and its one button, drawn in the About
// window (centred) and on the settings page (at the leading edge). It keeps no state:
// every frame it draws a copy of the process-wide update state.
namespace quillon::app::ui::settings_view {

struct UpdateSectionColours {
    uikit::Rgba text;
    uikit::Rgba button;
    uikit::Rgba button_text;
};

// Ids are `prefix` then "-update-status" and "-update-action".
uikit::Box render_update_section(std::string_view prefix, bool centred, const UpdateSectionColours& colours);

}  // namespace quillon::app::ui::settings_view
