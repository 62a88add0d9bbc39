/*
 * Logs the item and remembers nothing, so repeated calls for the same item are each logged.
 */
#include "app/pending/search_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void follow_quick_view(const std::filesystem::path& item) {
    QLOG_DEBUG(kLog, "follow_quick_view {}", item.native());
}

}  // namespace quillon::app::pending
