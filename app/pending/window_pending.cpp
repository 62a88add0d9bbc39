/*
 * Swaps the caller's flag to true atomically and logs only when it was false before.
 */
#include "app/pending/window_pending.h"

#include "app/pending/note_once.h"

#include "core/log.h"

namespace quillon::app::pending {

void note_once(std::atomic<bool>& noted, std::string_view name) {
    if (!noted.exchange(true)) QLOG_DEBUG(kLog, "{}", name);
}

}  // namespace quillon::app::pending
