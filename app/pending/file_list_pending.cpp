#include "app/pending/file_list_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

uikit::Element render_grid_line(state::QuillonWindow&, std::size_t index) {
    QLOG_DEBUG(kLog, "render_grid_line {}", index);
    return uikit::Box();
}

void scroll_grid_to_row(state::QuillonWindow&, std::size_t row, std::uint8_t strategy) {
    QLOG_DEBUG(kLog, "scroll_grid_to_row {} {}", row, strategy);
}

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
