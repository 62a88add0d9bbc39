#pragma once

#include <array>

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/settings/start_paths.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Sidebar section of the settings page: one switch for each standard place this
// platform's sidebar can show.
namespace quillon::app::ui::settings_view {

// The places with a row, in row order; Applications and AirDrop have none here.
inline constexpr std::array<settings::PlaceKind, 11> kSidebarPlaces = {
    settings::PlaceKind::Recents, settings::PlaceKind::Shared,    settings::PlaceKind::Home,
    settings::PlaceKind::Desktop, settings::PlaceKind::Documents, settings::PlaceKind::Downloads,
    settings::PlaceKind::Music,   settings::PlaceKind::Pictures,  settings::PlaceKind::Videos,
    settings::PlaceKind::Network, settings::PlaceKind::Trash};

// An empty element when the words keep none of its rows.
uikit::Element render_sidebar_section(settings::SettingsPageRecord& page, const settings::Settings& settings,
                                      const settings::CopyCatalog& catalog, const settings::ThemePalette& palette,
                                      const SearchWords& words, uikit::Window& window,
                                      uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
