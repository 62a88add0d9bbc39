#pragma once

// First, before this namespace is declared: inside quillon::app::ai the hub and the panel
// name the main window's area as `window::`.
#include "app/ai/hub/hub.h"
#include "app/ai/panel.h"
#include "app/ai/window/state/ai_window.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The AI window's sidebar: the mark, "New Chat", the search over the saved chats, the
// chats grouped by day with their menu, renaming in place and the delete questions, "Clear
// All", and the links to the other pages. The render draws from the window's state each
// frame and every change happens later in its listeners.
namespace quillon::app::ui::ai_window {

// The sidebar for one frame: 220 px wide, the window's full height. `search_focused` says
// whether the search field holds the keyboard focus. Reads the window and the hub's open
// chat and changes nothing.
uikit::Element render_ai_chats_list(ai::window::state::AiWindow& w, uikit::Window& window,
                                    const settings::ExtendedPalette& palette, bool search_focused,
                                    ai::window::state::AiWindowCx& cx);

}  // namespace quillon::app::ui::ai_window
