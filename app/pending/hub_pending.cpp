#include "app/pending/hub_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void ask(ai::AiHub&, uikit::Ctx<ai::AiHub>&, std::string question, std::string folder,
         std::vector<std::filesystem::path> paths) {
    QLOG_DEBUG(kLog, "ask {} in {} with {} files", question, folder, paths.size());
}

void retry_last_question(ai::AiHub&, uikit::Ctx<ai::AiHub>&, std::string folder) {
    QLOG_DEBUG(kLog, "retry_last_question in {}", folder);
}

void continue_after_knowledge_ask(ai::AiHub&, uikit::Ctx<ai::AiHub>&, bool enable, std::string folder) {
    QLOG_DEBUG(kLog, "continue_after_knowledge_ask {} in {}", enable, folder);
}

void finish_answer_text(ai::AiHub&) {
    QLOG_DEBUG(kLog, "finish_answer_text");
}

void refresh_folder_entries(ai::AiHub&, uikit::Ctx<ai::AiHub>&) {
    QLOG_DEBUG(kLog, "refresh_folder_entries");
}

std::vector<ai::ModelSwitcherGroup> model_switcher_list(ai::AiHub&, std::string_view query, const ai::CopyLookup&) {
    QLOG_DEBUG(kLog, "model_switcher_list {}", query);
    return {};
}

}  // namespace quillon::app::pending
