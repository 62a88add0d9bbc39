#include "app/pending/workspace_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void apply_undo_restore(state::QuillonWindow&, files::UndoRestore restore) {
    QLOG_DEBUG(kLog, "apply_undo_restore {}", restore.kind.index());
}

void prompt_add_to_workspace(state::QuillonWindow&, std::uint64_t id, uikit::Ctx<state::QuillonWindow>&) {
    QLOG_DEBUG(kLog, "prompt_add_to_workspace {}", id);
}

}  // namespace quillon::app::pending
