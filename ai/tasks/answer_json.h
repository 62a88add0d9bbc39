#pragma once

#include <optional>
#include <string_view>
#include <vector>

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

// The answer reader of the folder tasks, lenient where the model's output is: reasoning
// blocks ("<think>" to the first "</think>" after it; an unclosed one swallows the rest)
// are removed, then every JSON object found in what remains is read, in order of
// appearance. An object the output limit cut off is mended at the newest point where a
// nested array or object had just closed. Members keep the order of the text; a key
// given twice keeps its first place and its last value.
std::vector<lumenforge::providers::JsonValue> answer_json_objects(std::string_view answer);

}  // namespace quillon::ai
