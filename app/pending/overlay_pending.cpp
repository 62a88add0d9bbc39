#include "app/pending/overlay_pending.h"

#include <atomic>
#include <string_view>

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {
namespace {

// The overlays are asked on every frame: each logs only its first call.
void note_first(std::atomic<bool>& logged, std::string_view name) {
    if (!logged.exchange(true)) QLOG_DEBUG(kLog, "{}", name);
}

}  // namespace

uikit::Element render_ai_panel(window::QuillonWindow&, const settings::ThemePalette&, uikit::Window&, OverlayCx&) {
    static std::atomic<bool> logged{false};
    note_first(logged, "render_ai_panel");
    return {};
}

void cancel_sheet_folder_task(window::QuillonWindow&, const window::AiSheet&) {
    QLOG_DEBUG(kLog, "cancel_sheet_folder_task");
}

}  // namespace quillon::app::pending
