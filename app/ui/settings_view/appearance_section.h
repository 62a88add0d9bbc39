#pragma once

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Appearance section of the settings page: the theme, the icon style, striped rows
// and the time format.
namespace quillon::app::ui::settings_view {

// The section with the rows the words keep; an empty element when none is kept.
// `w` is handed on to the option groups, which show the choice the window holds.
uikit::Element render_appearance_section(const app::window::QuillonWindow& w, settings::SettingsPageRecord& page,
                                         const settings::Settings& settings, const settings::CopyCatalog& catalog,
                                         const settings::ThemePalette& palette, const SearchWords& words,
                                         uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
