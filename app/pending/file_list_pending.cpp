/*
 * Records the request in the log and leaves the window it is given untouched.
 */
#include "app/pending/file_list_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void close_info_card(state::QuillonWindow&) {
    QLOG_DEBUG(kLog, "close_info_card");
}

}  // namespace quillon::app::pending
