#pragma once

#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/sse_reader.h"
#include "lumenforge-core/lf-providers/stream_parser.h"

namespace quillon::fuzz {

// One answer body of a provider family, cut into chunks as it arrives, through the event
// reader and the family's parser, as the provider runtime reads it: every event until the
// first failure, then the end of the body.
inline int parse_answer_stream(lumenforge::providers::ProviderKind kind, const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const std::string_view sizes = input.text('\xff');
    const std::string_view body = input.rest();
    lumenforge::providers::SseReader reader;
    const auto parser = lumenforge::providers::make_stream_parser(kind);
    for (std::string_view chunk : chunks_of(body, sizes)) {
        const auto events = reader.push_bytes(chunk);
        if (!events) return 0;
        for (const auto& event : *events)
            if (!parser->feed(event)) return 0;
    }
    if (const auto last = reader.finish_body())
        if (!parser->feed(*last)) return 0;
    (void)parser->finish();
    return 0;
}

}  // namespace quillon::fuzz
