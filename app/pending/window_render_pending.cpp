/*
 * Logs the ctrl and alt states alone, and neither shows nor hides a card.
 */
#include "app/pending/window_render_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void info_key_changed(state::QuillonWindow&, const uikit::Modifiers& modifiers) {
    QLOG_DEBUG(kLog, "info_key_changed ctrl={} alt={}", modifiers.ctrl, modifiers.alt);
}

}  // namespace quillon::app::pending
