// Feeds a 64 MiB synthetic event stream (data lines of about 200 bytes, as streamed chat
// answers send them) through SseReader in 16 KiB chunks, the size libcurl hands over, and
// prints the throughput. Goal: at least 500 MB/s on one core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "lumenforge-core/lf-providers/sse_reader.h"

using lumenforge::providers::SseReader;

namespace {

constexpr std::size_t kStreamBytes = 64u << 20;
constexpr std::size_t kChunkBytes = 16u << 10;
constexpr int kRounds = 5;

std::string make_stream() {
    std::string stream;
    stream.reserve(kStreamBytes + 512);
    for (std::size_t n = 0; stream.size() < kStreamBytes; ++n) {
        stream += "data: {\"id\":\"chatcmpl-";
        stream += std::to_string(n);
        stream += "\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"";
        // Some pieces carry non-ASCII text, as answers in other languages do.
        stream += n % 4 == 0 ? "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 " : "hello ";
        stream += std::string(40 + n % 37, 'w');
        stream += "\"},\"finish_reason\":null}]}\n\n";
        if (n % 50 == 0) stream += ": keep-alive\n";
    }
    return stream;
}

}  // namespace

int main() {
    const std::string stream = make_stream();
    double best_seconds = 1e9;
    std::size_t events = 0;
    std::size_t data_bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        SseReader reader;
        std::size_t round_events = 0, round_data = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t pos = 0; pos < stream.size(); pos += kChunkBytes) {
            auto got = reader.push_bytes(std::string_view(stream).substr(pos, kChunkBytes));
            if (!got) {
                std::fprintf(stderr, "reader failed\n");
                return 1;
            }
            round_events += got->size();
            for (const auto& event : *got) round_data += event.data.size();
        }
        if (reader.finish_body()) ++round_events;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best_seconds = std::min(best_seconds, seconds);
        events = round_events;
        data_bytes = round_data;
    }
    const double mb_per_s = static_cast<double>(stream.size()) / 1e6 / best_seconds;
    std::printf("sse_reader: %.1f MiB in %zu KiB chunks, %zu events (%zu data bytes)\n",
                static_cast<double>(stream.size()) / (1 << 20), kChunkBytes >> 10, events, data_bytes);
    std::printf("best of %d: %.1f MB/s, %.0f events/s (goal: 500 MB/s) %s\n", kRounds, mb_per_s,
                static_cast<double>(events) / best_seconds, mb_per_s >= 500 ? "met" : "MISSED");
    return 0;
}
