#include "app/pending/window_render_pending.h"

#include <atomic>
#include <string_view>

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {
namespace {

// The regions are drawn on every frame: each logs only its first call.
void note_first(std::atomic<bool>& logged, std::string_view name) {
    if (!logged.exchange(true)) QLOG_DEBUG(kLog, "{}", name);
}

}  // namespace

uikit::Element render_settings_page(state::QuillonWindow&, const ThemePalette&, std::optional<uikit::FocusId>,
                                    RenderCx&) {
    static std::atomic<bool> logged{false};
    note_first(logged, "render_settings_page");
    return {};
}

void info_key_changed(state::QuillonWindow&, const uikit::Modifiers& modifiers) {
    QLOG_DEBUG(kLog, "info_key_changed ctrl={} alt={}", modifiers.ctrl, modifiers.alt);
}

}  // namespace quillon::app::pending
