#pragma once

#include <cstddef>
#include <optional>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// What the message list places under a message: the knowledge question's buttons under
// its notice, and under an answer its setting-change card, its row of actions and, under
// the last one, its follow-up chips. Each is drawn afresh every frame from the message
// and the hub; the buttons send the view's events or update the hub and keep nothing.
// `index` is the message's place in the open chat, `last` whether it is the last one.
namespace quillon::app::ui::ai_panel {

// "Turn on Knowledge and ask" (or "Set up Knowledge" while no knowledge can be switched
// on) and "Answer without it"; none unless the notice asks about knowledge, is the last
// message and no answer is in flight.
std::optional<uikit::Element> render_knowledge_ask(ai::ChatView& view, std::size_t index, bool last,
                                                   const ::quillon::ai::ChatMessage& message,
                                                   const settings::ExtendedPalette& palette, uikit::Window& window,
                                                   ai::ChatViewCx& cx);

// The "PROPOSED CHANGE" card with one row per change and, by the proposal's state, Apply
// and Not now, "Changed" with Undo, or "Left as it was"; the buttons only on the last
// message with no answer in flight. None without a proposal or while the answer streams.
std::optional<uikit::Element> render_setting_card(ai::ChatView& view, std::size_t index, bool last,
                                                  const ::quillon::ai::ChatMessage& message,
                                                  const settings::ExtendedPalette& palette, uikit::Window& window,
                                                  ai::ChatViewCx& cx);

// Copy ("Copied" for a moment after a click), then Save as Text beside the picture an
// answer was read from, or Retry under the last answer. None while the answer streams.
std::optional<uikit::Element> render_message_actions(ai::ChatView& view, std::size_t index, bool last,
                                                     const ::quillon::ai::ChatMessage& message,
                                                     const settings::ExtendedPalette& palette, uikit::Window& window,
                                                     ai::ChatViewCx& cx);

// The answer's suggestions as one wrapping row of text buttons; none unless the answer
// is the open chat's last message, has finished and suggests something.
std::optional<uikit::Element> render_follow_up_chips(ai::ChatView& view, std::size_t index,
                                                     const ::quillon::ai::ChatMessage& message,
                                                     const settings::ExtendedPalette& palette, uikit::Window& window,
                                                     ai::ChatViewCx& cx);

}  // namespace quillon::app::ui::ai_panel
