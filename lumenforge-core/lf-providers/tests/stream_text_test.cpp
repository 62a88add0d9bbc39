/*
 * Runs the provider runtime against a local fake HTTP server and checks the whole path from a
 * request to the items on the stream's channel. A test queues answers or sets a responder, calls
 * stream_text, and then drains the channel until it closes. The cases cover each format's wire
 * details, failures, key redaction, the limits on calls working at once, stopping, dropped readers
 * and slow readers. Order matters in the concurrency tests: they wait until the server has seen a
 * request before they rely on that call holding a permit.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/request_builders.h"
#include "lumenforge-core/lf-providers/sse_reader.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "stream_printers.h"

namespace {

using namespace lumenforge::providers;
using namespace lumenforge::providers::testing;
using lumenforge::test_support::BodyPiece;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::Framing;
using namespace std::chrono_literals;
using Items = std::vector<StreamItem>;

// Every item of a stream up to the end of its channel.
Items drain(TextStream& stream) {
    // Each wait has its own 20 s limit, so a stuck stream fails the test instead of hanging it.
    // Closed is the normal way out; on a timeout the items received so far are still returned for
    // comparison.
    Items items;
    while (true) {
        auto item = stream.events.receive_for(20s);
        if (!item) {
            EXPECT_EQ(item.error(), quillon::ReceiveError::Closed) << "the stream did not end in time";
            return items;
        }
        items.push_back(std::move(*item));
    }
}

// Takes one item and leaves the stream running. When none comes, it records a failure and returns
// a placeholder, so the caller can go on to its own check.
StreamItem next(TextStream& stream) {
    auto item = stream.events.receive_for(20s);
    if (!item) {
        ADD_FAILURE() << "no item";
        return failure(ProviderError::Unexpected{"no item"});
    }
    return std::move(*item);
}

// Pieces are kept apart so that a test can choose where the body is split and how long the server
// pauses between them.
FakeAnswer event_stream(std::vector<BodyPiece> pieces, Framing framing = Framing::Chunked) {
    FakeAnswer answer;
    answer.headers = {{"Content-Type", "text/event-stream"}};
    answer.body = std::move(pieces);
    answer.framing = framing;
    return answer;
}

std::string sse(std::string_view data) {
    return "data: " + std::string(data) + "\n\n";
}

// The text is put into the JSON as it is, so it must not contain quotes, backslashes or line
// feeds.
std::string text_chunk(std::string_view text) {
    return sse(R"({"choices":[{"delta":{"content":")" + std::string(text) + R"("}}]})");
}

// The base address ends in a slash, yet the expected paths hold just one between "/v1" and the
// rest: the builder must join them without doubling it.
ProviderSpec spec_at(const FakeHttpServer& server, ProviderKind kind, std::optional<std::string> key = "sk-test") {
    return ProviderSpec{server.base_url() + "/v1/", "model-1", std::move(key), kind};
}

// The byte C3 opens a two-byte character but "(" cannot continue it. This makes the text invalid
// UTF-8, which must be repaired before it is sent as JSON.
TextRequest hello() {
    TextRequest request;
    request.messages.push_back(TextMessage{MessageRole::User, {TextPart{"hi \xC3("}}});
    return request;
}

// One provider format with the request it must cause, the answer it is given and the items that
// must result.
struct Family {
    ProviderKind kind;
    std::string path;
    const char* key_header;
    std::string key_value;
    std::vector<BodyPiece> body;
    Items expected;
};

// The bodies differ in framing on purpose: a comment line first, CRLF next to plain line feeds,
// and an end without an empty line. The short pauses make the last piece arrive on its own. Gemini
// reports no output count, so it is expected as 0.
std::vector<Family> families() {
    return {
        {ProviderKind::OpenAi,
         "/v1/chat/completions",
         "authorization",
         "Bearer sk-test",
         {{": keep-alive\n" + text_chunk("Hel")},
          {text_chunk("lo") + sse(R"({"choices":[{"delta":{},"finish_reason":"stop"}]})")},
          {sse(R"({"choices":[],"usage":{"prompt_tokens":3,"completion_tokens":2}})") + "data: [DONE]\n\n", 20ms}},
         {text("Hel"), text("lo"), usage(3, 2), finished(StopReason::End)}},
        {ProviderKind::Anthropic,
         "/v1/messages",
         "x-api-key",
         "sk-test",
         {{"event: message_start\r\ndata: {\"message\":{\"usage\":{\"input_tokens\":25}}}\r\n\r\n"},
          {"event: content_block_delta\ndata: "
           R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hi"}})"
           "\n\nevent: message_delta\ndata: "
           R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":7}})"
           "\n\n"},
          {"event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n", 20ms}},
         {text("Hi"), usage(25, 7), finished(StopReason::End)}},
        {ProviderKind::Gemini,
         "/v1/models/model-1:streamGenerateContent?alt=sse",
         "x-goog-api-key",
         "sk-test",
         {{sse(R"({"candidates":[{"content":{"parts":[{"text":"Hi"}]}}]})")},
          // The last event has no empty line after it: the end of the body completes it.
          {R"(data: {"candidates":[{"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":4}})", 20ms}},
         {text("Hi"), usage(4, 0), finished(StopReason::End)}},
    };
}

TEST(StreamText, EachFamilyStreamsItsEventsAndTheKeyOnlyToThisMachine) {
    FakeHttpServer here("127.0.0.1");
    FakeHttpServer other("127.0.0.2");
    auto runtime = new_provider_runtime();
    for (const Family& family : families()) {
        for (FakeHttpServer* server : {&here, &other}) {
            server->push(event_stream(family.body));
            // The count is compared after the drain, which proves that one call sent exactly one
            // request, without a retry.
            const std::size_t before = server->request_count();
            const ProviderSpec spec = spec_at(*server, family.kind);
            auto stream = runtime->stream_text(spec, hello());
            EXPECT_EQ(drain(stream), family.expected) << provider_kind_name(family.kind);

            ASSERT_EQ(server->request_count(), before + 1);
            const auto request = server->requests().back();
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.target, family.path);
            EXPECT_EQ(request.header("accept"), "text/event-stream");
            EXPECT_EQ(request.header("content-type"), "application/json");
            // The bytes on the wire must equal what the builder returns for the same input, so the
            // transport may not alter the body.
            EXPECT_EQ(request.body, build_provider_request(spec, hello()).body.text);
            EXPECT_NE(request.body.find("hi \xEF\xBF\xBD("), std::string::npos) << request.body;
            // Collects names as they were sent, in order and with their case; the header lookups
            // above find them by lower-case names.
            const auto names_of = [&] {
                std::vector<std::string> names;
                for (const auto& [name, value] : request.headers) names.push_back(name);
                return names;
            };
            // Accept first, then the content type, then the family's own headers.
            const auto names = names_of();
            const auto accept = std::find(names.begin(), names.end(), "Accept");
            ASSERT_NE(accept, names.end());
            // Stops here if Accept is the last header, since the next line reads the one after it.
            ASSERT_LT(accept + 1, names.end());
            EXPECT_EQ(*(accept + 1), "Content-Type");
            if (server == &here)
                EXPECT_EQ(request.header(family.key_header), family.key_value) << provider_kind_name(family.kind);
            else
                EXPECT_EQ(request.header(family.key_header), std::nullopt) << provider_kind_name(family.kind);
        }
    }
}

TEST(StreamText, FailuresAreTheLastItem) {
    FakeHttpServer server;
    auto runtime = new_provider_runtime();
    struct Case {
        const char* what;
        FakeAnswer answer;
        Items expected;
    };
    // Data after the end marker is not parsed, so the broken JSON causes no failure. Closing the
    // connection before the announced length does, which is why a Network failure can still follow
    // Finished.
    FakeAnswer dropped_after_done = event_stream({{text_chunk("a") + "data: [DONE]\n\ndata: {broken\n\n"}});
    dropped_after_done.framing = Framing::ContentLength;
    dropped_after_done.close_mid_body = true;
    // There is no line feed at the end, so the limit must also apply to a line that is still
    // incomplete.
    FakeAnswer too_long_line = event_stream({{"data: " + std::string(kMaxSseLineBytes + 10, 'x')}});
    const Case cases[] = {
        {"401", FakeAnswer::text(401, R"({"error":{"message":"bad key"}})"), {failure(ProviderError::BadKey{})}},
        {"no end",
         event_stream({{text_chunk("par")}}),
         {text("par"), failure(ProviderError::Network{"the answer stopped early"})}},
        // The body ends inside an event: a connection that dropped, not a provider that wrote no JSON.
        {"cut mid-chunk",
         event_stream({{text_chunk("par") + R"(data: {"choices":[{"delta":{"content":"ti)"}}),
         {text("par"), failure(ProviderError::Network{"the answer stopped early"})}},
        {"dropped after done",
         dropped_after_done,
         {text("a"), finished(StopReason::End), failure(ProviderError::Network{"connection dropped"})}},
        {"error chunk",
         event_stream({{sse(R"({"error":{"message":"maximum context length exceeded"}})")}}),
         {failure(ProviderError::TooLong{})}},
        {"line too long", too_long_line, {failure(ProviderError::Unexpected{"a stream line is too long"})}},
    };
    // The cases share one runtime and run one after another, so a failed call must not disturb the
    // next. The 401 shows that a status can decide the failure without the message: "bad key" does
    // not appear in the item.
    for (const Case& c : cases) {
        server.push(c.answer);
        auto stream = runtime->stream_text(spec_at(server, ProviderKind::DeepSeek), hello());
        EXPECT_EQ(drain(stream), c.expected) << c.what;
    }

    // Nothing listens at this address any more.
    const std::string gone = server.base_url();
    // The address is copied first, because the next call needs a port where the server has stopped
    // listening.
    server.stop();
    auto refused = runtime->stream_text(ProviderSpec{gone, "m", std::nullopt, ProviderKind::Ollama}, hello());
    EXPECT_EQ(drain(refused), (Items{failure(ProviderError::Network{"connection refused"})}));
}

// A server may ignore the wish for a stream and send one JSON document. It must give the same
// kinds of items in the same order as a stream would: reasoning, text, calls, usage, then
// Finished. Anthropic's tool input is an object where the OpenAI format has a string, but both end
// as the same argument text.
TEST(StreamText, AWholeJsonAnswerIsReadAsTheAnswerAndAskedOnce) {
    FakeHttpServer server;
    auto runtime = new_provider_runtime();
    struct Case {
        ProviderKind kind;
        std::string body;
        Items expected;
    };
    const Case cases[] = {
        {ProviderKind::DeepSeek,
         R"({"choices":[{"message":{"role":"assistant","reasoning_content":"Hm","content":"Hello",)"
         R"("tool_calls":[{"id":"c1","type":"function","function":{"name":"read_file","arguments":"{\"path\":\"/a\"}"}}]},)"
         R"("finish_reason":"tool_calls"}],"usage":{"prompt_tokens":3,"completion_tokens":2}})",
         {reasoning("Hm"), text("Hello"), tool_call("c1", "read_file", R"({"path":"/a"})"), usage(3, 2),
          finished(StopReason::ToolCalls)}},
        {ProviderKind::Anthropic,
         R"({"type":"message","content":[{"type":"thinking","thinking":"Hm"},{"type":"text","text":"Hello"},)"
         R"({"type":"tool_use","id":"t1","name":"read_file","input":{"path":"/a"}}],)"
         R"("stop_reason":"tool_use","usage":{"input_tokens":5,"output_tokens":4}})",
         {reasoning("Hm"), text("Hello"), tool_call("t1", "read_file", R"({"path":"/a"})"), usage(5, 4),
          finished(StopReason::ToolCalls)}},
        {ProviderKind::Gemini,
         R"({"candidates":[{"content":{"parts":[{"text":"Hello"}]},"finishReason":"STOP"}],)"
         R"("usageMetadata":{"promptTokenCount":4,"candidatesTokenCount":1}})",
         {text("Hello"), usage(4, 1), finished(StopReason::End)}},
        // An error written as a whole body is that error.
        {ProviderKind::DeepSeek,
         R"({"error":{"message":"maximum context length exceeded"}})",
         {failure(ProviderError::TooLong{})}},
    };
    for (const Case& c : cases) {
        // Asking again would be charged twice and could give another answer, so the count may grow
        // by only one.
        const std::size_t before = server.request_count();
        server.push(FakeAnswer::text(200, c.body + "\n", "application/json"));
        auto stream = runtime->stream_text(spec_at(server, c.kind), hello());
        EXPECT_EQ(drain(stream), c.expected) << c.body;
        EXPECT_EQ(server.request_count(), before + 1) << c.body;
    }
}

// Error messages may end up in front of a user or in a log, so the key is replaced in every
// message checked here, whether it comes from an HTTP error or from inside the stream.
TEST(StreamText, AKeyThatTheProviderEchoesIsNeverInItsError) {
    FakeHttpServer server;
    auto runtime = new_provider_runtime();
    const std::string key = "sk-live-4f9c2d7e1b8a6035f2e4c1d9a7b3e8f0";
    // The provider's echo cut short at the message's limit must not show the key's start.
    const std::string padding(290, 'x');
    struct Case {
        const char* what;
        FakeAnswer answer;
        std::string message;
        // Only the case inside the stream overrides this: its HTTP status was a success, and its
        // error carries 0.
        std::uint16_t status = 400;
    };
    for (const ProviderKind kind : {ProviderKind::OpenAi, ProviderKind::Anthropic, ProviderKind::Gemini}) {
        // Anthropic names the event and gives the error a type; the other two formats share the
        // plain error object.
        const std::string in_stream =
            kind == ProviderKind::Anthropic
                ? std::string("event: error\ndata: ") +
                      R"({"type":"error","error":{"type":"invalid_request_error","message":"unknown key )" + key +
                      "\"}}\n\n"
                : sse(R"({"error":{"message":"unknown key )" + key + "\"}}");
        // The whole value of the family's key header, "Bearer …" where it has one.
        const std::string sent = kind == ProviderKind::OpenAi ? "Bearer " + key : key;
        // The header value is replaced as a whole, so "Bearer" does not remain in front of the
        // mark. In the cut case 290 padding characters, a space and the 9 characters of
        // "<redacted" make 300. The mark itself is cut, which shows that redaction runs before
        // shortening; the other way round, the key's first 9 characters would survive and no
        // longer match the full key.
        const Case cases[] = {
            {"whole value", FakeAnswer::text(400, R"({"error":{"message":"unknown key )" + sent + "\"}}"),
             "unknown key <redacted>"},
            {"key alone, twice", FakeAnswer::text(400, R"({"error":{"message":")" + key + " is not " + key + "\"}}"),
             "<redacted> is not <redacted>"},
            {"not JSON", FakeAnswer::text(400, "no key: " + sent, "text/plain"), "no key: <redacted>"},
            {"cut short", FakeAnswer::text(400, R"({"error":{"message":")" + padding + " " + key + "\"}}"),
             padding + " <redacted"},
            {"in the stream", event_stream({{in_stream}}), "unknown key <redacted>", 0},
        };
        for (const Case& c : cases) {
            server.push(c.answer);
            auto stream = runtime->stream_text(spec_at(server, kind, key), hello());
            EXPECT_EQ(drain(stream), (Items{failure(ProviderError::Refused{c.status, c.message})}))
                << provider_kind_name(kind) << ": " << c.what;
        }
    }
}

TEST(StreamText, ARuntimeThatCannotStartAnswersWithTheReason) {
    RuntimeOptions options;
    // Stands in for a runtime that fails to start. The caller still gets a stream, and the reason
    // arrives as its only item before the channel closes.
    options.start_failure = [] { return std::optional<std::string>("no threads left"); };
    auto runtime = new_provider_runtime(options);
    auto stream =
        runtime->stream_text(ProviderSpec{"http://127.0.0.1:1", "m", std::nullopt, ProviderKind::Ollama}, hello());
    EXPECT_EQ(drain(stream), (Items{failure(ProviderError::Network{"no threads left"})}));
}

TEST(StreamText, AtMostTwoStreamsWorkAtOnce) {
    FakeHttpServer server;
    // The pause of 300 ms before the second piece keeps a call open long enough for the others to
    // overlap with it.
    server.set_responder([](const auto&) {
        return event_stream({{text_chunk("a")}, {text_chunk("b") + "data: [DONE]\n\n", 300ms}});
    });
    auto runtime = new_provider_runtime();
    std::vector<TextStream> streams;
    // All three calls start before the first is drained, otherwise they would run one by one and
    // the limit would not be tested.
    for (int i = 0; i < 3; ++i) streams.push_back(runtime->stream_text(spec_at(server, ProviderKind::Ollama), hello()));
    for (TextStream& stream : streams)
        EXPECT_EQ(drain(stream), (Items{text("a"), text("b"), finished(StopReason::End)}));
    EXPECT_EQ(server.request_count(), 3u);
    // Exactly 2 is expected: 3 would mean no limit, and 1 would mean that the calls do not run
    // side by side.
    EXPECT_EQ(server.max_in_flight(), 2u);
}

// Ordinary calls and background calls must not share permits. If they did, the stalled background
// calls could take the places that the questions need, and the drains below would run into their
// timeout.
TEST(StreamText, BackgroundCallsWaitForTheirOwnSlotOnly) {
    FakeHttpServer server;
    // Background calls meet a server that never answers them.
    server.set_responder([](const auto& request) {
        // The prompt text is part of the request body, so it tells the two kinds of call apart.
        if (request.body.find("background") != std::string::npos) {
            FakeAnswer stalled;
            stalled.silent = true;
            return stalled;
        }
        return event_stream({{text_chunk("a") + "data: [DONE]\n\n"}});
    });
    auto runtime = new_provider_runtime();
    const auto asking = [](std::string text) {
        TextRequest request;
        request.messages.push_back(TextMessage{MessageRole::User, {TextPart{std::move(text)}}});
        return request;
    };
    std::vector<TextStream> background;
    for (int i = 0; i < 2; ++i)
        background.push_back(
            runtime->stream_text(spec_at(server, ProviderKind::Ollama), asking("background"), StreamUse::Background));
    // Makes sure that a background call already holds its slot before the questions are asked.
    ASSERT_TRUE(server.wait_for_requests(1));
    for (int i = 0; i < 3; ++i) {
        auto asked = runtime->stream_text(spec_at(server, ProviderKind::Ollama), asking("question"));
        EXPECT_EQ(drain(asked), (Items{text("a"), finished(StopReason::End)})) << i;
    }
    // One background call works; the other waits for it, not for the questions.
    EXPECT_EQ(server.request_count(), 4u);
    // The server never answers these calls, so only the stop signal can end them. It must reach
    // both the one in flight and the one still waiting for the slot.
    for (TextStream& stream : background) stream.stop();
    EXPECT_EQ(drain(background[0]), (Items{failure(ProviderError::Stopped{})}));
    EXPECT_EQ(drain(background[1]), (Items{failure(ProviderError::Stopped{})}));
}

// Four calls are stopped at three different points: waiting for a permit, waiting for the answer's
// start, and between two pieces of text. In each case Stopped is the last item and the channel
// closes.
TEST(StreamText, StoppingEndsTheCallWhereverItWaits) {
    FakeHttpServer server;
    auto runtime = new_provider_runtime();
    FakeAnswer silent;
    silent.silent = true;
    server.push(silent);
    server.push(silent);

    // Two calls in flight hold both permits; the third waits for one.
    auto first = runtime->stream_text(spec_at(server, ProviderKind::Ollama), hello());
    auto second = runtime->stream_text(spec_at(server, ProviderKind::Ollama), hello());
    // Until both requests have arrived, the permits may still be free and the third call could
    // take one.
    ASSERT_TRUE(server.wait_for_requests(2));
    // The second piece is 10 s away, so the stop below falls into the pause and "late" is never
    // delivered.
    server.push(event_stream({{text_chunk("a")}, {text_chunk("late"), 10'000ms}}));
    auto third = runtime->stream_text(spec_at(server, ProviderKind::Ollama), hello());
    auto waiting = runtime->stream_text(spec_at(server, ProviderKind::Ollama), hello());
    // Gives the third and fourth calls time to send if the permits did not hold them back. The
    // count of 2 would mean little without this wait.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.request_count(), 2u);

    // Stopped while waiting for a permit: it never sends.
    waiting.stop();
    EXPECT_EQ(drain(waiting), (Items{failure(ProviderError::Stopped{})}));
    EXPECT_EQ(server.request_count(), 2u);

    // Stopped in flight: its permit goes to the call waiting next.
    first.stop();
    EXPECT_EQ(drain(first), (Items{failure(ProviderError::Stopped{})}));
    // The third request can arrive only once the first call has given its permit back; the second
    // call still holds the other one.
    ASSERT_TRUE(server.wait_for_requests(3));

    // Stopped while text arrives: what was delivered stays, then Stopped.
    EXPECT_EQ(next(third), text("a"));
    third.stop();
    EXPECT_EQ(drain(third), (Items{failure(ProviderError::Stopped{})}));

    // This call received nothing before it was stopped, so Stopped is its only item.
    second.stop();
    EXPECT_EQ(drain(second), (Items{failure(ProviderError::Stopped{})}));

    // A signal raised after the end changes nothing.
    third.stop();
}

// Three callers leave without calling stop, while only two permits exist. If leaving did not free
// a permit, the third round could not send its request, or the final call would wait until its
// drain times out.
TEST(StreamText, ADroppedReceiverEndsTheTaskAndFreesItsPermit) {
    FakeHttpServer server;
    auto runtime = new_provider_runtime();
    // One caller leaves while text arrives: its task ends at the next delivery.
    server.push(event_stream({{text_chunk("a")}, {text_chunk("b"), 100ms}, {text_chunk("never"), 60'000ms}}));
    {
        // The stream is destroyed at the end of this block. The piece "b" then gives the task a
        // delivery that fails, long before "never" is due after 60 s.
        auto dropped = runtime->stream_text(spec_at(server, ProviderKind::Ollama), hello());
        EXPECT_EQ(next(dropped), text("a"));
    }
    // Others leave while a full channel holds their task back: nothing more will be
    // delivered, so leaving must wake the task.
    std::string many;
    // 50 events more than the channel can hold, so the task blocks on delivery while nobody reads.
    for (std::size_t i = 0; i < kStreamChannelCapacity + 50; ++i) many += text_chunk("x");
    // Request 1 belongs to the caller above, so the rounds count from 2 to match the server's
    // running total.
    for (std::size_t round = 2; round <= 3; ++round) {
        server.push(event_stream({{many}, {text_chunk("never"), 60'000ms}}));
        auto dropped = runtime->stream_text(spec_at(server, ProviderKind::Ollama), hello());
        ASSERT_TRUE(server.wait_for_requests(round));
        // The task needs this time to fill the channel and block. Leaving earlier would test a
        // failed delivery again, not the waking of a blocked one.
        std::this_thread::sleep_for(300ms);
    }
    // Every task has ended and given its permit back.
    server.push(event_stream({{text_chunk("c") + "data: [DONE]\n\n"}}));
    // The unfinished answers above last for 60 s and a drain waits 20 s for an item, so this call
    // can succeed only if permits came back early.
    auto after = runtime->stream_text(spec_at(server, ProviderKind::Ollama), hello());
    EXPECT_EQ(drain(after), (Items{text("c"), finished(StopReason::End)}));
}

TEST(StreamText, ASlowReaderHoldsTheNetworkBackAndLosesNothing) {
    // Far more than the socket buffers between the fake and the client can hold.
    constexpr std::size_t kEvents = 16'384;
    // With 1000 filler bytes for each of the 16,384 events the body exceeds 16 MB.
    const std::string filler(1000, 'x');
    std::string body;
    // The number at the front makes each text unique, so a lost, repeated or swapped event shows
    // up in the comparison.
    for (std::size_t i = 0; i < kEvents; ++i) body += text_chunk(std::to_string(i) + filler);
    body += "data: [DONE]\n\n";
    std::vector<BodyPiece> pieces;
    // Pieces of 65,536 bytes cut through events at arbitrary places; the last piece is simply
    // shorter, as substr stops at the end.
    for (std::size_t at = 0; at < body.size(); at += 65'536) pieces.push_back({body.substr(at, 65'536)});

    FakeHttpServer server;
    server.push(event_stream(std::move(pieces)));
    auto runtime = new_provider_runtime();
    auto stream = runtime->stream_text(spec_at(server, ProviderKind::LmStudio), hello());
    ASSERT_TRUE(server.wait_for_requests(1));
    // Nothing is read from the stream during this time, so the channel fills and then the socket
    // buffers do.
    std::this_thread::sleep_for(500ms);
    // The full channel has stopped the task from reading: the fake cannot finish its answer.
    EXPECT_EQ(server.in_flight(), 1u);

    Items items = drain(stream);
    // Must stop the test on a mismatch, because the loop below indexes the items. The extra one is
    // Finished.
    ASSERT_EQ(items.size(), kEvents + 1);
    for (std::size_t i = 0; i < kEvents; ++i) ASSERT_EQ(items[i], text(std::to_string(i) + filler)) << i;
    EXPECT_EQ(items.back(), finished(StopReason::End));
}

}  // namespace
