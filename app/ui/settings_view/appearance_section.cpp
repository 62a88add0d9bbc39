/*
 * Builds the rows for the look of the window and lets settings_section keep those that match the
 * search words. A choice between named values becomes an option group whose texts are searchable,
 * and striped rows become a switch. Each control carries a ready setting change, so drawing alters
 * nothing. The option groups find the current choice through the window, while the switch is given
 * its state from `settings`, so a caller should pass the settings of that same window.
 */
#include "app/ui/settings_view/appearance_section.h"

#include <utility>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings_types.h"
#include "app/settings/theme.h"
#include "app/ui/settings_view/setting_controls.h"

namespace quillon::app::ui::settings_view {
namespace {

std::string text(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "settings", key);
}

// `value` is the number the change carries when this option is picked, so each text must be paired
// with the setting's own number for it: for the theme, 0 goes with light and 1 with dark.
SettingOption option(const settings::CopyCatalog& catalog, std::string_view key, settings::SettingId id,
                     std::uint8_t value) {
    return {text(catalog, key), settings::setting_change(id, value)};
}

// A row whose control is an option group; its options' texts are searched too.
SettingsRowEntry option_row(const app::window::QuillonWindow& w, const settings::CopyCatalog& catalog,
                            std::string_view label_key, std::optional<std::string> note, std::string_view id_name,
                            const std::vector<SettingOption>& options, const settings::ThemePalette& palette,
                            SettingsCx& cx) {
    SettingsRowEntry row = settings_row(text(catalog, label_key), std::move(note),
                                        option_group(w, id_name, options, palette, cx), palette);
    // Makes a search for the dark option's text keep the theme row, though its label and note need
    // not hold that word.
    append_option_texts(row, options);
    return row;
}

}  // namespace

uikit::Element render_appearance_section(const app::window::QuillonWindow& w, settings::SettingsPageRecord& page,
                                         const settings::Settings& settings, const settings::CopyCatalog& catalog,
                                         const settings::ThemePalette& palette, const SearchWords& words,
                                         uikit::Window& window, SettingsCx& cx) {
    std::vector<SettingsRowEntry> rows;
    rows.push_back(option_row(w, catalog, "theme", std::nullopt, "theme",
                              {option(catalog, "light", settings::SettingId::theme, 0),
                               option(catalog, "dark", settings::SettingId::theme, 1)},
                              palette, cx));
    rows.push_back(option_row(w, catalog, "icon_style", text(catalog, "icon_style_note"), "icon-style",
                              {option(catalog, "icon_style_flat", settings::SettingId::icon_style, 0),
                               option(catalog, "icon_style_glass", settings::SettingId::icon_style, 1)},
                              palette, cx));
    // Read once for both uses: the switch shows this value and its change carries the opposite, so
    // striped rows drawn on send off.
    const bool striped = settings.striped_rows;
    const std::string striped_label = text(catalog, "striped");
    rows.push_back(
        settings_row(striped_label, text(catalog, "striped_note"),
                     setting_switch(page, palette, "striped-rows", striped, striped_label,
                                    settings::setting_change(settings::SettingId::striped_rows, !striped), window, cx),
                     palette));
    // The numbers follow the setting, not the hours: 0 is the 24-hour clock and 1 the 12-hour one.
    rows.push_back(option_row(w, catalog, "time_format", text(catalog, "time_format_note"), "time-format",
                              {option(catalog, "time_format_24", settings::SettingId::time_format, 0),
                               option(catalog, "time_format_12", settings::SettingId::time_format, 1)},
                              palette, cx));
    return settings_section(text(catalog, "appearance"), std::move(rows), words, palette);
}

}  // namespace quillon::app::ui::settings_view
