/*
 * Logs the index of the restore's kind and puts nothing back; the by-value restore ends with the
 * call.
 */
#include "app/pending/workspace_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void apply_undo_restore(state::QuillonWindow&, files::UndoRestore restore) {
    QLOG_DEBUG(kLog, "apply_undo_restore {}", restore.kind.index());
}

}  // namespace quillon::app::pending
