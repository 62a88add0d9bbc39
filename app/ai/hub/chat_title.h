#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/ai/hub/hub.h"
#include "app/ai/hub/one_shot.h"
#include "uikit/app.h"

// A new chat's title from the model's reply to the title request: the reply cleaned of
// what models add despite the prompt (extra lines, quotes and markdown marks, a "Title:"
// label, trailing punctuation, too many words).
namespace quillon::app::ai::hub {

// The most characters (scalar values) a generated title has.
inline constexpr std::size_t kChatTitleLimit = 60;

// The title in `reply`, or none when nothing usable is left.
std::optional<std::string> clean_chat_title(std::string_view reply);

// Awaits the reply and names the chat `chat_id` with it (never over a title it has); a
// failed request, an unusable reply or a released hub ends it quietly.
uikit::Task<void> chat_title_task(std::string chat_id, std::optional<std::filesystem::path> chats_dir,
                                  RequestTask reply, uikit::WeakHandle<AiHub> hub, uikit::AsyncCtx acx);

}  // namespace quillon::app::ai::hub
