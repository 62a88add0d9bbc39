#include "app/ui/settings_view/troubleshooting_section.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/browse/tabs.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/theme.h"
#include "app/startup/log_writer.h"
#include "app/ui/settings_view/diagnostics_text.h"
#include "app/ui/settings_view/setting_controls.h"
#include "app/window/chrome_record.h"
#include "app/window/flash.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

constexpr std::string_view kLog = "quillon::settings_page";
constexpr std::string_view kCopyDiagnostics = "copy-diagnostics";

std::string text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "settings", key);
}

// The outlined button of the log row: at rest its border in the control colour and its
// label in the accent, a raised fill under the pointer and the accent's own colour on
// its label while pressed.
uikit::Box settings_action_button(uikit::ElementId id, std::string label, const settings::ThemePalette& palette) {
    uikit::Box button;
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

SettingsRowEntry logs_row(QuillonWindow& w, const settings::ThemePalette& palette, SettingsCx& cx) {
    uikit::Box open = settings_action_button("open-logs", text(w, "open_logs"), palette);
    open.on_click(
        cx.listener([](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, SettingsCx& wcx) {
            if (click.button == uikit::MouseButton::Left) open_log_folder(self, wcx);
        }));
    const bool copied = w.chrome->flash.id == kCopyDiagnostics && w.chrome->flash.state == app::window::kFlashShown;
    uikit::Box copy = settings_action_button(uikit::ElementId(kCopyDiagnostics),
                                             text(w, copied ? "diagnostics_copied" : "copy_diagnostics"), palette);
    copy.on_click(
        cx.listener([](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, SettingsCx& wcx) {
            if (click.button == uikit::MouseButton::Left) start_copy_diagnostics(self, wcx);
        }));
    uikit::Box buttons;
    buttons.flex_row().items_center().gap(rem(0.5f)).child(std::move(open)).child(std::move(copy));
    return settings_row(text(w, "debug_logs"), settings::fill_product_name(text(w, "debug_logs_note")),
                        std::move(buttons), palette);
}

}  // namespace

uikit::Element render_troubleshooting_section(QuillonWindow& w, const settings::ThemePalette& palette,
                                              const SearchWords& words, uikit::Window& window, SettingsCx& cx) {
    const bool debug = w.settings.debug_mode;
    const std::string label = text(w, "debug_mode");
    std::vector<SettingsRowEntry> rows;
    rows.push_back(
        settings_row(label, text(w, "debug_mode_note"),
                     setting_switch(palette, "debug-mode", debug, label,
                                    settings::setting_change(settings::SettingId::debug_mode, !debug), window, cx),
                     palette));
    rows.push_back(logs_row(w, palette, cx));
    return settings_section(text(w, "troubleshooting"), std::move(rows), words, palette);
}

void open_log_folder(QuillonWindow& w, SettingsCx& cx) {
    // Asked again, not taken from the running writer: the folder shown is where the log
    // of this user lives now.
    open_log_folder_in(w, startup::logs_dir(), cx);
}

void open_log_folder_in(QuillonWindow& w, std::optional<std::filesystem::path> folder, SettingsCx& cx) {
    if (!folder) return;
    // A folder that cannot be made is still opened: the tab then says what is wrong.
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
    QLOG_DEBUG(kLog, "opening the log folder {}", folder->string());
    w.settings_open = false;
    browse::open_in_new_tab(w, std::move(*folder));
    w.redraw();
    w.take_redraw();
    cx.notify();
}

}  // namespace quillon::app::ui::settings_view
