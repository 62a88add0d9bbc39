#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/ai/citations.h"
#include "app/ai/hub/hub.h"
#include "app/settings/theme.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The list of a finished answer's sources under it, and the text of a picture-text
// answer written into a file beside its picture.
namespace quillon::app::ui::ai_panel {

// Most rows shown before the list is opened in full.
inline constexpr std::size_t kCollapsedSources = 3;

// The sources under answer `m`: the caption "SOURCES · N", then the box of rows, three
// and a "Show N more" toggle from four sources on, the row of a clicked citation on the
// accent. A row's click asks the holder to open its file. Reads `HOME`, the hub and its
// knowledge service; changes nothing itself.
uikit::Element render_sources(ai::ChatView& view, std::size_t m, const ::quillon::ai::ChatMessage& message,
                              const settings::ExtendedPalette& palette, uikit::Window& window, ai::ChatViewCx& cx);

// Writes the text of message `index` of the open chat into "{stem}.txt" beside the
// picture it was read from (then "{stem} 2.txt" … "{stem} 999.txt"), and tells how that
// went in a notice; the chat is saved. A message without a picture does nothing.
void save_answer_text(ai::hub::AiHub& hub, ai::hub::HubCx& cx, std::size_t index);

}  // namespace quillon::app::ui::ai_panel
