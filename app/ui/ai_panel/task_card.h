#pragma once

#include <optional>

#include "app/ai/chat_state.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The card of the hub's folder task under the chat: its title, folder, progress line and
// bar, and the buttons that fit its stage. Drawn afresh every frame from a copy of the
// hub's task record; it keeps nothing of its own.
namespace quillon::app::ui::ai_panel {

// The card of the hub's folder task, none while the hub holds none. Its buttons: Cancel
// while the task runs, Review the plan once it is ready, Dismiss and (but for a rename)
// Try again after it failed.
std::optional<uikit::Element> render_task_card(ai::ChatView& view, const settings::ExtendedPalette& palette,
                                               uikit::Window& window, ai::ChatViewCx& cx);

}  // namespace quillon::app::ui::ai_panel
