#include "app/pending/settings_pending.h"

#include <atomic>

#include "app/pending/note_once.h"
#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {
namespace {

// One flag per stand-in: each logs its first call only.
template <int N>
uikit::Element nothing(std::string_view name) {
    static std::atomic<bool> noted{false};
    note_once(noted, name);
    return {};
}

}  // namespace

uikit::Element render_ai_section(state::QuillonWindow&, const ThemePalette&, const SettingsWords&, SettingsCx&) {
    return nothing<0>("render_ai_section");
}
uikit::Element render_open_with_section(state::QuillonWindow&, const ThemePalette&, const SettingsWords&, SettingsCx&) {
    return nothing<1>("render_open_with_section");
}
uikit::Element render_sidebar_section(state::QuillonWindow&, const ThemePalette&, const SettingsWords&, SettingsCx&) {
    return nothing<2>("render_sidebar_section");
}
uikit::Element render_system_section(state::QuillonWindow&, const ThemePalette&, const SettingsWords&, SettingsCx&) {
    return nothing<3>("render_system_section");
}
uikit::Element render_storage_names_section(state::QuillonWindow&, const ThemePalette&, const SettingsWords&,
                                            SettingsCx&) {
    return nothing<4>("render_storage_names_section");
}
uikit::Element render_updates_section(state::QuillonWindow&, const ThemePalette&, const SettingsWords&, SettingsCx&) {
    return nothing<5>("render_updates_section");
}
uikit::Element render_troubleshooting_section(state::QuillonWindow&, const ThemePalette&, const SettingsWords&,
                                              SettingsCx&) {
    return nothing<6>("render_troubleshooting_section");
}
uikit::Element render_about_section(state::QuillonWindow&, const ThemePalette&, const SettingsWords&, SettingsCx&) {
    return nothing<7>("render_about_section");
}

void apply_ai_setting(state::QuillonWindow&, const SettingChoice& update) {
    QLOG_DEBUG(kLog, "apply_ai_setting {} {}", static_cast<int>(update.setting), static_cast<int>(update.value));
}

}  // namespace quillon::app::pending
