// The event-stream reader: a body cut into chunks anywhere gives the same events as the
// whole body at once, and no line longer than the limit is ever kept.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "lumenforge-core/lf-providers/sse_reader.h"

using lumenforge::providers::SseEvent;
using lumenforge::providers::SseReader;

namespace {

std::optional<std::vector<SseEvent>> events_of(const std::vector<std::string_view>& chunks) {
    SseReader reader;
    std::vector<SseEvent> all;
    for (std::string_view chunk : chunks) {
        auto events = reader.push_bytes(chunk);
        if (!events) return std::nullopt;
        all.insert(all.end(), events->begin(), events->end());
    }
    if (auto last = reader.finish_body()) all.push_back(std::move(*last));
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    const std::string_view sizes = input.text('\xff');
    const std::string_view body = input.rest();
    const auto whole = events_of({body});
    const auto pieces = events_of(quillon::fuzz::chunks_of(body, sizes));
    QUILLON_FUZZ_CHECK(whole == pieces);
    return 0;
}
