#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/settings/fwd.h"
#include "app/ui/ai_panel/selectable.h"
#include "uikit/element/element.h"

// The reasoning a model returned beside its answer, at the top of the answer card: a
// one-line header "Reasoned · 42 words" that opens and closes a box of at most 200 px
// with the whole text, which scrolls on its own and selects like the rest of the message.
namespace quillon::app::ui::ai_panel {

// The number of runs of characters between runs of white space.
std::size_t reasoning_word_count(std::string_view reasoning);

// The block of answer `index`; none while its reasoning is empty. The open box's text
// takes the next block of `context`, before the body's.
std::optional<uikit::Element> render_reasoning_block(ai::ChatView& view, std::size_t index,
                                                     const ::quillon::ai::ChatMessage& message,
                                                     const settings::ExtendedPalette& palette,
                                                     SelectionContext& context, uikit::Window& window,
                                                     ai::ChatViewCx& cx);

// Opens or closes the reasoning of answer `index` and clears that message's selection,
// whose blocks are numbered anew; redraws.
void toggle_reasoning(ai::ChatView& view, ai::ChatViewCx& cx, std::size_t index);

}  // namespace quillon::app::ui::ai_panel
