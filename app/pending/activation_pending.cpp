/*
 * Logs the name of each step and returns; neither touches the window or its context, so their
 * order has no effect.
 */
#include "app/pending/activation_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void clear_cut_marks(state::QuillonWindow&, uikit::Ctx<state::QuillonWindow>&) {
    QLOG_DEBUG(kLog, "clear_cut_marks");
}

void check_copy_list(state::QuillonWindow&, uikit::Ctx<state::QuillonWindow>&) {
    QLOG_DEBUG(kLog, "check_copy_list");
}

}  // namespace quillon::app::pending
