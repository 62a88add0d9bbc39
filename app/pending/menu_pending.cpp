#include "app/pending/menu_pending.h"

#include "app/pending/window_pending.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::pending {

void app_icon_for(const std::filesystem::path& path) {
    QLOG_DEBUG(kTarget, "app_icon_for {}", path.string());
}

void run_command(state::QuillonWindow& w, const Command& command) {
    if (w.menu_parent)
        QLOG_DEBUG(kTarget, "run_command {} over {} for row {}", command_name(command),
                   dialogs::kind_name(w.modal.kind()), *w.menu_parent);
    else
        QLOG_DEBUG(kTarget, "run_command {} over {}", command_name(command), dialogs::kind_name(w.modal.kind()));
}

}  // namespace quillon::app::pending
