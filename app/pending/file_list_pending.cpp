#include "app/pending/file_list_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"
#include "linux/system.h"

namespace quillon::app::pending {

bool check_clipboard_for_paste() {
    QLOG_DEBUG(kLog, "check_clipboard_for_paste");
    return !quillon_linux::read_clipboard_paths().empty();
}

void close_info_card(state::QuillonWindow&) {
    QLOG_DEBUG(kLog, "close_info_card");
}

}  // namespace quillon::app::pending
