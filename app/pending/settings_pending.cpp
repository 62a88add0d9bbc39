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

uikit::Element render_ai_section(window::QuillonWindow&, const settings::ThemePalette&, const SettingsWords&,
                                 SettingsCx&) {
    return nothing<0>("render_ai_section");
}

}  // namespace quillon::app::pending
