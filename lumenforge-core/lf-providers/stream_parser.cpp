/*
 * Holds what the provider parsers have in common: reading tool arguments, feeding a batch of
 * events, turning an error chunk into a failure, and choosing the parser for a kind. Failures
 * travel as the unexpected side of the result. The key texts given to the factory move into the
 * one parser it makes.
 */
#include "lumenforge-core/lf-providers/stream_parser.h"

#include "core/unicode.h"
#include "lumenforge-core/lf-providers/stream_json.h"

namespace lumenforge::providers {

std::expected<JsonText, ProviderError> parse_tool_arguments(std::string_view arguments_text) {
    if (quillon::unicode::trim_white_space(arguments_text).empty()) return JsonText{"{}"};
    const auto value = read_strict_json_tree<detail::json>(arguments_text);
    if (!value) return std::unexpected(ProviderError::Unexpected{"tool call arguments are not valid JSON"});
    // Written out again from the tree, so { "b": 1, "a": 2 } becomes {"b":1,"a":2} with its key
    // order kept.
    return JsonText{detail::dump_compact(*value)};
}

ParsedEvents StreamParser::feed_all(std::span<const SseEvent> events) {
    std::vector<StreamEvent> out;
    for (const SseEvent& event : events) {
        auto parsed = feed(event);
        // Events gathered from earlier feeds are dropped with the failure.
        if (!parsed) return parsed;
        for (StreamEvent& item : *parsed) out.push_back(std::move(item));
    }
    return out;
}

namespace detail {

std::unexpected<ProviderError> error_chunk(const std::string& data, std::span<const std::string> keys) {
    return std::unexpected<ProviderError>(classify_error_body(0, std::nullopt, data, keys));
}

}  // namespace detail

std::unique_ptr<StreamParser> make_stream_parser(ProviderKind kind, std::vector<std::string> keys) {
    switch (kind) {
        case ProviderKind::Anthropic:
            return std::make_unique<AnthropicStreamParser>(std::move(keys));
        case ProviderKind::Gemini:
            return std::make_unique<GeminiStreamParser>(std::move(keys));
        // A newly added kind lands here silently unless it gets its own case.
        default:
            return std::make_unique<OpenAiStreamParser>(std::move(keys));
    }
}

}  // namespace lumenforge::providers
