#include "app/pending/results_pending.h"

#include <atomic>

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

uikit::Element render_workspace_view(state::QuillonWindow&, const ThemePalette&, uikit::Box container, uikit::Window&,
                                     uikit::Ctx<state::QuillonWindow>&) {
    // Drawn every frame while a workspace shows: logged once.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) QLOG_DEBUG(kLog, "render_workspace_view");
    return container;
}

}  // namespace quillon::app::pending
