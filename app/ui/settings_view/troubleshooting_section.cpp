/*
 * Builds two rows, a debug mode switch and a pair of log buttons, and hands them with the search
 * words to settings_section, whose element is returned. Nothing is kept between calls: the switch
 * position comes from the settings and the copy button's label from the flash record passed in.
 * Control leaves through the handlers: the log buttons call open_log_folder and
 * start_copy_diagnostics on the window, while the switch carries a setting change prepared during
 * the draw.
 */
#include "app/ui/settings_view/troubleshooting_section.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings_types.h"
#include "app/settings/theme.h"
#include "app/ui/settings_view/diagnostics_text.h"
#include "app/ui/settings_view/setting_controls.h"
#include "app/window/chrome_record.h"
#include "app/window/flash.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

// Serves both as the copy button's element id and as the value compared with `flash.id`, so a
// flash recorded under any other id leaves the label unchanged.
constexpr std::string_view kCopyDiagnostics = "copy-diagnostics";

std::string text(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "settings", key);
}

// The outlined button of the log row: at rest its border in the control colour and its
// label in the accent, a raised fill under the pointer and the accent's own colour on
// its label while pressed.
uikit::Box settings_action_button(uikit::ElementId id, std::string label, const settings::ThemePalette& palette) {
    uikit::Box button;
    // The label is copied for the accessible name before the last call moves it into the text, so
    // nothing added after that call may read it. The hover and active closures hold their colours
    // by value and do not depend on `palette` staying alive.
    button.id(std::move(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .shrink_0()
        .h(px(28))
        .padding_x(rem(0.75f))
        .padding_y(rem(0.375f))
        .border(1)
        .border_color(palette.slot(6))
        .rounded(6)
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.slot(8))
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.slot(2)](uikit::StylePatch& s) { s.bg(fill); })
        .active([fill = palette.slot(2), ink = palette.slot(3)](uikit::StylePatch& s) { s.bg(fill).text_color(ink); })
        .child(uikit::Text(std::move(label)));
    return button;
}

SettingsRowEntry logs_row(const settings::CopyCatalog& catalog, const app::window::FlashRecord& flash,
                          const settings::ThemePalette& palette, SettingsCx& cx) {
    uikit::Box open = settings_action_button("open-logs", text(catalog, "open_logs"), palette);
    // The closure captures nothing; the window arrives as `self` at the click, so no reference to
    // the catalog, flash or palette outlives this call.
    open.on_click(left_click_action(
        [](QuillonWindow& self, uikit::EventCx&, SettingsCx& wcx) { open_log_folder(self, wcx); }, cx));
    // Both tests matter: the id ties the flash to this button, and the state tells whether it is
    // showing. With the matching id but another state, the label falls back to "copy_diagnostics".
    const bool copied = flash.id == kCopyDiagnostics && flash.state == app::window::kFlashShown;
    // The element id stays the same while the label changes, so both wordings belong to one
    // button.
    uikit::Box copy = settings_action_button(
        uikit::ElementId(kCopyDiagnostics), text(catalog, copied ? "diagnostics_copied" : "copy_diagnostics"), palette);
    copy.on_click(left_click_action(
        [](QuillonWindow& self, uikit::EventCx&, SettingsCx& wcx) { start_copy_diagnostics(self, wcx); }, cx));
    uikit::Box buttons;
    buttons.flex_row().items_center().gap(rem(0.5f)).child(std::move(open)).child(std::move(copy));
    return settings_row(text(catalog, "debug_logs"), settings::fill_product_name(text(catalog, "debug_logs_note")),
                        std::move(buttons), palette);
}

}  // namespace

uikit::Element render_troubleshooting_section(settings::SettingsPageRecord& page, const settings::Settings& settings,
                                              const settings::CopyCatalog& catalog,
                                              const app::window::FlashRecord& flash,
                                              const settings::ThemePalette& palette, const SearchWords& words,
                                              uikit::Window& window, SettingsCx& cx) {
    const bool debug = settings.debug_mode;
    const std::string label = text(catalog, "debug_mode");
    std::vector<SettingsRowEntry> rows;
    // The new value is worked out while drawing, not at the click: with debug mode off, the switch
    // carries a change to true. It is therefore right only for the settings this row was drawn
    // from.
    rows.push_back(
        settings_row(label, text(catalog, "debug_mode_note"),
                     setting_switch(page, palette, "debug-mode", debug, label,
                                    settings::setting_change(settings::SettingId::debug_mode, !debug), window, cx),
                     palette));
    rows.push_back(logs_row(catalog, flash, palette, cx));
    // Both rows are built whatever the query is; the words are applied only here.
    return settings_section(text(catalog, "troubleshooting"), std::move(rows), words, palette);
}

}  // namespace quillon::app::ui::settings_view
