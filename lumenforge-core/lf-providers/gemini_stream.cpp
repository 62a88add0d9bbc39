/*
 * Turns Gemini answer chunks into stream events. `feed` emits text, reasoning and tool calls as
 * they arrive but only remembers the stop reason and token counts, which `finish` sends once at
 * the end. A body received in one piece takes the same route, through `feed` and then `finish`.
 */
#include <string>

#include "lumenforge-core/lf-providers/stream_json.h"
#include "lumenforge-core/lf-providers/stream_parser.h"

namespace lumenforge::providers {

using detail::json;

ParsedEvents GeminiStreamParser::feed(const SseEvent& event) {
    if (done_) return {};
    const auto value = detail::parse_chunk(event.data);
    if (!value) return std::unexpected(ProviderError::Unexpected{"a stream chunk is not JSON"});
    // Tested before the content, so a chunk that carries an error yields none of its events.
    if (detail::member(*value, "error")) return detail::error_chunk(event.data, keys_);

    std::vector<StreamEvent> events;
    // A blocked prompt may bring no candidate, so the reason is recorded here; otherwise `finish`
    // would report an early stop. A "finishReason" in the same chunk is read later and replaces
    // it.
    if (detail::pointer(*value, "/promptFeedback/blockReason"))
        stop_reason_ = static_cast<std::uint8_t>(StopReason::Blocked);
    if (const json* candidate = detail::pointer(*value, "/candidates/0")) {
        if (const json* parts = detail::pointer(*candidate, "/content/parts"); parts && parts->is_array()) {
            for (const json& part : *parts) {
                if (!part.is_object()) continue;
                if (const json* call = detail::member(part, "functionCall")) {
                    // Counts across chunks and includes calls that bring their own id, so an
                    // unnamed third call becomes "call_3". The count also decides what "STOP"
                    // means below.
                    ++calls_seen_;
                    const std::string* id = detail::string_member(call, "id");
                    const std::string* name = detail::string_member(call, "name");
                    const json* args = detail::member(call, "args");
                    const std::string* signature = detail::string_member(&part, "thoughtSignature");
                    events.push_back(detail::event(ToolCall{
                        id ? *id : "call_" + std::to_string(calls_seen_),
                        name ? *name : std::string(),
                        signature ? std::optional<std::string>(*signature) : std::nullopt,
                        JsonText{args ? detail::dump_compact(*args) : "{}"},
                    }));
                    // A part with a function call is not searched for text as well.
                    continue;
                }
                const std::string* text = detail::string_member(&part, "text");
                if (!text || text->empty()) continue;
                const json* thought = detail::member(part, "thought");
                if (thought && thought->is_boolean() && thought->get<bool>())
                    events.push_back(detail::event(StreamEvent::ReasoningDelta{*text}));
                else
                    events.push_back(detail::event(StreamEvent::TextDelta{*text}));
            }
        }
        if (const std::string* reason = detail::string_member(candidate, "finishReason")) {
            // Any reason other than "STOP" and "MAX_TOKENS" counts as blocked.
            StopReason stop = StopReason::Blocked;
            // Gemini also reports "STOP" after tool calls, so the count tells the two endings
            // apart, even when the call came in an earlier chunk.
            if (*reason == "STOP")
                stop = calls_seen_ > 0 ? StopReason::ToolCalls : StopReason::End;
            else if (*reason == "MAX_TOKENS")
                stop = StopReason::Length;
            stop_reason_ = static_cast<std::uint8_t>(stop);
        }
    }
    if (const json* usage = detail::member(*value, "usageMetadata")) {
        const auto count = [&](const char* key) { return detail::as_count(detail::member(usage, key)).value_or(0); };
        // Later counts replace earlier ones and are not added up. Thinking counts as output: 10
        // prompt, 5 candidate and 7 thought tokens give 10 in and 12 out.
        usage_ = TokenCounts{count("promptTokenCount"), count("candidatesTokenCount") + count("thoughtsTokenCount")};
    }
    return events;
}

ParsedEvents GeminiStreamParser::whole_answer(const std::string& body) {
    // A whole answer has the form of one streamed chunk.
    auto events = feed(SseEvent{{}, body});
    if (!events) return events;
    auto last = finish();
    if (!last) return last;
    for (StreamEvent& item : *last) events->push_back(std::move(item));
    return events;
}

ParsedEvents GeminiStreamParser::finish() {
    if (done_) return {};
    // Without a stop reason the answer was cut off. `done_` stays false on this path.
    if (stop_reason_ == kNoStopReason) return std::unexpected(ProviderError::Network{"the answer stopped early"});
    done_ = true;
    std::vector<StreamEvent> events;
    // Usage goes out before Finished, which is the last event of an answer.
    if (usage_) events.push_back(detail::event(StreamEvent::Usage{usage_->input_tokens, usage_->output_tokens}));
    events.push_back(detail::event(StreamEvent::Finished{static_cast<StopReason>(stop_reason_)}));
    return events;
}

}  // namespace lumenforge::providers
