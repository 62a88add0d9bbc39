/*
 * Checks how SSE bytes become events: which fields count, how values join, where the line limit
 * lies, and that chunk borders leave no trace. Bodies go through push_bytes chunk by chunk and
 * then finish_body, which hands over an event that no empty line closed. The format and splitting
 * tests share read_all for this path, while the limit test drives the reader directly because it
 * expects failures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumenforge-core/lf-providers/sse_reader.h"

namespace {

using namespace lumenforge::providers;

// Every event of `body` fed as the given chunks, the end of the body included.
std::vector<SseEvent> read_all(const std::vector<std::string_view>& chunks) {
    SseReader reader;
    std::vector<SseEvent> events;
    for (std::string_view chunk : chunks) {
        auto got = reader.push_bytes(chunk);
        EXPECT_TRUE(got.has_value());
        if (got) events.insert(events.end(), got->begin(), got->end());
    }
    // Without this call a body such as "data: one\n\ndata: two" would yield only "one".
    if (auto last = reader.finish_body()) events.push_back(std::move(*last));
    return events;
}

std::vector<SseEvent> read_body(std::string_view body) {
    return read_all({body});
}

TEST(SseReader, ReadsFieldsAsTheFormatDefines) {
    struct Case {
        const char* name;
        std::string_view body;
        std::vector<SseEvent> events;
    };
    const Case cases[] = {
        {"two data lines join with a line feed", "data: a\ndata: b\n\n", {{"", "a\nb"}}},
        {"one space after the colon is removed, only one",
         "data:x\n\ndata: x\n\ndata:  x\n\n",
         {{"", "x"}, {"", "x"}, {"", " x"}}},
        {"a data field without colon is an empty line", "data\n\n", {{"", ""}}},
        {"an empty data value still counts", "data:\ndata:\n\n", {{"", "\n"}}},
        {"comments and unknown fields change nothing", ": hi\nid: 7\nretry: 10\nData: no\ndata: y\n\n", {{"", "y"}}},
        {"the last event line names the event", "event: a\nevent: b\ndata: 1\n\n", {{"b", "1"}}},
        {"an event without data is dropped and its name not carried over", "event: ping\n\ndata: z\n\n", {{"", "z"}}},
        {"CRLF line ends leave no carriage return", "data: v\r\n\r\n", {{"", "v"}}},
        {"a lone CR stays in the value", "data: a\rb\n\n", {{"", "a\rb"}}},
        {"an unterminated last event is delivered at the end", "data: one\n\ndata: two", {{"", "one"}, {"", "two"}}},
        {"a final CR is kept at the end of the body", "data: t\r", {{"", "t\r"}}},
        {"invalid UTF-8 becomes U+FFFD", "data: \xFF\xC3\n\n", {{"", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        {"an empty body yields nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_body(c.body), c.events) << c.name;
}

TEST(SseReader, SplittingAnywhereGivesTheSameEvents) {
    // The body puts CRLF pairs, two- to four-byte characters, a lone CR, a dropped event and an
    // unterminated end where a cut can fall inside them.
    const std::string body =
        "event: delta\r\ndata: {\"t\":\"h\xC3\xA9llo \xF0\x9F\x98\x80\"}\r\n\r\n: keep-alive\n"
        "data: a\rb\ndata:\n\nevent: x\n\ndata: \xE2\x80\x8C last";
    const std::vector<SseEvent> whole = read_body(body);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0], (SseEvent{"delta", "{\"t\":\"h\xC3\xA9llo \xF0\x9F\x98\x80\"}"}));
    // The cuts at 0 and at body.size() make one chunk empty, so an empty push must change nothing.
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        const std::string_view view = body;
        EXPECT_EQ(read_all({view.substr(0, cut), view.substr(cut)}), whole) << "cut at " << cut;
    }
    // Single bytes force the reader to keep its state over many pushes, not just over one border.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < body.size(); ++i) bytes.push_back(std::string_view(body).substr(i, 1));
    EXPECT_EQ(read_all(bytes), whole);
}

TEST(SseReader, LinesUpToTheLimitPassAndOneMoreByteFails) {
    // "data:" takes 5 bytes, so the line is exactly kMaxSseLineBytes long; its line feed is not
    // counted.
    const std::string longest = "data:" + std::string(kMaxSseLineBytes - 5, 'x');
    {
        SseReader reader;
        auto events = reader.push_bytes(longest + "\n\n");
        ASSERT_TRUE(events.has_value());
        ASSERT_EQ(events->size(), 1u);
        EXPECT_EQ(events->front().data.size(), kMaxSseLineBytes - 5);
    }
    {
        // Delivered in pieces, so the limit is counted across chunks.
        SseReader reader;
        ASSERT_TRUE(reader.push_bytes("data: ok\n\n").has_value());
        ASSERT_TRUE(reader.push_bytes(std::string_view(longest).substr(0, 1000)).has_value());
        // The first 1000 bytes plus the rest plus "y" make the limit plus one. The short line
        // pushed before must not add to that count.
        auto failed = reader.push_bytes(longest.substr(1000) + "y\n");
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(sse_error_text(failed.error()), "a stream line is too long");
    }
    {
        // The carriage return of a CRLF counts too.
        SseReader reader;
        EXPECT_FALSE(reader.push_bytes(longest + "\r\n").has_value());
    }
}

}  // namespace
