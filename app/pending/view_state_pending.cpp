/*
 * Both setters log the value they receive and store nothing, so it cannot be read back here.
 */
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

}  // namespace quillon::app::pending
