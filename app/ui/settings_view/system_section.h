#pragma once

#include "app/settings/copy.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The System section of the settings page: whether Quillon is the desktop's default file
// manager. The switch shows the state last read from the desktop (off while it is not
// known yet), and the failure of the last change in place of its note.
namespace quillon::app::ui::settings_view {

// An empty element when the words keep none of its rows.
uikit::Element render_system_section(const desktop::DesktopRecord& desktop, settings::SettingsPageRecord& page,
                                     const settings::CopyCatalog& catalog, const settings::ThemePalette& palette,
                                     const SearchWords& words, uikit::Window& window,
                                     uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
