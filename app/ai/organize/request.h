#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/tasks/organize.h"
#include "app/ai/fwd.h"
#include "app/ai/hub/one_shot.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/organize/survey.h"
#include "lumenforge-core/lf-providers/text_request.h"
#include "uikit/app.h"

// An organize request (organize, tidy, reorganize from scratch) from its start in the
// main window to its outcome: the folder surveyed in the background, a grouping by type
// and name as the starting point, the model asked through the hub at most three times
// with the reason of a failed attempt quoted back, and the outcome handed to the window.
// Nothing of a request is written to disk.
namespace quillon::app::ai::organize {

// Attempts an organize request makes at most, the pause after one that got no answer,
// and the answer limit a cut-short answer may grow to.
inline constexpr std::uint32_t kOrganizeAttempts = 3;
inline constexpr uikit::Duration kOrganizeRetryPause = std::chrono::milliseconds(800);
inline constexpr std::uint32_t kOrganizeLimitCeiling = 32'000;

// Starts an organize request of `kind` for `folder` while the assistant is on; nothing
// happens otherwise. `names` are the chosen items of an organize of a selection; none
// for the whole folder (tidy and reorganize always take the whole folder).
void start_organize(AiHost& host, std::filesystem::path folder, OrganizeKind kind,
                    std::optional<std::vector<std::string>> names);

// Asks the open chat's provider for attempt `attempt` (from 0) of the request with
// `token`: the card shows the plan growing on the first attempt and "asking" after, while
// `token` is still the running task's. A refusal (assistant off, no provider, privacy
// mode with a provider off this computer) is a task that ends at once with its text.
uikit::Task<hub::OneShotResult> request_organize_answer(hub::AiHub& hub, hub::HubCx& cx, std::uint32_t attempt,
                                                        const lumenforge::providers::TextRequest& request,
                                                        const hub::TaskToken& token);

// After an answer that could not be used: the request's user message gets the sentence
// quoting `reason`, and a cut-short answer doubles the answer limit, within the ceiling.
void ask_again_after(lumenforge::providers::TextRequest& request, std::string_view reason, bool cut_short);

// A reorganize plan without the items already in a folder of the name they would move to;
// groups left without items go too.
std::vector<::quillon::ai::PlanGroup> drop_items_in_place(std::vector<::quillon::ai::PlanGroup> groups);

}  // namespace quillon::app::ai::organize
