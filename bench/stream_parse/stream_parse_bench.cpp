// Feeds a 64 MiB synthetic answer of each provider family (text pieces of a few dozen
// bytes with a tool call now and then, as streamed chat answers send them) through
// SseReader in 16 KiB chunks, the size libcurl hands over, and the family's parser, and
// prints MB/s and events/s per family. Goal: at least 100 MB/s for each on one core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "lumenforge-core/lf-providers/sse_reader.h"
#include "lumenforge-core/lf-providers/stream_parser.h"

using namespace lumenforge::providers;

namespace {

// A lower bound: the builders append whole events until they reach it, then add the closing ones.
constexpr std::size_t kStreamBytes = 64u << 20;
constexpr std::size_t kChunkBytes = 16u << 10;
constexpr int kRounds = 3;

// Gives 26 to 65 bytes: n = 37 yields "hello " plus 20 letters, n = 36 yields 9 bytes of UTF-8
// plus 56 letters. Nothing in it needs JSON escaping, so the builders paste it in as it is.
std::string piece_text(std::size_t n) {
    // Some pieces carry non-ASCII text, as answers in other languages do.
    return (n % 4 == 0 ? "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 " : "hello ") + std::string(20 + n % 37, 'w');
}

std::string openai_stream() {
    std::string s;
    // The spare 4096 bytes hold the event that crosses the limit and the closing ones, so the
    // string doesn't grow by copying.
    s.reserve(kStreamBytes + 4096);
    for (std::size_t n = 0; s.size() < kStreamBytes; ++n) {
        // First true at n = 499, then every 500 events. The call's index is n itself, so no two
        // calls share one, and its arguments are JSON inside a JSON string, hence the double
        // escaping.
        if (n % 500 == 499)
            s += "data: {\"id\":\"chatcmpl-1\",\"choices\":[{\"index\":0,\"delta\":{\"tool_calls\":[{\"index\":" +
                 std::to_string(n) + ",\"id\":\"call_" + std::to_string(n) +
                 "\",\"function\":{\"name\":\"read_file\",\"arguments\":\"{\\\"path\\\":\\\"/tmp/a\\\"}\"}}]}}]}\n\n";
        s += "data: {\"id\":\"chatcmpl-1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":"
             "{\"content\":\"" +
             piece_text(n) + "\"},\"finish_reason\":null}]}\n\n";
    }
    s += "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n";
    s += "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":100,\"completion_tokens\":200}}\n\ndata: [DONE]\n\n";
    return s;
}

std::string anthropic_stream() {
    std::string s;
    s.reserve(kStreamBytes + 4096);
    s += "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":100}}}\n\n";
    for (std::size_t n = 0; s.size() < kStreamBytes; ++n) {
        // A tool call takes three events tied together by one index. The lowest is 499, which
        // keeps them clear of block 0, where the text goes.
        if (n % 500 == 499) {
            const std::string index = std::to_string(n);
            s += "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":" + index +
                 ",\"content_block\":{\"type\":\"tool_use\",\"id\":\"tu_" + index + "\",\"name\":\"read_file\"}}\n\n";
            s += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":" + index +
                 ",\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\\\"path\\\":\\\"/tmp/a\\\"}\"}}\n\n";
            s += "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":" + index + "}\n\n";
        }
        s += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":"
             "\"text_delta\",\"text\":\"" +
             piece_text(n) + "\"}}\n\n";
    }
    s += "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},"
         "\"usage\":{\"output_tokens\":200}}\n\n";
    s += "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
    return s;
}

// Unlike the other two streams, lines end in CRLF, there is no event field, and the tool arguments
// are a plain object, not an escaped string. Usage comes with each text event.
std::string gemini_stream() {
    std::string s;
    s.reserve(kStreamBytes + 4096);
    for (std::size_t n = 0; s.size() < kStreamBytes; ++n) {
        if (n % 500 == 499)
            s += "data: {\"candidates\":[{\"content\":{\"role\":\"model\",\"parts\":[{\"functionCall\":{\"name\":"
                 "\"read_file\",\"args\":{\"path\":\"/tmp/a\"}}}]}}]}\r\n\r\n";
        s += "data: {\"candidates\":[{\"content\":{\"role\":\"model\",\"parts\":[{\"text\":\"" + piece_text(n) +
             "\"}]},\"index\":0}],\"usageMetadata\":{\"promptTokenCount\":100,\"candidatesTokenCount\":" +
             std::to_string(n) + "}}\r\n\r\n";
    }
    s += "data: {\"candidates\":[{\"finishReason\":\"STOP\"}]}\r\n\r\n";
    return s;
}

// The defaults double as the failure value: any real round beats 1e9 seconds, and main takes zero
// events as a failed measurement.
struct Result {
    double seconds = 1e9;
    std::size_t events = 0;
};

// Counts the events the parser gives out, not the server-sent events fed in, which may differ in
// number.
bool deliver(const ParsedEvents& parsed, std::size_t& events) {
    if (!parsed) return false;
    events += parsed->size();
    return true;
}

// Reader and parser are made anew for each round, so nothing carries over from the previous one.
// Any failure discards the rounds already measured.
Result measure(ProviderKind kind, const std::string& stream) {
    Result best;
    for (int round = 0; round < kRounds; ++round) {
        SseReader reader;
        auto parser = make_stream_parser(kind);
        std::size_t events = 0;
        bool ok = true;
        const auto start = std::chrono::steady_clock::now();
        // Chunks are cut without regard to event borders, so the reader must join events split
        // between two pushes. substr shortens the last chunk.
        for (std::size_t pos = 0; ok && pos < stream.size(); pos += kChunkBytes) {
            auto got = reader.push_bytes(std::string_view(stream).substr(pos, kChunkBytes));
            if (!got) return Result{};
            // The break leaves only this loop; the outer one stops because it tests ok as well.
            for (const SseEvent& event : *got)
                if (!(ok = deliver(parser->feed(event), events))) break;
        }
        // An event the reader still holds at the end has to be fed before the parser is finished.
        if (ok)
            if (auto last = reader.finish_body()) ok = deliver(parser->feed(*last), events);
        if (ok) ok = deliver(parser->finish(), events);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "the parser failed\n");
            return Result{};
        }
        // Time and event count are replaced together, so the events per second come from a single
        // round.
        if (seconds < best.seconds) best = Result{seconds, events};
    }
    return best;
}

}  // namespace

int main() {
    struct Family {
        const char* name;
        ProviderKind kind;
        std::string stream;
    };
    // All three streams are built before any timing and stay in memory together, about 200 MB.
    const Family families[] = {
        {"openai-compatible", ProviderKind::OpenAi, openai_stream()},
        {"anthropic", ProviderKind::Anthropic, anthropic_stream()},
        {"gemini", ProviderKind::Gemini, gemini_stream()},
    };
    bool met = true;
    for (const Family& family : families) {
        const Result result = measure(family.kind, family.stream);
        if (result.events == 0) return 1;
        // Counts in millions of bytes: 64 MiB is about 67.1 MB, so half a second gives roughly 134
        // MB/s.
        const double mb_per_s = static_cast<double>(family.stream.size()) / 1e6 / result.seconds;
        std::printf("%-18s %8.1f MB/s  %10.0f events/s  (%zu events in %.1f MB)\n", family.name, mb_per_s,
                    static_cast<double>(result.events) / result.seconds, result.events,
                    static_cast<double>(family.stream.size()) / 1e6);
        // One slow family settles the verdict, yet the remaining ones are still measured and
        // printed.
        met = met && mb_per_s >= 100.0;
    }
    std::printf("goal: at least 100 MB/s per family: %s\n", met ? "met" : "NOT met");
    // Exit code 2 means a missed goal, while 1 means that a measurement failed.
    return met ? 0 : 2;
}
