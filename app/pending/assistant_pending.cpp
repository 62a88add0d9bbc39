/*
 * Logs only the index of the alternative the event holds, not its contents, and leaves the window
 * unchanged.
 */
#include "app/pending/assistant_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void on_chat_view_event(window::QuillonWindow&, const ai::ChatViewEvent& event, uikit::Ctx<window::QuillonWindow>&) {
    QLOG_DEBUG(kLog, "on_chat_view_event {}", event.index());
}

}  // namespace quillon::app::pending
