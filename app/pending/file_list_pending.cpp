#include "app/pending/file_list_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

bool reveal_glow_pending(const state::QuillonWindow&) {
    return false;
}

void folder_background_menu(state::QuillonWindow&, uikit::Point<float> position) {
    QLOG_DEBUG(kLog, "folder_background_menu {} {}", position.x, position.y);
}

void close_info_card(state::QuillonWindow&) {
    QLOG_DEBUG(kLog, "close_info_card");
}

}  // namespace quillon::app::pending
