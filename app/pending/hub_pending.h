#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/model_lists.h"
#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-providers/provider_spec.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app::ai {
struct AiHub;
}  // namespace quillon::app::ai

// Stand-ins for the assistant hub's operations that later work supplies: the knowledge
// searches of a question and the model switcher's rows. Each logs its call at debug level
// under quillon::pending and does nothing; the tag names the work that replaces it.
namespace quillon::app::pending {

// The knowledge searches of a question answered by the provider of `spec`: one for the
// question's passages and one for the agent's tools; none yet. [KN3]
std::pair<std::optional<lumenforge::agent::KnowledgeSearch>, std::optional<lumenforge::agent::KnowledgeSearch>>
knowledge_searches(ai::AiHub& hub, const lumenforge::providers::ProviderSpec& spec);

// The model switcher's groups of rows for the filter `query`, labels through `text`. [CV2]
std::vector<ai::ModelSwitcherGroup> model_switcher_list(ai::AiHub& hub, std::string_view query,
                                                        const ai::CopyLookup& text);

}  // namespace quillon::app::pending
