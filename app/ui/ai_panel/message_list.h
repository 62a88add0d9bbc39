#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/selectable.h"
#include "uikit/element/element.h"
#include "uikit/exec/executor.h"
#include "uikit/fwd.h"

// The scrolling list of the open chat's messages: questions as indented bubbles with
// their attachments, answers as cards with their formatted body and sources, notices as
// muted lines. Only the rows in view are built, every frame anew; every text in a row is
// selectable across its blocks. Main thread only.
namespace quillon::app::ui::ai_panel {

// The list "ai-messages" of the open chat's `count` messages, never none. `answer_started` is
// the start of the answer in flight, none when unknown.
uikit::Element render_message_list(ai::ChatView& view, std::size_t count,
                                   const std::optional<uikit::TimePoint>& answer_started,
                                   const settings::ExtendedPalette& palette, uikit::Window& window, ai::ChatViewCx& cx);

// A fresh selection of one message of `view`: empty, with the view's focus handle; each
// of its changes redraws the view.
MessageSelectionHandle new_message_selection(ai::ChatView& view, ai::ChatViewCx& cx);

// The body of answer `index` of the open chat: its blocks drawn as selectable text
// through `context`, links opening and citations flashing their source; at least 60 px
// high while the answer streams. Once an earlier frame laid its blocks out at the list's
// width, only those near the list's view are built and the others stand as space of
// their height, so that a long answer costs a frame what its part in view costs.
uikit::Element render_answer_body(ai::ChatView& view, std::size_t index, const ::quillon::ai::ChatMessage& message,
                                  const settings::ExtendedPalette& palette, SelectionContext& context,
                                  ai::ChatViewCx& cx);

}  // namespace quillon::app::ui::ai_panel
