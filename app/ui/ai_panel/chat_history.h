#pragma once

#include <vector>

#include "ai/chats/store.h"
#include "app/ai/chat_state.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The chat view's list of saved chats, shown while the view's `history` is open: "Clear All"
// with its question, then one row per chat (the open one tinted) with its delete cross or
// its inline question; an empty store says so instead. The list drops in each time it opens
// and after every reset. Built on every frame from the view and the copy of the list it is
// given; its clicks run the view's history handlers.
namespace quillon::app::ui::ai_panel {

// The list for `chats`, in their order.
uikit::Element render_chat_history(ai::ChatView& view, const std::vector<::quillon::ai::ChatSummary>& chats,
                                   const settings::ExtendedPalette& palette, uikit::Window& window, ai::ChatViewCx& cx);

}  // namespace quillon::app::ui::ai_panel
