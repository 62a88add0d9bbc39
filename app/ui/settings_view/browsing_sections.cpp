/*
 * Builds the Browsing and Search sections from two kinds of row: option groups for a choice among
 * several values and switches for on or off. The helpers turn catalogue keys into texts and pair
 * each control with the setting change it sends, so drawing alters nothing. An option's number
 * comes from its place in the key list, which makes the order of those lists part of the
 * behaviour. The finished rows go to settings_section, which drops those the search words do not
 * match.
 */
#include "app/ui/settings_view/browsing_sections.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings_types.h"
#include "app/settings/theme.h"
#include "app/ui/settings_view/setting_controls.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;

// Looks in the "settings" part of the catalogue. Texts from another part, such as the sort keys,
// go through `options`, which takes the part's name.
std::string text(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "settings", key);
}

// The options of one setting, value 0 first, from catalogue keys of one section.
std::vector<SettingOption> options(const settings::CopyCatalog& catalog, std::string_view section,
                                   std::initializer_list<std::string_view> keys, settings::SettingId id) {
    std::vector<SettingOption> out;
    std::uint8_t value = 0;
    // The place in the list decides the number sent: "hidden_hide", "hidden_show", "hidden_only"
    // become 0, 1 and 2. Swapping two keys would keep the texts right but make each select the
    // other's value, so a new key belongs where the setting's own numbering puts it.
    for (std::string_view key : keys)
        out.push_back({settings::copy_text(catalog, section, key), settings::setting_change(id, value++)});
    return out;
}

// An empty key stands for a row without a note and is answered before the catalogue is asked for a
// text.
std::optional<std::string> note(const settings::CopyCatalog& catalog, std::string_view key) {
    if (key.empty()) return std::nullopt;
    return text(catalog, key);
}

// A row with an option group; its options' texts are not searched.
SettingsRowEntry option_row(const QuillonWindow& w, const settings::CopyCatalog& catalog, std::string_view label,
                            std::string_view note_key, std::string_view id_name,
                            const std::vector<SettingOption>& choices, const settings::ThemePalette& palette,
                            SettingsCx& cx) {
    // `label` is a catalogue key here, like `note_key`, and not the text shown.
    return settings_row(text(catalog, label), note(catalog, note_key), option_group(w, id_name, choices, palette, cx),
                        palette);
}

// A row with a switch showing `on` that sends the opposite.
SettingsRowEntry switch_row(settings::SettingsPageRecord& page, const settings::CopyCatalog& catalog,
                            std::string_view label_key, std::string_view note_key, std::string_view id,
                            settings::SettingId setting, bool on, const settings::ThemePalette& palette,
                            uikit::Window& window, SettingsCx& cx) {
    const std::string label = text(catalog, label_key);
    // A switch that is on sends 0 and one that is off sends 1. The same label goes to the control
    // and to the row, so the two cannot differ.
    uikit::Element control =
        setting_switch(page, palette, uikit::ElementId(id), on, label,
                       settings::setting_change(setting, static_cast<std::uint8_t>(!on)), window, cx);
    return settings_row(label, note(catalog, note_key), std::move(control), palette);
}

}  // namespace

// The rows appear in the order they are pushed. Switch states come from two places: folders first
// from `view_options`, the others from `settings`; the option groups get `w` instead and no state
// from here.
uikit::Element render_browsing_section(const QuillonWindow& w, settings::SettingsPageRecord& page,
                                       const settings::Settings& settings, const settings::ViewOptions& view_options,
                                       const settings::CopyCatalog& catalog, const settings::ThemePalette& palette,
                                       const SearchWords& words, uikit::Window& window, SettingsCx& cx) {
    std::vector<SettingsRowEntry> rows;
    rows.push_back(
        option_row(w, catalog, "view", "", "view",
                   options(catalog, "settings", {"view_compact", "view_details", "view_preview", "view_grid"},
                           settings::SettingId::view),
                   palette, cx));
    // The option texts come from the "sort_keys" part of the catalogue while the row's label still
    // comes from "settings". The numbers run from 0 for the name to 4 for the kind.
    rows.push_back(option_row(
        w, catalog, "sort", "", "sort",
        options(catalog, "sort_keys", {"name", "modified", "created", "size", "kind"}, settings::SettingId::sort),
        palette, cx));
    rows.push_back(option_row(
        w, catalog, "direction", "", "direction",
        options(catalog, "settings", {"ascending", "descending"}, settings::SettingId::sort_direction), palette, cx));
    // Takes its state from the view options, unlike the switches further down; `settings` is not
    // asked for it.
    rows.push_back(switch_row(page, catalog, "folders_first", "folders_first_note", "folders-first",
                              settings::SettingId::folders_first, view_options.folders_first, palette, window, cx));
    rows.push_back(option_row(
        w, catalog, "hidden", "hidden_note", "hidden",
        options(catalog, "settings", {"hidden_hide", "hidden_show", "hidden_only"}, settings::SettingId::hidden),
        palette, cx));
    rows.push_back(switch_row(page, catalog, "git_status", "git_status_note", "git-status",
                              settings::SettingId::git_status, settings.git_status, palette, window, cx));
    rows.push_back(switch_row(page, catalog, "folder_sizes", "folder_sizes_note", "folder-sizes",
                              settings::SettingId::folder_sizes, settings.folder_sizes, palette, window, cx));
    rows.push_back(
        option_row(w, catalog, "info_key", "info_key_note", "info-key",
                   options(catalog, "settings", {"info_key_option", "info_key_command"}, settings::SettingId::info_key),
                   palette, cx));
    rows.push_back(option_row(
        w, catalog, "enter_key", "", "enter",
        options(catalog, "settings", {"enter_rename", "enter_open"}, settings::SettingId::enter_key), palette, cx));
    rows.push_back(switch_row(page, catalog, "swipe_nav", "swipe_nav_note", "swipe-nav",
                              settings::SettingId::swipe_navigation, settings.swipe_navigation, palette, window, cx));
    rows.push_back(switch_row(page, catalog, "reopen_last", "reopen_last_note", "reopen-last",
                              settings::SettingId::reopen_last_session, settings.reopen_last_session, palette, window,
                              cx));
    // Drawn and usable whatever the row above says: neither of the two reopen switches looks at
    // the other's value.
    rows.push_back(switch_row(page, catalog, "reopen_tabs", "reopen_tabs_note", "reopen-tabs",
                              settings::SettingId::reopen_last_tabs, settings.reopen_last_tabs, palette, window, cx));
    return settings_section(text(catalog, "browsing"), std::move(rows), words, palette);
}

// Needs neither the page record nor the uikit window that the other section takes, since those
// serve the switches and this section has none.
uikit::Element render_search_section(const QuillonWindow& w, const settings::CopyCatalog& catalog,
                                     const settings::ThemePalette& palette, const SearchWords& words, SettingsCx& cx) {
    // Kept in a local because it is used twice, for the option group and for the row's search
    // texts, which must list the same options.
    const std::vector<SettingOption> scopes = options(
        catalog, "search", {"scope_folder", "scope_subfolders", "scope_home"}, settings::SettingId::search_scope);
    std::vector<SettingsRowEntry> rows;
    rows.push_back(option_row(w, catalog, "scope", "scope_note", "scope", scopes, palette, cx));
    // The only row of these two sections found by its options' texts.
    append_option_texts(rows.back(), scopes);
    return settings_section(text(catalog, "search"), std::move(rows), words, palette);
}

}  // namespace quillon::app::ui::settings_view
