/*
 * Turns a TextRequest into the URL, headers and compact JSON body of a streaming call to
 * Anthropic's Messages API. build_anthropic_request fills the body, system_json picks the form of
 * the system text, and BlockOf maps each message part to a content block. Optional members without
 * a value are left out rather than sent as null. Members keep the order in which they are
 * assigned.
 */
#include <variant>

#include "lumenforge-core/lf-providers/json_text.h"
#include "lumenforge-core/lf-providers/request_builders.h"
#include "lumenforge-core/lf-providers/request_json.h"

namespace lumenforge::providers {
namespace {

using detail::ordered_json;

// The API requires "max_tokens", so a request that sets none needs a value here.
constexpr std::uint32_t kDefaultMaxTokens = 8192;
// System texts longer than this are worth a cache entry of their own.
constexpr std::size_t kCacheWorthyBytes = 4000;

// "cache_control" marks the end of a prefix the provider may cache; without it the block is plain
// text.
ordered_json system_block(const std::string& text, bool cached) {
    ordered_json block = ordered_json::object();
    block["type"] = "text";
    block["text"] = text;
    if (cached) block["cache_control"] = ordered_json{{"type", "ephemeral"}};
    return block;
}

// Gives nothing, a plain string or an array of blocks, since only blocks can carry a cache mark. A
// lone system text of 4000 bytes stays a string; at 4001 it becomes one cached block.
std::optional<ordered_json> system_json(const TextRequest& request) {
    const auto& system = request.system;
    const auto& extra = request.system_extra;
    if (!system && !extra) return std::nullopt;
    if (!system) return ordered_json(*extra);
    if (!extra) {
        if (system->size() <= kCacheWorthyBytes) return ordered_json(*system);
        return ordered_json::array({system_block(*system, true)});
    }
    // With both texts the first is cached whatever its length, so its entry can be reused when
    // only the extra text changes. The extra text gets its own mark only above the limit.
    return ordered_json::array({system_block(*system, true), system_block(*extra, extra->size() > kCacheWorthyBytes)});
}

// std::visit needs an overload for every alternative of MessagePart, so a new kind of part that
// none of these accepts stops the build.
struct BlockOf {
    ordered_json operator()(const TextPart& part) const {
        ordered_json block = ordered_json::object();
        block["type"] = "text";
        block["text"] = part.text;
        return block;
    }
    ordered_json operator()(const ToolCall& call) const {
        ordered_json block = ordered_json::object();
        block["type"] = "tool_use";
        block["id"] = call.id;
        block["name"] = call.name;
        // The arguments are held as JSON text and go in as a JSON value, not as a quoted string.
        block["input"] = detail::embedded_json(call.arguments);
        return block;
    }
    ordered_json operator()(const Picture& picture) const {
        ordered_json source = ordered_json::object();
        source["type"] = "base64";
        source["media_type"] = picture.mime_type;
        source["data"] = picture.data;
        ordered_json block = ordered_json::object();
        block["type"] = "image";
        block["source"] = std::move(source);
        return block;
    }
    ordered_json operator()(const ToolResult& result) const {
        ordered_json block = ordered_json::object();
        block["type"] = "tool_result";
        // Has to equal the "id" of the tool_use block it answers, which is how the API pairs the
        // two.
        block["tool_use_id"] = result.call_id;
        block["content"] = result.content;
        block["is_error"] = result.is_error;
        return block;
    }
};

}  // namespace

ProviderRequest build_anthropic_request(const ProviderSpec& spec, const TextRequest& request) {
    ordered_json body = ordered_json::object();
    body["model"] = spec.model;
    body["stream"] = true;
    body["max_tokens"] = request.max_tokens.value_or(kDefaultMaxTokens);
    if (auto system = system_json(request)) body["system"] = std::move(*system);

    ordered_json messages = ordered_json::array();
    for (const TextMessage& message : request.messages) {
        ordered_json content = ordered_json::array();
        for (const MessagePart& part : message.parts) content.push_back(std::visit(BlockOf{}, part));
        ordered_json object = ordered_json::object();
        // Every role other than Assistant is sent as "user".
        object["role"] = message.role == MessageRole::Assistant ? "assistant" : "user";
        object["content"] = std::move(content);
        messages.push_back(std::move(object));
    }
    body["messages"] = std::move(messages);

    // Without tools the member is absent, not an empty array.
    if (!request.tools.empty()) {
        ordered_json tools = ordered_json::array();
        for (const ToolDefinition& tool : request.tools) {
            ordered_json object = ordered_json::object();
            object["name"] = tool.name;
            object["description"] = tool.description;
            object["input_schema"] = detail::embedded_json(tool.parameters);
            tools.push_back(std::move(object));
        }
        body["tools"] = std::move(tools);
    }
    if (request.temperature) body["temperature"] = detail::temperature_json(*request.temperature);

    return ProviderRequest{join_endpoint(spec.base_url, "/messages"), key_headers(spec), compact_json(body)};
}

}  // namespace lumenforge::providers
