#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/ai/hub/answer_task.h"
#include "app/ai/hub/hub.h"
#include "lumenforge-core/lf-providers/text_request.h"

// The streamed answer applied to the open chat's last message, and its end: the text
// through the emoji filter, reasoning, tool steps and their sources, a failure, then the
// tags cut, a setting card, the meta line or closing notice, the save and, after a
// chat's first good answer, one request for its title.
namespace quillon::app::ai::hub {

// Characters of a tool step's target shown whole; a longer one keeps its first 32 and
// last 15 around "…".
inline constexpr std::size_t kToolTargetLimit = 48;
// Characters of the question and of the answer that go into the title request.
inline constexpr std::size_t kTitleQuestionLimit = 500;
inline constexpr std::size_t kTitleAnswerLimit = 400;

// The label of a tool step: the catalogue text for the tool with the target's last name
// (shortened) or the tool's name.
std::string tool_step_label(const AiHub& hub, std::string_view tool, std::string_view target);

// Applies one event of the answer in flight; false when no answer streams (the event is
// dropped) and after a failure, which ends the answer.
bool on_answer_event(AiHub& hub, HubCx& cx, AnswerEvent event);

// Flushes the emoji filter into the last message and filters its whole text once more.
void finish_answer_text(AiHub& hub);

// Ends the answer in flight: with the catalogue key `notice` of section ai as its closing
// text (when it has no failure yet), or, without one, with its setting card and the
// chat's title request; `meta` becomes the line under it.
void finish_answer(AiHub& hub, HubCx& cx, std::optional<std::string_view> notice, std::optional<std::string> meta);

// The title request of the open chat, when its first question and first good answer are
// there.
std::optional<lumenforge::providers::TextRequest> chat_title_request(const AiHub& hub);

}  // namespace quillon::app::ai::hub
