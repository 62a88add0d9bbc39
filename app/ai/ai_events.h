#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/config.h"
#include "ai/tasks/organize.h"
#include "app/ai/cleanup/review.h"
#include "app/ai/hub/connection_check.h"
#include "app/ai/hub/one_shot.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/intent/request.h"
#include "app/ai/organize/apply.h"
#include "app/ai/organize/plan.h"
#include "app/ai/organize/survey.h"
#include "app/ai/rename/request.h"
#include "lumenforge-core/lf-providers/model_list.h"
#include "uikit/entity/entity.h"
#include "uikit/platform/platform.h"

// What the assistant's tasks ask of the window once their work is done: the events of the
// assistant's record, emitted from an update of it (`AiLink::update`, app/ai/ai_host.h)
// and turned by the window into calls of the assistant's own functions with the window's
// host (app/window/hosts/ai_events.h). Each carries the result itself.
namespace quillon::app::ai {

namespace ai_event {
// A clean-up's scan and review ended: its finds open in the sheet, or its line shows.
struct CleanupReviewed {
    cleanup::CleanupOutcome outcome;
    hub::TaskToken token;
};
// A typed request's answer came: it is checked against what was asked and applied.
struct IntentAnswered {
    hub::RequestResult result;
    intent::IntentRequest asked;
};
// An organize request of `folder` ended: its plan opens in the sheet, or its line shows.
struct OrganizeAnswered {
    std::filesystem::path folder;
    organize::OrganizeRequestOutcome outcome;
    bool heuristic = false;
    std::vector<::quillon::ai::OrganizeItem> items;
    organize::OrganizeKind kind{};
    hub::TaskToken token;
};
// An accepted organize plan's moves are done: the result line and the undo step.
struct OrganizeApplied {
    organize::OrganizeOutcome outcome;
};
// The server of the provider form `form` listed its model names for listing `generation`.
struct ModelsListed {
    uikit::EntityId form;
    std::uint64_t generation = 0;
    bool report_errors = false;
    std::optional<lumenforge::providers::ModelListResult> answer;
};
// The pause before listing `generation` of the provider form `form` is over: the listing starts.
struct ListingDue {
    uikit::EntityId form;
    std::uint64_t generation = 0;
    bool report_errors = false;
};
// The typed key of the provider form `form` was stored, or why not: the provider is saved
// and the form closes in the platform window `window`.
struct KeyStored {
    uikit::WindowId window;
    uikit::EntityId form;
    ::quillon::ai::ProviderConfig provider;
    std::expected<void, std::string> stored;
};
// The provider form's connection check `generation` ended with `report`.
struct ConnectionChecked {
    hub::ConnectionCheckReport report;
    std::uint64_t generation = 0;
};
// A rename's answer came: its proposals open for review in the platform window
// `window`, or its failure shows.
struct RenameAnswered {
    rename::RenameOutcome outcome;
    std::vector<std::filesystem::path> paths;
    rename::RenameBatch batch;
    hub::TaskToken token;
    uikit::WindowId window;
};
}  // namespace ai_event

using AiEvent = std::variant<ai_event::CleanupReviewed, ai_event::IntentAnswered, ai_event::OrganizeAnswered,
                             ai_event::OrganizeApplied, ai_event::ModelsListed, ai_event::ListingDue,
                             ai_event::KeyStored, ai_event::ConnectionChecked, ai_event::RenameAnswered>;

}  // namespace quillon::app::ai
