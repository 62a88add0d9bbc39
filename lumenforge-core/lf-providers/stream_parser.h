#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lumenforge-core/lf-providers/provider_error.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/sse_reader.h"
#include "lumenforge-core/lf-providers/stream_item.h"

// How each provider family's server-sent events become stream events. A parser is fed
// every event of one answer body in order, then finished once when the body has ended;
// after a failure it is not used again.
namespace lumenforge::providers {

// The events one feed or finish produced, in order, or the failure that ends the call.
using ParsedEvents = std::expected<std::vector<StreamEvent>, ProviderError>;

// A tool call while its pieces arrive.
struct PendingToolCall {
    std::string id;
    std::string name;
    std::string arguments_text;

    bool operator==(const PendingToolCall&) const = default;
};

// The parsers' mark for "no stop reason yet"; it never leaves a parser.
inline constexpr std::uint8_t kNoStopReason = 255;

// The arguments of a finished call: blank text is an empty object, anything else must be
// one JSON value ("tool call arguments are not valid JSON").
std::expected<JsonText, ProviderError> parse_tool_arguments(std::string_view arguments_text);

// One family's reading of an answer stream.
class StreamParser {
public:
    // `keys`: the call's key texts (key_texts), which no error it makes may show.
    explicit StreamParser(std::vector<std::string> keys = {}) : keys_(std::move(keys)) {}
    virtual ~StreamParser() = default;
    virtual ParsedEvents feed(const SseEvent& event) = 0;
    // The body has ended.
    virtual ParsedEvents finish() = 0;
    // A body that held no event but one whole JSON answer, as a provider that does not
    // stream writes it: the events its stream would have carried, Finished last. Used
    // instead of feed and finish, never with them.
    virtual ParsedEvents whole_answer(const std::string& body) = 0;

protected:
    // The events of feeding each of `events` in order; the first failure ends it.
    ParsedEvents feed_all(std::span<const SseEvent> events);

    std::vector<std::string> keys_;
};

// Every kind other than Anthropic and Gemini: text, reasoning and tool-call pieces in
// "choices", the stop reason in "finish_reason", the end at "[DONE]".
class OpenAiStreamParser final : public StreamParser {
public:
    using StreamParser::StreamParser;
    ParsedEvents feed(const SseEvent& event) override;
    ParsedEvents finish() override;
    ParsedEvents whole_answer(const std::string& body) override;

private:
    ParsedEvents complete_stream();
    // The pending calls as ToolCall events, ascending by index; empties the map.
    ParsedEvents drain_tool_calls();

    std::map<std::uint64_t, PendingToolCall> pending_calls_;
    std::uint8_t stop_reason_ = kNoStopReason;
    bool done_ = false;
};

// Kind Anthropic: typed events, tool arguments collected per content block, the end at
// "message_stop".
class AnthropicStreamParser final : public StreamParser {
public:
    using StreamParser::StreamParser;
    ParsedEvents feed(const SseEvent& event) override;
    ParsedEvents finish() override;
    ParsedEvents whole_answer(const std::string& body) override;

private:
    std::uint64_t input_tokens_ = 0;
    std::uint64_t output_tokens_ = 0;
    std::map<std::uint64_t, PendingToolCall> pending_calls_;
    std::uint8_t stop_reason_ = kNoStopReason;
    bool done_ = false;
};

// Kind Gemini: whole candidates per chunk, function calls arriving whole; the stream has
// no end event, so Usage and Finished come at the end of the body.
class GeminiStreamParser final : public StreamParser {
public:
    using StreamParser::StreamParser;
    ParsedEvents feed(const SseEvent& event) override;
    ParsedEvents finish() override;
    ParsedEvents whole_answer(const std::string& body) override;

private:
    struct TokenCounts {
        std::uint64_t input_tokens = 0;
        std::uint64_t output_tokens = 0;
    };
    std::optional<TokenCounts> usage_;
    std::uint64_t calls_seen_ = 0;
    bool done_ = false;
    std::uint8_t stop_reason_ = kNoStopReason;
};

// The parser of the kind's family, for a call whose key texts are `keys`.
std::unique_ptr<StreamParser> make_stream_parser(ProviderKind kind, std::vector<std::string> keys = {});

}  // namespace lumenforge::providers
