// A model's answer to a rename request: the names by index, or a refusal.
#include <cstdint>
#include <string_view>

#include "ai/tasks/answer_json.h"
#include "ai/tasks/named_answer.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    if (const auto object = quillon::ai::extract_answer_json(answer)) (void)quillon::ai::parse_named_answer(*object);
    return 0;
}
