/*
 * Leaves the assistant button out of the title bar by returning no element.
 */
#include "app/pending/title_bar_pending.h"

#include <atomic>
#include <string_view>

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {
namespace {

// exchange sets the flag and returns its old value in one atomic step, so even with several
// threads only one caller sees false and logs.
void note_first(std::atomic<bool>& logged, std::string_view name) {
    if (!logged.exchange(true)) QLOG_DEBUG(kLog, "{}", name);
}

}  // namespace

std::optional<uikit::Element> render_assistant_button(window::QuillonWindow&, const settings::ThemePalette&,
                                                      uikit::Window&, TitleBarCx&) {
    static std::atomic<bool> logged{false};
    note_first(logged, "render_assistant_button");
    return std::nullopt;
}

}  // namespace quillon::app::pending
