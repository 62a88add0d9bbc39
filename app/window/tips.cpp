/*
 * Passes the tour's running state to the tip memory and shows the text it answers, if any.
 */
#include "app/window/tips.h"

#include "app/settings/tour/tour_record.h"
#include "app/window/state.h"

namespace quillon::app::window {

void mark_tip_seen(QuillonWindow& window, settings::tour::Tip tip) {
    const bool tour_running = window.tour->guide && window.tour->guide->running();
    std::optional<std::string> text =
        window.tour->tips.mark_tip_seen(tip, tour_running, window.bindings, window.catalog);
    // Without a text the command's own message stays.
    if (!text) return;
    window.status_message = std::move(*text);
    window.redraw();
}

}  // namespace quillon::app::window
