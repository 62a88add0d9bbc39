/*
 * Returns a default-constructed element without reading any argument; the static flag is shared by
 * all windows, so a second window logs nothing more.
 */
#include "app/pending/ai_window_pending.h"

#include <atomic>

#include "app/pending/note_once.h"

namespace quillon::app::pending {

uikit::Element render_knowledge_page(ai::window::AiWindow&, uikit::Window&, const settings::ThemePalette&,
                                     uikit::App&) {
    static std::atomic<bool> noted{false};
    note_once(noted, "render_knowledge_page");
    return {};
}

}  // namespace quillon::app::pending
