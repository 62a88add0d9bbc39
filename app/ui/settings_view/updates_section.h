#pragma once

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Updates section of the settings page: the automatic updates switch and the
// updater's own status line and button, in a wrapper "settings-updates" whose anchor
// brings the section into view when the window's `reveal_updates_request` asks.
namespace quillon::app::ui::settings_view {

// An empty element when the words keep none of its rows.
uikit::Element render_updates_section(const settings::Settings& settings, settings::SettingsPageRecord& page,
                                      const settings::CopyCatalog& catalog, const settings::ThemePalette& palette,
                                      const SearchWords& words, uikit::Window& window,
                                      uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
