// The strict JSON reader behind stored chats, service replies and structured answers:
// any text is one value or a refusal, never a crash; deep nesting is refused, not
// recursed into.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "lumenforge-core/lf-providers/strict_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = lumenforge::providers::read_strict_json(text);
    if (!value) (void)value.error().message();
    return 0;
}
