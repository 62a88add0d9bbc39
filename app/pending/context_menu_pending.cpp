/*
 * Answers false whatever the window's state, and logs on every call, not just the first.
 */
#include "app/pending/context_menu_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

bool ai_available(const window::QuillonWindow&) {
    QLOG_DEBUG(kLog, "ai_available");
    return false;
}

}  // namespace quillon::app::pending
