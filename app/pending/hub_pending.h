#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// Stand-ins for the assistant hub's operations that later work supplies: the model
// switcher's rows. Each logs its call at debug level under quillon::pending and does
// nothing; the tag names the work that replaces it.
namespace quillon::app::pending {

// The model switcher's groups of rows for the filter `query`, labels through `text`. [CV2]
std::vector<ai::ModelSwitcherGroup> model_switcher_list(ai::AiHub& hub, std::string_view query,
                                                        const ai::CopyLookup& text);

}  // namespace quillon::app::pending
