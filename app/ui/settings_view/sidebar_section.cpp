/*
 * Turns the fixed list of sidebar places into one switch row each and hands the rows to
 * settings_section together with the search words. The settings hold the places that are hidden,
 * so each switch shows the reverse of what is stored. A click carries the new value with it,
 * worked out when the row is built, so the rows have to be built again after a change.
 */
#include "app/ui/settings_view/sidebar_section.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/places/places.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings_types.h"
#include "app/ui/settings_view/setting_controls.h"

namespace quillon::app::ui::settings_view {

uikit::Element render_sidebar_section(settings::SettingsPageRecord& page, const settings::Settings& settings,
                                      const settings::CopyCatalog& catalog, const settings::ThemePalette& palette,
                                      const SearchWords& words, uikit::Window& window, SettingsCx& cx) {
    std::vector<SettingsRowEntry> rows;
    for (settings::PlaceKind place : kSidebarPlaces) {
        const std::string_view key = settings::place_key(place);
        // A place absent from hidden_places is shown, so an empty list turns every switch on.
        const bool shown = std::ranges::find(settings.hidden_places, key) == settings.hidden_places.end();
        std::string label = places::place_label(catalog, place);
        uikit::Element control = setting_switch(
            page, palette, uikit::ElementId("place-" + std::string(key)), shown, label,
            settings::setting_change(settings::SettingId::sidebar_place, static_cast<std::uint8_t>(place), !shown),
            window, cx);
        rows.push_back(settings_row(std::move(label), std::nullopt, std::move(control), palette));
    }
    return settings_section(settings::copy_text(catalog, "settings", "sidebar"), std::move(rows), words, palette);
}

}  // namespace quillon::app::ui::settings_view
