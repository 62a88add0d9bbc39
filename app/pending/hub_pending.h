#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/model_lists.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app::ai {
struct AiHub;
}  // namespace quillon::app::ai

// Stand-ins for the assistant hub's operations that later work supplies: asking and
// answering, the knowledge marks and the model switcher's rows. Each logs its call at
// debug level under quillon::pending and does nothing; the tag names the work that
// replaces it.
namespace quillon::app::pending {

// Asks `question` about the folder `folder` with the files `paths`. [HB7]
void ask(ai::AiHub& hub, uikit::Ctx<ai::AiHub>& cx, std::string question, std::string folder,
         std::vector<std::filesystem::path> paths);
// Asks the last question of the open chat again. [HB7]
void retry_last_question(ai::AiHub& hub, uikit::Ctx<ai::AiHub>& cx, std::string folder);
// The knowledge question card's choice: knowledge on, or answer without it. [HB7]
void continue_after_knowledge_ask(ai::AiHub& hub, uikit::Ctx<ai::AiHub>& cx, bool enable, std::string folder);
// Closes the streamed text of the open chat's last message. [HB7]
void finish_answer_text(ai::AiHub& hub);

// Asks again for the knowledge marks of every folder the hub has marks of, after a new
// knowledge status was stored. [KN4]
void refresh_folder_entries(ai::AiHub& hub, uikit::Ctx<ai::AiHub>& cx);

// The model switcher's groups of rows for the filter `query`, labels through `text`. [CV2]
std::vector<ai::ModelSwitcherGroup> model_switcher_list(ai::AiHub& hub, std::string_view query,
                                                        const ai::CopyLookup& text);

}  // namespace quillon::app::pending
