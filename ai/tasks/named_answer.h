#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ai/tasks/answer_json.h"

// The rename task's answer: one proposed name per file of the batch, by the file's index.
// The prompt's rules (word counts, distinct names) are requests to the model; decoding
// checks only the shape, and the caller normalises each name and ignores indexes outside
// its batch.
namespace quillon::ai {

// One proposed name. In JSON an object {"index":0,"name":"..."} or an array [0,"..."].
struct Named {
    std::uint64_t index = 0;  // the file's 0-based position in the batch sent
    std::string name;         // as the model wrote it, without extension; may be empty
    bool operator==(const Named&) const = default;
};

// The system text sent with every rename request, which asks for {"names":[...]}.
std::string_view rename_system_prompt();

// Decodes the object cut out by `extract_answer_json` into the entries of its "names",
// in order; repeated and out-of-batch indexes stay. One bad entry fails the whole answer.
std::expected<std::vector<Named>, AnswerDecodeError> parse_named_answer(std::string_view text);

}  // namespace quillon::ai
