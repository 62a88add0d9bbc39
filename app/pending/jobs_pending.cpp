/*
 * Logs the name of the tip and keeps no record that it was seen.
 */
#include "app/pending/jobs_pending.h"

#include "app/pending/window_pending.h"
#include "app/tour.h"
#include "core/log.h"

namespace quillon::app::pending {

void mark_tip_seen(Tip tip) {
    QLOG_DEBUG(kTarget, "mark_tip_seen {}", tip_name(tip));
}

}  // namespace quillon::app::pending
