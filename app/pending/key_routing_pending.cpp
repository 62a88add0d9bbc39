/*
 * Both queries return a constant false and read neither the window nor the focused id, so the
 * answer cannot vary between keys.
 */
#include "app/pending/key_routing_pending.h"

#include "app/pending/window_pending.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::pending {

bool ai_panel_open(const window::QuillonWindow&) {
    return false;
}

bool chat_has_focus(const window::QuillonWindow&, std::optional<uikit::FocusId>) {
    return false;
}

}  // namespace quillon::app::pending
