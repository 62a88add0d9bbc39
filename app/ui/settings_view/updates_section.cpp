/*
 * Builds the automatic updates switch and a row holding the updater's own element, then lets
 * settings_section filter them by the search words. If anything remains, the section is wrapped
 * together with a scroll anchor, which is tied to a request field and the scroll handle of the
 * page record. The updater's row is drawn through a stored render function, while the switch row
 * is built at once.
 */
#include "app/ui/settings_view/updates_section.h"

#include <string>
#include <utility>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/settings_types.h"
#include "app/settings/theme.h"
#include "app/ui/settings_view/section_anchor.h"
#include "app/ui/settings_view/setting_controls.h"
#include "app/ui/settings_view/update_section.h"

namespace quillon::app::ui::settings_view {
namespace {

using uikit::px;

// The updater's element as one row of its own. It has no words to be found by, so only
// an empty query or the section's title keeps it.
SettingsRowEntry update_element_row(const settings::ThemePalette& palette) {
    SettingsRowEntry row;
    // The colours are copied into the closure, in the order text, button, button text, so the row
    // can be rendered after `palette` has gone out of scope. The search words are ignored, as
    // there is no text here to mark.
    row.render = [colours = UpdateSectionColours{palette.text_muted, palette.accent_solid, palette.background}](
                     const SearchWords&) -> uikit::Element {
        uikit::Box box;
        box.id("settings-update-row")
            .padding_x(px(16))
            .padding_y(px(12))
            .child(render_update_section("settings", false, colours));
        return box;
    };
    return row;
}

}  // namespace

uikit::Element render_updates_section(const settings::Settings& settings, settings::SettingsPageRecord& page,
                                      const settings::CopyCatalog& catalog, const settings::ThemePalette& palette,
                                      const SearchWords& words, uikit::Window& window, SettingsCx& cx) {
    const bool on = settings.auto_update;
    const std::string label = settings::copy_text(catalog, "settings", "auto_update");
    std::vector<SettingsRowEntry> rows;
    // The switch carries the opposite of the value drawn: if `on` is true, a click asks for false.
    rows.push_back(
        settings_row(label, settings::copy_text(catalog, "settings", "auto_update_note"),
                     setting_switch(page, palette, "auto-update", on, label,
                                    settings::setting_change(settings::SettingId::auto_update, !on), window, cx),
                     palette));
    rows.push_back(update_element_row(palette));
    uikit::Element section =
        settings_section(settings::copy_text(catalog, "settings", "updates"), std::move(rows), words, palette);
    // Returning before the wrapper is made keeps a filtered-out section truly empty; otherwise the
    // anchor and an empty box would remain.
    if (!section) return {};
    uikit::Box wrapper;
    // The anchor comes before the section, so it marks the section's top edge.
    wrapper.id("settings-updates")
        .flex_col()
        .child(section_scroll_anchor(page, &app::settings::SettingsPageRecord::reveal_updates_request, page.scroll, cx))
        .child(std::move(section));
    return wrapper;
}

}  // namespace quillon::app::ui::settings_view
