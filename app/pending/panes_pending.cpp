#include "app/pending/panes_pending.h"

#include <atomic>

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

uikit::Element render_terminal_panel(state::QuillonWindow&, const ThemePalette&, float viewport_height,
                                     uikit::Ctx<state::QuillonWindow>&) {
    // Drawn on every frame under a single pane: only the first call is logged.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) QLOG_DEBUG(kLog, "render_terminal_panel {}", viewport_height);
    return {};
}

}  // namespace quillon::app::pending
