#include "app/pending/view_state_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void hub_set_dark(bool dark) {
    QLOG_DEBUG(kLog, "hub_set_dark {}", dark);
}
void hub_set_enabled(bool on) {
    QLOG_DEBUG(kLog, "hub_set_enabled {}", on);
}

void toggle_settings(state::QuillonWindow&) {
    QLOG_DEBUG(kLog, "toggle_settings");
}
bool settings_shortcuts_shown(const state::QuillonWindow&) {
    QLOG_DEBUG(kLog, "settings_shortcuts_shown");
    return false;
}
void clear_settings_filter(state::QuillonWindow&) {
    QLOG_DEBUG(kLog, "clear_settings_filter");
}

}  // namespace quillon::app::pending
