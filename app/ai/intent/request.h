#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/ai/fwd.h"
#include "app/ai/hub/one_shot.h"
#include "app/ai/organize/plan.h"
#include "app/ai/sheet_slot.h"
#include "app/settings/menus/palette_commands.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "uikit/app.h"
#include "uikit/fwd.h"

// Typed requests: a sentence from the command palette goes to the open chat's model with
// the folder in view, its names and the commands the assistant may run; the answer is read
// as one action, checked against what was offered and applied to the window. Everything
// the check needs travels with the request's task; nothing is kept in the hub or window.
namespace quillon::app::ai::intent {

// The most names written into the request's listing; the answer checks use all of them.
inline constexpr std::size_t kIntentListedNames = 300;

// What a typed request keeps until its answer comes.
struct IntentRequest {
    std::vector<std::string> names;     // every gathered name, as text
    std::vector<std::string> commands;  // the offered command names, in table order
    std::filesystem::path folder;       // the folder in view when it was asked
};

// The user text of a typed request: the request, the folder, the commands and the listing.
std::string intent_user_text(std::string_view typed, const std::string& folder,
                             const std::vector<settings::menus::NamedCommand>& commands,
                             const std::vector<std::string>& names);

// The names of the rows of the folder in view that its model still holds, in row order,
// as text (bytes that are not UTF-8 become U+FFFD); a row `policy` gives to no provider
// is left out.
std::vector<std::string> gathered_row_names(AiHost& host, const lumenforge::providers::PrivacyPolicy& policy);

// Sends `typed` as a typed request when the assistant is on; the answer is applied later
// by `parse_intent_answer`. With the assistant off nothing happens.
void build_intent_request(AiHost& host, std::string typed);

// Checks the answer of a typed request against `asked` and applies its one action; every
// failure ends as one status line.
void parse_intent_answer(AiHost& host, const hub::RequestResult& result, const IntentRequest& asked);

// The names of the rows shown now whose lower-cased text holds the lower-cased `pattern`.
std::vector<std::string> matching_row_names(AiHost& host, std::string_view pattern);

// The organize plan's entries of the rows shown now.
std::vector<organize::PlanEntry> plan_entries_of_rows(AiHost& host);

// The paths of the trash sheet of a typed request the dialog slot holds, if it holds one.
template <typename Slot>
std::vector<std::filesystem::path>* intent_trash_in(Slot& slot) {
    IntentTrash* sheet = open_ai_sheet<IntentTrash>(slot);
    return sheet ? &sheet->paths : nullptr;
}

// The confirmed trash sheet of a typed request: moves the paths, which lie directly in the
// folder in view, to the Trash as one job. When any of them is not there (another folder
// is shown now) nothing moves, and the result line says why.
void apply_intent_trash(AiHost& host, const std::vector<std::filesystem::path>& paths, uikit::Window& window);

}  // namespace quillon::app::ai::intent
