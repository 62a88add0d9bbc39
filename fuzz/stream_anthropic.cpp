// The answer stream of the Anthropic family, as the provider runtime reads it.
#include "fuzz/stream_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return quillon::fuzz::parse_answer_stream(lumenforge::providers::ProviderKind::Anthropic, data, size);
}
