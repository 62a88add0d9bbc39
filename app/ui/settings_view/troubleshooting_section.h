#pragma once

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Troubleshooting section of the settings page: debug mode, and the log files with
// Open Log Folder and Copy Diagnostics (their actions are app/ui/settings_view/diagnostics_text.h's).
namespace quillon::app::ui::settings_view {

// An empty element when the words keep none of its rows; the Copy Diagnostics button reads
// "Copied" while `flash` shows it.
uikit::Element render_troubleshooting_section(settings::SettingsPageRecord& page, const settings::Settings& settings,
                                              const settings::CopyCatalog& catalog,
                                              const app::window::FlashRecord& flash,
                                              const settings::ThemePalette& palette, const SearchWords& words,
                                              uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
