#pragma once

#include <memory>

#include "app/settings/icons/icon_preparation.h"
#include "app/settings/settings_types.h"
#include "fs/icons.h"
#include "uikit/fwd.h"

// The window's prepared icons as the views read them: the key of an icon's picture in the
// look, and the picture itself when the start-up prepared it.
namespace quillon::app::ui::components {

// The key of the prepared picture of an icon in the look: plain or accent.
app::settings::icons::IconKey themed_icon_key(fs::Icon icon, bool accent, bool dark);
// The prepared picture of the icon, shared with the window's cache; none when it has
// not been prepared (the caller then draws the icon element).
std::shared_ptr<const uikit::Image> themed_icon(const app::settings::icons::IconImages& prepared, settings::Theme theme,
                                                fs::Icon icon, bool accent);

}  // namespace quillon::app::ui::components
