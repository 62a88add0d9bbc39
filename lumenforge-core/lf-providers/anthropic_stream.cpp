/*
 * Turns the server-sent events of an Anthropic answer into StreamEvents. feed() takes one event at
 * a time and keeps the token counts, the stop reason and the unfinished tool calls, keyed by
 * content block index, between calls. Text and reasoning go out at once, a tool call when its
 * block stops, and usage and the finish at "message_stop". whole_answer() rewrites an unstreamed
 * body as the same events, so both kinds of answer follow one set of rules. finish() comes after
 * the last event and tells a complete answer from a broken one.
 */
#include "lumenforge-core/lf-providers/stream_json.h"
#include "lumenforge-core/lf-providers/stream_parser.h"

namespace lumenforge::providers {

using detail::json;

namespace {

// Errors inside the stream name their kind; the context-length phrases are not consulted.
ProviderError stream_error(const json& value, std::span<const std::string> keys) {
    const json* error = detail::member(value, "error");
    const std::string* message = detail::string_member(error, "message");
    const std::string* type = detail::string_member(error, "type");
    // A missing or unlisted type falls through to Refused. Its status is 0 because an error inside
    // a stream has no HTTP status of its own, and keys are redacted from the message before it
    // leaves the parser.
    if (type) {
        if (*type == "authentication_error" || *type == "permission_error") return ProviderError::BadKey{};
        if (*type == "rate_limit_error") return ProviderError::SlowDown{};
        if (*type == "api_error" || *type == "overloaded_error") return ProviderError::Unavailable{};
    }
    return ProviderError::Refused{0, message ? redact_keys(*message, keys) : std::string()};
}

// Reasons not listed, such as "end_turn" and "stop_sequence", count as a normal end. The result is
// a plain number because the parser stores it that way until stop_reason_or_end reads it back.
std::uint8_t stop_reason_of(const std::string& reason) {
    StopReason stop = StopReason::End;
    if (reason == "tool_use")
        stop = StopReason::ToolCalls;
    else if (reason == "max_tokens")
        stop = StopReason::Length;
    else if (reason == "refusal")
        stop = StopReason::Blocked;
    return static_cast<std::uint8_t>(stop);
}

}  // namespace

ParsedEvents AnthropicStreamParser::feed(const SseEvent& event) {
    // Checked before parsing, so whatever follows "message_stop" is ignored, even text that is not
    // JSON.
    if (done_) return {};
    const auto value = detail::parse_chunk(event.data);
    if (!value) return std::unexpected(ProviderError::Unexpected{"a stream event is not JSON"});
    // Ties the start, deltas and stop of one content block together. An event without an index is
    // taken as block 0.
    const std::uint64_t index = detail::as_count(detail::member(*value, "index")).value_or(0);
    const std::string* type_member = detail::string_member(&*value, "type");
    // The type inside the JSON wins over the event's name. The events built by whole_answer() have
    // no name and depend on this.
    const std::string& type = type_member ? *type_member : event.event;

    if (type == "message_start") {
        const json* usage = detail::member(detail::member(*value, "message"), "usage");
        input_tokens_ = detail::as_count(detail::member(usage, "input_tokens")).value_or(0);
        return {};
    }
    if (type == "message_delta") {
        if (const std::string* reason = detail::string_member(detail::member(*value, "delta"), "stop_reason"))
            stop_reason_ = stop_reason_of(*reason);
        // The count is a running total, so it replaces the old one: 12 followed by 40 means 40,
        // not 52. A delta without a count keeps the last value.
        if (auto output = detail::as_count(detail::member(detail::member(*value, "usage"), "output_tokens")))
            output_tokens_ = *output;
        return {};
    }
    if (type == "content_block_start") {
        const json* block = detail::member(*value, "content_block");
        const std::string* block_type = detail::string_member(block, "type");
        // Only tool calls need collecting; other blocks leave no entry, and their stop event then
        // finds nothing to do.
        if (block_type && *block_type == "tool_use") {
            const std::string* id = detail::string_member(block, "id");
            const std::string* name = detail::string_member(block, "name");
            pending_calls_[index] = PendingToolCall{id ? *id : std::string(), name ? *name : std::string(), {}};
        }
        return {};
    }
    if (type == "content_block_delta") {
        const json* delta = detail::member(*value, "delta");
        const std::string* delta_type = detail::string_member(delta, "type");
        // Delta kinds not handled below yield no events either, so new kinds do not break the
        // stream.
        if (!delta_type) return {};
        std::vector<StreamEvent> events;
        if (*delta_type == "text_delta") {
            if (const std::string* text = detail::string_member(delta, "text"))
                events.push_back(detail::event(StreamEvent::TextDelta{*text}));
        } else if (*delta_type == "thinking_delta") {
            if (const std::string* text = detail::string_member(delta, "thinking"))
                events.push_back(detail::event(StreamEvent::ReasoningDelta{*text}));
        } else if (*delta_type == "input_json_delta") {
            // A piece need not be valid JSON by itself: {"ci and ty":"Oslo"} parse only once
            // joined. Pieces are therefore just appended here and parsed when the block stops. A
            // piece for a block that never opened a tool call is dropped.
            const auto pending = pending_calls_.find(index);
            const std::string* piece = detail::string_member(delta, "partial_json");
            if (pending != pending_calls_.end() && piece) pending->second.arguments_text += *piece;
        }
        return events;
    }
    if (type == "content_block_stop") {
        const auto pending = pending_calls_.find(index);
        if (pending == pending_calls_.end()) return {};
        // Moved out before the erase, which destroys the entry. Erasing ahead of the parse also
        // means a second stop for this index yields nothing, even if the arguments were bad.
        PendingToolCall call = std::move(pending->second);
        pending_calls_.erase(pending);
        auto arguments = parse_tool_arguments(call.arguments_text);
        if (!arguments) return std::unexpected(std::move(arguments.error()));
        std::vector<StreamEvent> events;
        events.push_back(
            detail::event(ToolCall{std::move(call.id), std::move(call.name), std::nullopt, std::move(*arguments)}));
        return events;
    }
    if (type == "message_stop") {
        done_ = true;
        // A tool call whose block never stopped is discarded here, not sent with partial
        // arguments.
        pending_calls_.clear();
        std::vector<StreamEvent> events;
        // Usage goes out before Finished, so Finished is the last event of an answer.
        events.push_back(detail::event(StreamEvent::Usage{input_tokens_, output_tokens_}));
        events.push_back(detail::event(StreamEvent::Finished{detail::stop_reason_or_end(stop_reason_)}));
        return events;
    }
    if (type == "error") return std::unexpected(stream_error(*value, keys_));
    // Unknown types, the API's "ping" among them, are skipped without an error.
    return {};
}

ParsedEvents AnthropicStreamParser::whole_answer(const std::string& body) {
    const auto value = detail::parse_chunk(body);
    if (!value) return std::unexpected(ProviderError::Unexpected{"a stream event is not JSON"});
    // An error body takes the same mapping as an error event inside a stream.
    if (detail::member(*value, "error")) return std::unexpected(stream_error(*value, keys_));
    // The message as the events that stream it: its start, each content block, its end.
    std::vector<SseEvent> events;
    const auto add = [&](json event) { events.push_back(SseEvent{{}, detail::dump_compact(event)}); };
    const json* usage = detail::member(*value, "usage");
    // The usage object is sent twice, here and in "message_delta", because feed() reads the input
    // count from the first and the output count from the second.
    add(json{{"type", "message_start"}, {"message", {{"usage", usage ? *usage : json::object()}}}});
    if (const json* content = detail::member(*value, "content"); content && content->is_array()) {
        // Counts only blocks that have a type; a skipped block does not use up a number.
        std::uint64_t index = 0;
        for (const json& block : *content) {
            const std::string* type = detail::string_member(&block, "type");
            if (!type) continue;
            if (*type == "tool_use") {
                json start = {{"type", "tool_use"}};
                if (const json* id = detail::member(block, "id")) start["id"] = *id;
                if (const json* name = detail::member(block, "name")) start["name"] = *name;
                add(json{{"type", "content_block_start"}, {"index", index}, {"content_block", std::move(start)}});
                // The input becomes text again and travels as one piece, so it passes through
                // parse_tool_arguments like streamed arguments. Without an input the collected
                // text stays empty.
                if (const json* input = detail::member(block, "input"))
                    add(json{
                        {"type", "content_block_delta"},
                        {"index", index},
                        {"delta", {{"type", "input_json_delta"}, {"partial_json", detail::dump_compact(*input)}}}});
            } else if (*type == "text" || *type == "thinking") {
                // In both kinds the content sits under a member named like the type, and the delta
                // follows suit: "thinking" gives a "thinking_delta" with a "thinking" member.
                const json* text = detail::member(block, type->c_str());
                if (text)
                    add(json{{"type", "content_block_delta"},
                             {"index", index},
                             {"delta", {{"type", *type + "_delta"}, {*type, *text}}}});
            }
            add(json{{"type", "content_block_stop"}, {"index", index}});
            ++index;
        }
    }
    // Stays an empty object when there is no stop reason, and feed() then leaves the stored one as
    // it was.
    json delta = json::object();
    if (const json* reason = detail::member(*value, "stop_reason")) delta["stop_reason"] = *reason;
    add(json{{"type", "message_delta"}, {"delta", std::move(delta)}, {"usage", usage ? *usage : json::object()}});
    add(json{{"type", "message_stop"}});
    return feed_all(events);
}

// A finished answer has nothing left to give, since "message_stop" already sent the usage and the
// finish.
ParsedEvents AnthropicStreamParser::finish() {
    if (done_) return {};
    // Without "message_stop" the answer is broken, even after a stop reason arrived.
    return std::unexpected(ProviderError::Network{"the answer stopped early"});
}

}  // namespace lumenforge::providers
