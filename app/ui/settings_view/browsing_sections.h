#pragma once

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/settings/view_options.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Browsing section of the settings page (how listings look and are ordered, the
// info-card and Enter keys, the swipe and how the next start opens) and the Search
// section (where the title-bar search looks).
namespace quillon::app::ui::settings_view {

// Each an empty element when the words keep none of its rows. `w` is handed on to the
// option groups, which show the choice the window holds; the switches show the values of
// `settings` and `view_options`.
uikit::Element render_browsing_section(const app::window::QuillonWindow& w, settings::SettingsPageRecord& page,
                                       const settings::Settings& settings, const settings::ViewOptions& view_options,
                                       const settings::CopyCatalog& catalog, const settings::ThemePalette& palette,
                                       const SearchWords& words, uikit::Window& window,
                                       uikit::Ctx<app::window::QuillonWindow>& cx);
uikit::Element render_search_section(const app::window::QuillonWindow& w, const settings::CopyCatalog& catalog,
                                     const settings::ThemePalette& palette, const SearchWords& words,
                                     uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
