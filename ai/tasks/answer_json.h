#pragma once

#include <optional>
#include <string_view>

#include "lumenforge-core/lf-providers/strict_json.h"

// Structured answers asked of a model come back as text that may wrap the JSON object in
// prose or a code fence; this cuts the object out for the strict decoders of the task
// that asked.
namespace quillon::ai {

// Why a model's answer did not decode. Callers only tell success from failure and show
// a fixed phrase of their own; the detail is for logs at most.
using AnswerDecodeError = lumenforge::providers::JsonError;

// The stretch of `answer` from its first "{" through its last "}", as a view into it;
// none when either brace is missing or the last "}" comes before the first "{". Braces
// are not matched: two objects give one stretch spanning both, which then fails to
// decode, so an answer holding more than one object is never half used.
std::optional<std::string_view> extract_answer_json(std::string_view answer);

}  // namespace quillon::ai
