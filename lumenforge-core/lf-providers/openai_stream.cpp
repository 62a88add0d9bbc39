/*
 * Turns the JSON chunks of a chat completions stream into StreamEvents. `feed` passes text on at
 * once but collects tool call fragments in `pending_calls_` until a finish reason or the end of
 * the stream lets `drain_tool_calls` emit them whole. The Finished event comes from
 * `complete_stream`, reached through the "[DONE]" marker or through `finish`, and `done_` then
 * silences the parser. `whole_answer` rewrites an unstreamed answer as such a stream, so both
 * forms share one reading path.
 */
#include <array>

#include "core/unicode.h"
#include "lumenforge-core/lf-providers/stream_json.h"
#include "lumenforge-core/lf-providers/stream_parser.h"

namespace lumenforge::providers {

using detail::json;

namespace {

// "stop" and any unknown reason count as End. The result is the enum's number, the form in which
// `stop_reason_` can also hold `kNoStopReason` while no reason has arrived.
std::uint8_t stop_reason_of(const std::string& finish_reason) {
    StopReason reason = StopReason::End;
    if (finish_reason == "length")
        reason = StopReason::Length;
    else if (finish_reason == "tool_calls" || finish_reason == "function_call")
        reason = StopReason::ToolCalls;
    else if (finish_reason == "content_filter")
        reason = StopReason::Blocked;
    return static_cast<std::uint8_t>(reason);
}

void append_delta_text(const json* delta, const char* key, bool reasoning, std::vector<StreamEvent>& events) {
    const std::string* text = detail::string_member(delta, key);
    if (!text || text->empty()) return;
    if (reasoning)
        events.push_back(detail::event(StreamEvent::ReasoningDelta{*text}));
    else
        events.push_back(detail::event(StreamEvent::TextDelta{*text}));
}

}  // namespace

ParsedEvents OpenAiStreamParser::feed(const SseEvent& event) {
    if (done_) return {};
    // The marker is not JSON, so it has to be recognised before the chunk is parsed.
    if (quillon::unicode::trim_white_space(event.data) == "[DONE]") return complete_stream();
    const auto value = detail::parse_chunk(event.data);
    if (!value) return std::unexpected(ProviderError::Unexpected{"a stream chunk is not JSON"});
    if (detail::member(*value, "error")) return detail::error_chunk(event.data, keys_);

    std::vector<StreamEvent> events;
    // A chunk may have no first choice, as with the closing usage chunk whose `choices` is an
    // empty array; its usage is still read below.
    if (const json* choice = detail::pointer(*value, "/choices/0")) {
        const json* delta = detail::member(*choice, "delta");
        // Servers name the reasoning text in one of two ways, so both keys are tried. Reasoning
        // goes before content when one chunk carries both.
        append_delta_text(delta, "reasoning_content", true, events);
        append_delta_text(delta, "reasoning", true, events);
        append_delta_text(delta, "content", false, events);
        if (const json* pieces = detail::member(delta, "tool_calls"); pieces && pieces->is_array()) {
            for (const json& piece : *pieces) {
                // The index tells which call a fragment belongs to when several are streamed
                // together. Without one, fragments gather under 0, which suits a single call.
                const std::uint64_t index = detail::as_count(detail::member(piece, "index")).value_or(0);
                PendingToolCall& call = pending_calls_[index];
                // The id arrives whole and is replaced, while name and arguments arrive in pieces
                // and are appended: {"a" followed by :1} becomes {"a":1}. The arguments are
                // therefore parsed only when the call is drained.
                if (const std::string* id = detail::string_member(&piece, "id")) call.id = *id;
                if (const json* name = detail::pointer(piece, "/function/name"); name && name->is_string())
                    call.name += name->get_ref<const std::string&>();
                if (const json* arguments = detail::pointer(piece, "/function/arguments");
                    arguments && arguments->is_string())
                    call.arguments_text += arguments->get_ref<const std::string&>();
            }
        }
        if (const std::string* finish_reason = detail::string_member(choice, "finish_reason")) {
            // The reason is only remembered here. Finished has to wait, because the usage chunk
            // can follow the finish reason and must still be passed on.
            stop_reason_ = stop_reason_of(*finish_reason);
            auto calls = drain_tool_calls();
            if (!calls) return calls;
            for (StreamEvent& call : *calls) events.push_back(std::move(call));
        }
    }
    if (const json* usage = detail::member(*value, "usage"); usage && usage->is_object()) {
        events.push_back(detail::event(StreamEvent::Usage{
            detail::as_count(detail::member(*usage, "prompt_tokens")).value_or(0),
            detail::as_count(detail::member(*usage, "completion_tokens")).value_or(0),
        }));
    }
    return events;
}

ParsedEvents OpenAiStreamParser::whole_answer(const std::string& body) {
    const auto value = detail::parse_chunk(body);
    // A body that is not JSON, or that reports an error, goes through unchanged so that `feed`
    // produces the same error as in a stream.
    if (!value || detail::member(*value, "error")) return feed_all(std::array{SseEvent{{}, body}});
    // The answer's message is the one delta of a stream, each tool call whole at its place.
    json chunk = json::object();
    if (const json* choice = detail::pointer(*value, "/choices/0"); choice && choice->is_object()) {
        json piece = json::object();
        json delta = json::object();
        if (const json* message = detail::member(*choice, "message"); message && message->is_object()) delta = *message;
        if (auto calls = delta.find("tool_calls"); calls != delta.end() && calls->is_array()) {
            std::uint64_t index = 0;
            for (json& call : *calls) {
                if (!call.is_object()) continue;
                // `feed` keeps calls apart by index and treats a missing one as 0, which would
                // merge all calls into one. Two calls are therefore numbered 0 and 1.
                call["index"] = index++;
                // Arguments given as a JSON value are turned back into text, since `feed` ignores
                // arguments that are not a string.
                if (auto arguments = call.find("function"); arguments != call.end() && arguments->is_object()) {
                    if (auto text = arguments->find("arguments"); text != arguments->end() && !text->is_string())
                        *text = detail::dump_compact(*text);
                }
            }
        }
        piece["delta"] = std::move(delta);
        if (const json* reason = detail::member(*choice, "finish_reason")) piece["finish_reason"] = *reason;
        chunk["choices"] = json::array({std::move(piece)});
    }
    if (const json* usage = detail::member(*value, "usage")) chunk["usage"] = *usage;
    return feed_all(std::array{SseEvent{{}, detail::dump_compact(chunk)}, SseEvent{{}, "[DONE]"}});
}

ParsedEvents OpenAiStreamParser::finish() {
    if (done_) return {};
    // A connection that closes without "[DONE]" is accepted if a finish reason was seen; otherwise
    // the answer is cut off and must not pass as complete.
    if (stop_reason_ == kNoStopReason) return std::unexpected(ProviderError::Network{"the answer stopped early"});
    return complete_stream();
}

ParsedEvents OpenAiStreamParser::complete_stream() {
    // Set before draining, so the stream is over even when a tool call's arguments turn out to be
    // invalid.
    done_ = true;
    auto events = drain_tool_calls();
    if (!events) return events;
    events->push_back(detail::event(StreamEvent::Finished{detail::stop_reason_or_end(stop_reason_)}));
    return events;
}

ParsedEvents OpenAiStreamParser::drain_tool_calls() {
    std::vector<StreamEvent> events;
    // The exchange empties `pending_calls_` before any call is parsed. A second drain, at "[DONE]"
    // after a finish reason, then finds nothing and emits no call twice.
    for (auto& [index, pending] : std::exchange(pending_calls_, {})) {
        auto arguments = parse_tool_arguments(pending.arguments_text);
        if (!arguments) return std::unexpected(std::move(arguments.error()));
        events.push_back(detail::event(
            ToolCall{std::move(pending.id), std::move(pending.name), std::nullopt, std::move(*arguments)}));
    }
    return events;
}

}  // namespace lumenforge::providers
