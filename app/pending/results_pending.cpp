#include "app/pending/results_pending.h"

#include <atomic>

#include "app/pending/window_pending.h"
#include "core/log.h"
#include "core/path.h"
#include "search/walk_index.h"

namespace quillon::app::pending {

std::vector<state::OverlayMenuItem> network_item_menu(state::QuillonWindow&, const ::quillon::search::SearchHit& hit) {
    QLOG_DEBUG(kLog, "network_item_menu {}", shown(hit.path));
    return {};
}

uikit::Element render_workspace_view(state::QuillonWindow&, const ThemePalette&, uikit::Box container, uikit::Window&,
                                     uikit::Ctx<state::QuillonWindow>&) {
    // Drawn every frame while a workspace shows: logged once.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) QLOG_DEBUG(kLog, "render_workspace_view");
    return container;
}

}  // namespace quillon::app::pending
