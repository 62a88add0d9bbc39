#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"

// Inside an answer card: the tool steps the assistant ran, the indicator that stands in
// the body's place while the answer waits for its first text, and the body's fade once
// that text arrives. Everything is drawn anew each frame from the message and the view's
// `expanded_steps` and `waited_answers`; runs on the main thread while the list renders.
namespace quillon::app::ui::ai_panel {

// The steps block of answer `index`: a header "USED 3 TOOLS" that folds and unfolds the
// list, with a row per step while the block is expanded (the answer streams, or the user
// opened it). None without steps, or while the answer waits and the user has not asked
// for the whole list.
std::optional<uikit::Element> render_answer_steps(ai::ChatView& view, std::size_t index,
                                                  const ::quillon::ai::ChatMessage& message,
                                                  const settings::ExtendedPalette& palette, uikit::Window& window,
                                                  ai::ChatViewCx& cx);

// What stands in the body's place while answer `index` waits for its first text: the
// pulsing dot, the running step's label (or "Thinking…") with a sweeping highlight, the
// time since `answer_started` when it is known, and unless the whole list is open the last
// two steps and a link to all of them. Notes the answer as seen waiting.
uikit::Element render_waiting_indicator(ai::ChatView& view, std::size_t index,
                                        const ::quillon::ai::ChatMessage& message,
                                        const std::optional<uikit::TimePoint>& answer_started,
                                        const settings::ExtendedPalette& palette, uikit::Window& window,
                                        ai::ChatViewCx& cx);

// The body of answer `index`, fading in once over 320 ms when the answer was seen waiting;
// as it is otherwise, and while the desktop wants no animations.
uikit::Element fade_answer_body(ai::ChatView& view, std::size_t index, uikit::Element body, uikit::Window& window,
                                ai::ChatViewCx& cx);

// The status line's text: the label of the newest running step, else `thinking`.
std::string waiting_status(const ::quillon::ai::ChatMessage& message, const std::string& thinking);

}  // namespace quillon::app::ui::ai_panel
