#pragma once

#include "app/ai/chat_state.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The 48 px bar at the top of every chat view: the assistant's mark, the product name with
// its engraved "AI", the status dot, and the round tool buttons (new chat, the saved
// chats, providers and settings and, in the main window's panel, pop out, expand or
// restore and close). Built from the view and two flags of the chat body's copy of the hub
// on every frame; its clicks run the view's header handlers.
namespace quillon::app::ui::ai_panel {

// The header for a frame in which an answer is in flight or not and a provider answers the
// open chat or not.
uikit::Element render_chat_header(ai::ChatView& view, const settings::ExtendedPalette& palette, bool answer_in_flight,
                                  bool provider_ready, bool last_failed, uikit::Window& window, ai::ChatViewCx& cx);

}  // namespace quillon::app::ui::ai_panel
