/*
 * Checks how the provider stream parsers turn SSE events into text, reasoning, tool calls, usage
 * and a final stop reason or failure. The run helpers make a new parser for a case, feed it the
 * events in order and call finish, collecting what comes out as one flat list. A failure ends the
 * list at once, so the expected items show both what was delivered before it and that nothing
 * follows. The OpenAI-style, Anthropic and Gemini formats each have their own tests, because they
 * differ in when a call is complete and what ends an answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumenforge-core/lf-providers/stream_parser.h"
#include "stream_printers.h"

namespace {

using namespace lumenforge::providers;
using namespace lumenforge::providers::testing;
using Items = std::vector<StreamItem>;

// What a caller receives from a body made of these events: each event fed in order until
// a failure, then finish.
Items run(ProviderKind kind, const std::vector<SseEvent>& events) {
    auto parser = make_stream_parser(kind);
    Items items;
    // Flattens one parser result into items and tells the caller whether to go on. A failed result
    // carries no events, so whatever the same chunk held before the error is lost with it.
    const auto take = [&](ParsedEvents parsed) {
        if (!parsed) {
            items.push_back(parsed.error());
            return false;
        }
        for (StreamEvent& event : *parsed) items.push_back(std::move(event));
        return true;
    };
    for (const SseEvent& event : events)
        if (!take(parser->feed(event))) return items;
    // Reached only when no feed failed. The parser uses this call to report a pending end or an
    // answer that stopped early.
    take(parser->finish());
    return items;
}

// For formats that carry everything in the data: the event name stays empty.
Items run(ProviderKind kind, const std::vector<std::string>& data) {
    std::vector<SseEvent> events;
    for (const std::string& d : data) events.push_back(SseEvent{"", d});
    return run(kind, events);
}

Items openai(const std::vector<std::string>& data) {
    return run(ProviderKind::OpenAi, data);
}

// The failure expected when the body ends before the format's own sign of completion was seen.
const ProviderError kStoppedEarly = ProviderError::Network{"the answer stopped early"};

// Arguments are parsed and written again without spare white space, keeping the key order: "b"
// stays before "a". Blank text, the wide space U+3000 included, counts as a call without
// arguments. A bare number passes, but a key given twice fails just like cut-off JSON.
TEST(ParseToolArguments, BlankIsAnEmptyObjectAndAnyJsonValuePasses) {
    EXPECT_EQ(parse_tool_arguments(""), JsonText{"{}"});
    EXPECT_EQ(parse_tool_arguments(" \n\t\u3000"), JsonText{"{}"});
    EXPECT_EQ(parse_tool_arguments(R"( {"b": 1, "a": [true]} )"), JsonText{R"({"b":1,"a":[true]})"});
    EXPECT_EQ(parse_tool_arguments("42"), JsonText{"42"});
    for (const char* broken : {R"({"a":)", R"({"a":1,"a":2})"})
        EXPECT_EQ(parse_tool_arguments(broken),
                  std::unexpected(ProviderError(ProviderError::Unexpected{"tool call arguments are not valid JSON"})))
            << broken;
}

TEST(OpenAiStream, ToolCallPiecesBecomeCallsAtTheFinishReason) {
    const std::vector<std::string> pieces = {
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"call_a","function":{"name":"read","arguments":"{\"pa"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"th\":\"/x\"}"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"name":"list"}}]}}]})",
        R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})",
    };
    // The two argument pieces join to {"path":"/x"} before they are parsed. The second call never
    // gets an id or arguments, so it ends with an empty id and "{}".
    const Items calls = {tool_call("call_a", "read", R"({"path":"/x"})"), tool_call("", "list", "{}")};

    // The calls come with the finish reason; Finished waits for "[DONE]" or the body's end.
    auto parser = make_stream_parser(ProviderKind::Mistral);
    // The loop stops before the last piece, since that one carries the finish reason. Until then a
    // feed succeeds with no events, because a call's arguments may still grow.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(parser->feed({"", pieces[i]}), ParsedEvents{});
    ASSERT_TRUE(parser->feed({"", pieces.back()}).has_value());

    auto with_done = pieces;
    // White space around the end marker is ignored. The same list is expected without the marker,
    // as a finish reason followed by the end of the body also completes an answer.
    with_done.push_back(" \n[DONE]\r ");
    Items expected = calls;
    expected.push_back(finished(StopReason::ToolCalls));
    EXPECT_EQ(openai(with_done), expected);
    EXPECT_EQ(openai(pieces), expected);
}

// A missing index and the index -1 both land on call 0. Names and arguments are appended ("re" +
// "ad", "[1," + "2]"), while an id overwrites the earlier one, so the empty id wins over "x". The
// finish reason "stop" is reported as End even though a call was made.
TEST(OpenAiStream, PiecesWithoutIndexShareIndexZeroAndAnEmptyIdReplaces) {
    EXPECT_EQ(
        openai({
            R"({"choices":[{"delta":{"tool_calls":[{"id":"x","function":{"name":"re","arguments":"[1,"}}]}}]})",
            R"({"choices":[{"delta":{"tool_calls":[{"index":-1,"id":"","function":{"name":"ad","arguments":"2]"}}]}}]})",
            R"({"choices":[{"finish_reason":"stop"}]})",
        }),
        (Items{tool_call("", "read", "[1,2]"), finished(StopReason::End)}));
}

// Call 0 has valid arguments and the last chunk carries text, yet only the failure comes out: call
// 1 ends as {"x": and that rejects everything the finishing chunk would have delivered.
TEST(OpenAiStream, UnfinishedArgumentsFailTheWholeChunk) {
    EXPECT_EQ(
        openai({
            R"({"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"name":"a","arguments":"{}"}},{"index":1,"function":{"name":"b","arguments":"{\"x\":"}}]}}]})",
            R"({"choices":[{"delta":{"content":"late"},"finish_reason":"tool_calls"}]})",
        }),
        (Items{failure(ProviderError::Unexpected{"tool call arguments are not valid JSON"})}));
}

TEST(OpenAiStream, TextReasoningUsageAndStopReasons) {
    // Chunks that are an empty object or not an object yield nothing, and neither do empty
    // strings. Within a delta, reasoning_content comes before reasoning, and both before content.
    // Usage arrives after the finish reason, which is why Finished is held back until "[DONE]";
    // the count 12.0 is not written as an integer and reads as 0. Data after "[DONE]" is not
    // parsed at all.
    EXPECT_EQ(
        openai({
            R"({})",
            R"([{"choices":[{"delta":{"content":"not an object"}}]}])",
            R"({"choices":[{"delta":{"reasoning_content":"r1","reasoning":"r2","content":"a"}}]})",
            R"({"choices":[{"delta":{"reasoning_content":"","content":""}}]})",
            R"({"choices":[{"delta":{"content":"b"},"finish_reason":"length"}]})",
            R"({"choices":[],"usage":{"prompt_tokens":12.0,"completion_tokens":7}})",
            "[DONE]",
            "not json after the end",
        }),
        (Items{reasoning("r1"), reasoning("r2"), text("a"), text("b"), usage(0, 7), finished(StopReason::Length)}));

    struct Case {
        const char* reason;
        StopReason expected;
    };
    // A reason outside the known ones ends as End, not as a failure. These streams have no usage
    // chunk, and no Usage item is made up for them.
    for (const Case& c : {Case{"stop", StopReason::End}, Case{"length", StopReason::Length},
                          Case{"function_call", StopReason::ToolCalls}, Case{"content_filter", StopReason::Blocked},
                          Case{"other", StopReason::End}})
        EXPECT_EQ(openai({std::string(R"({"choices":[{"finish_reason":")") + c.reason + R"("}]})"}),
                  (Items{finished(c.expected)}))
            << c.reason;
}

TEST(OpenAiStream, BrokenStreamsAndErrorChunks) {
    EXPECT_EQ(openai({R"({"choices":[{"delta":{"content":"par"}}]})"}), (Items{text("par"), failure(kStoppedEarly)}));
    // The end marker must match the whole trimmed data; with an extra "x" it is read as JSON and
    // fails.
    EXPECT_EQ(openai({"[DONE]x"}), (Items{failure(ProviderError::Unexpected{"a stream chunk is not JSON"})}));
    // A chunk is read by the strict reader: a key given twice is no chunk.
    EXPECT_EQ(openai({R"({"choices":[{"delta":{"content":"a","content":"b"}}]})"}),
              (Items{failure(ProviderError::Unexpected{"a stream chunk is not JSON"})}));
    // Errors inside a stream are sorted by their message: one about the context length becomes
    // TooLong, others become Refused with the message trimmed. Refused carries status 0 here, as
    // no HTTP error status belongs to it.
    EXPECT_EQ(openai({R"({"error":{"message":"This model's maximum context length is 8192 tokens"}})"}),
              (Items{failure(ProviderError::TooLong{})}));
    EXPECT_EQ(openai({R"({"choices":[{"delta":{"content":"a"}}]})", R"({"error":{"message":" no such tool "}})"}),
              (Items{text("a"), failure(ProviderError::Refused{0, "no such tool"})}));
}

// Taken by value so that the strings can be moved out of the pairs.
std::vector<SseEvent> anthropic_events(std::vector<std::pair<std::string, std::string>> named) {
    std::vector<SseEvent> events;
    for (auto& [name, data] : named) events.push_back(SseEvent{std::move(name), std::move(data)});
    return events;
}

// Input tokens come from message_start and output tokens from message_delta, where 7 replaces the
// earlier 1. Usage and Finished wait for message_stop, and the error event after it is ignored.
TEST(AnthropicStream, TextUsageAndTheEndEvent) {
    const auto events = anthropic_events({
        {"message_start", R"({"type":"message_start","message":{"usage":{"input_tokens":25,"output_tokens":1}}})"},
        {"content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text"}})"},
        {"ping", R"({"type":"ping"})"},
        {"content_block_delta",
         R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})"},
        {"content_block_delta",
         R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"lo"}})"},
        {"content_block_stop", R"({"type":"content_block_stop","index":0})"},
        {"message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":7}})"},
        // The event name stands in for a missing "type".
        {"message_stop", R"({})"},
        {"error", R"({"type":"error","error":{"type":"overloaded_error"}})"},
    });
    EXPECT_EQ(run(ProviderKind::Anthropic, events),
              (Items{text("Hel"), text("lo"), usage(25, 7), finished(StopReason::End)}));

    // Without "message_stop" the answer is broken, whatever stop reason came before.
    std::vector<SseEvent> cut(events.begin(), events.begin() + 7);
    // The first seven events end with message_delta, so this changes that event's stop reason.
    // Usage is missing from the result too, because it is delivered only with the end of the
    // answer.
    cut.back().data = R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})";
    EXPECT_EQ(run(ProviderKind::Anthropic, cut), (Items{text("Hel"), text("lo"), failure(kStoppedEarly)}));
}

// A tool call is collected by block index and delivered at its content_block_stop. Block 1 joins
// its pieces around the junk for index 3, which has no open block and is dropped. Block 2 has a
// numeric id and no name, so both read as empty. Block 4 is never stopped and yields no call. An
// empty text delta is passed on here, unlike in the OpenAI format, and usage appears as zeros when
// no event reported it.
TEST(AnthropicStream, ToolUseBlocksThinkingAndStopReasons) {
    EXPECT_EQ(
        run(ProviderKind::Anthropic,
            anthropic_events({
                {"", R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"hm"}})"},
                {"", R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"s"}})"},
                {"", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":""}})"},
                {"",
                 R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"tu_1","name":"read"}})"},
                {"",
                 R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"path\":"}})"},
                {"",
                 R"({"type":"content_block_delta","index":3,"delta":{"type":"input_json_delta","partial_json":"junk"}})"},
                {"",
                 R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"\"/a\"}"}})"},
                {"", R"({"type":"content_block_stop","index":1})"},
                {"", R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":7}})"},
                {"", R"({"type":"content_block_stop","index":2})"},
                {"", R"({"type":"content_block_start","index":4,"content_block":{"type":"tool_use","id":"never"}})"},
                {"", R"({"type":"message_delta","delta":{"stop_reason":"tool_use"}})"},
                {"", R"({"type":"message_stop"})"},
            })),
        (Items{reasoning("hm"), text(""), tool_call("tu_1", "read", R"({"path":"/a"})"), tool_call("", "", "{}"),
               usage(0, 0), finished(StopReason::ToolCalls)}));

    // The stop reason alone decides the result here: these streams have no content, and
    // message_stop is still needed to deliver it.
    for (const auto& [reason, expected] :
         {std::pair{"max_tokens", StopReason::Length}, std::pair{"refusal", StopReason::Blocked},
          std::pair{"stop_sequence", StopReason::End}})
        EXPECT_EQ(run(ProviderKind::Anthropic,
                      anthropic_events(
                          {{"", std::string(R"({"type":"message_delta","delta":{"stop_reason":")") + reason + R"("}})"},
                           {"", R"({"type":"message_stop"})"}})),
                  (Items{usage(0, 0), finished(expected)}))
            << reason;
}

// The inner error type picks the failure. A type without a class of its own gives Refused with
// status 0 and the provider's message, or an empty message when the inner object is missing.
TEST(AnthropicStream, ErrorEventsAreClassifiedByTheirType) {
    struct Case {
        std::string data;
        ProviderError expected;
    };
    const Case cases[] = {
        {R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
         ProviderError::Unavailable{}},
        {R"({"type":"error","error":{"type":"api_error"}})", ProviderError::Unavailable{}},
        {R"({"type":"error","error":{"type":"authentication_error"}})", ProviderError::BadKey{}},
        {R"({"type":"error","error":{"type":"permission_error"}})", ProviderError::BadKey{}},
        {R"({"type":"error","error":{"type":"rate_limit_error"}})", ProviderError::SlowDown{}},
        {R"({"type":"error","error":{"type":"invalid_request_error","message":"prompt is too long: 300000 tokens"}})",
         ProviderError::Refused{0, "prompt is too long: 300000 tokens"}},
        {R"({"type":"error"})", ProviderError::Refused{0, ""}},
        {"{not json", ProviderError::Unexpected{"a stream event is not JSON"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(ProviderKind::Anthropic, anthropic_events({{"", c.data}})), (Items{failure(c.expected)}))
            << c.data;
    // Without an index the start, the delta and the stop still meet in the same block. Its
    // arguments are just "{", so the failure comes at the block's stop.
    EXPECT_EQ(run(ProviderKind::Anthropic,
                  anthropic_events({
                      {"", R"({"type":"content_block_start","content_block":{"type":"tool_use"}})"},
                      {"", R"({"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}})"},
                      {"", R"({"type":"content_block_stop"})"},
                  })),
              (Items{failure(ProviderError::Unexpected{"tool call arguments are not valid JSON"})}));
    EXPECT_EQ(ProviderError(ProviderError::Refused{0, "prompt is too long"}).text(), "refused (0): prompt is too long");
}

Items gemini(const std::vector<std::string>& data) {
    return run(ProviderKind::Gemini, data);
}

// Only a boolean true marks a thought, so the string "true" leaves "b" as text; the empty text and
// the bare 7 are skipped. Calls without an id are numbered across chunks as call_1 and call_2.
// Explicit null arguments stay null, while absent ones become "{}". The later prompt count 10
// replaces 1, output is 20 + 5 = 25 with the thoughts, and STOP turns into ToolCalls because calls
// were made.
TEST(GeminiStream, PartsCallsAndUsage) {
    EXPECT_EQ(
        gemini({
            R"({"candidates":[{"content":{"parts":[{"text":"plan","thought":true},{"text":"a"},{"text":"b","thought":"true"},{"text":""},7]}}]})",
            R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"read","args":{"q":1,"p":2}},"thoughtSignature":"sig"}]}}],"usageMetadata":{"promptTokenCount":1}})",
            R"({"candidates":[{"content":{"parts":[{"functionCall":{"name":"list","args":null}},{"functionCall":{"id":"own","name":"x"}}]}}]})",
            R"({"candidates":[{"content":{"parts":[{"text":"done"}]},"finishReason":"STOP"}],"usageMetadata":{"promptTokenCount":10,"candidatesTokenCount":20,"thoughtsTokenCount":5}})",
        }),
        (Items{reasoning("plan"), text("a"), text("b"), tool_call("call_1", "read", R"({"q":1,"p":2})", "sig"),
               tool_call("call_2", "list", "null"), tool_call("own", "x", "{}"), text("done"), usage(10, 25),
               finished(StopReason::ToolCalls)}));
}

// A blockReason key counts by being there, even with the value null. This format has no end
// marker, so "[DONE]" is just invalid JSON, and a body without a finish or block reason has
// stopped early.
TEST(GeminiStream, FinishAndBlockReasons) {
    struct Case {
        std::vector<std::string> data;
        Items expected;
    };
    const Case cases[] = {
        {{R"({"candidates":[{"content":{"parts":[{"text":"hi"}]},"finishReason":"STOP"}]})"},
         {text("hi"), finished(StopReason::End)}},
        {{R"({"candidates":[{"finishReason":"MAX_TOKENS"}]})"}, {finished(StopReason::Length)}},
        {{R"({"candidates":[{"finishReason":"SAFETY"}]})"}, {finished(StopReason::Blocked)}},
        {{R"({"promptFeedback":{"blockReason":null}})"}, {finished(StopReason::Blocked)}},
        // A finish reason in the same chunk replaces the block reason.
        {{R"({"promptFeedback":{"blockReason":"OTHER"},"candidates":[{"finishReason":"STOP"}]})"},
         {finished(StopReason::End)}},
        {{R"({"candidates":[{"content":{"parts":[{"text":"hi"}]}}]})"}, {text("hi"), failure(kStoppedEarly)}},
        {{"[DONE]"}, {failure(ProviderError::Unexpected{"a stream chunk is not JSON"})}},
        {{R"({"error":{"code":400,"message":"The input token count exceeds the maximum context length"}})"},
         {failure(ProviderError::TooLong{})}},
    };
    for (const Case& c : cases) EXPECT_EQ(gemini(c.data), c.expected) << c.data.front();
}

}  // namespace
