/*
 * Builds a section with a single switch row from two records. The desktop record decides whether
 * the switch is on, and the page record can replace the note below the label. The click's change
 * is fixed at build time as the opposite of the state shown, so it depends on the desktop record
 * being current.
 */
#include "app/ui/settings_view/system_section.h"

#include <string>
#include <utility>
#include <vector>

#include "app/desktop/desktop_record.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings_page_record.h"
#include "app/ui/settings_view/setting_controls.h"

namespace quillon::app::ui::settings_view {

uikit::Element render_system_section(const desktop::DesktopRecord& desktop, settings::SettingsPageRecord& page,
                                     const settings::CopyCatalog& catalog, const settings::ThemePalette& palette,
                                     const SearchWords& words, uikit::Window& window, SettingsCx& cx) {
    // Not known yet counts as off, so the first click asks to turn it on.
    const bool on = desktop.default_manager_state == 1;
    // A recorded error is shown word for word; the product name is filled in only for the
    // catalog's note.
    std::string note =
        page.default_manager_error
            ? *page.default_manager_error
            : settings::fill_product_name(settings::copy_text(catalog, "settings", "default_file_manager_note"));
    const std::string label = settings::copy_text(catalog, "settings", "default_file_manager");
    std::vector<SettingsRowEntry> rows;
    rows.push_back(settings_row(
        label, std::move(note),
        setting_switch(page, palette, "default-file-manager", on, label,
                       settings::setting_change(settings::SettingId::default_file_manager, !on), window, cx),
        palette));
    return settings_section(settings::copy_text(catalog, "settings", "system"), std::move(rows), words, palette);
}

}  // namespace quillon::app::ui::settings_view
