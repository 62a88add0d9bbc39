#pragma once

#include "app/ai/chat_state.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The chat view's render entry, for the assistant panel, the AI window and the view as a
// window's root: the chat body draws the whole frame.
namespace quillon::app::ui::ai_panel {

uikit::Element render_chat_view(ai::ChatView& view, uikit::Window& window, ai::ChatViewCx& cx);

}  // namespace quillon::app::ui::ai_panel
