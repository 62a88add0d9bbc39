/*
 * Builds the streaming Gemini request for a conversation. Messages become "contents" through a
 * visitor that writes each part in its own JSON form, while the system text, tools and generation
 * settings are added only when there is something to send. The model name, freed of its list
 * prefix, serves both the address and the choice of thinking settings.
 */
#include <string_view>
#include <variant>

#include "lumenforge-core/lf-providers/json_text.h"
#include "lumenforge-core/lf-providers/request_builders.h"
#include "lumenforge-core/lf-providers/request_json.h"

namespace lumenforge::providers {
namespace {

using detail::ordered_json;

constexpr std::string_view kModelsPrefix = "models/";

// The model as the address names it: a model list's "models/" prefix is not doubled.
std::string_view address_model(std::string_view model) {
    // The result is a view into the caller's string, which must outlive it.
    if (model.starts_with(kModelsPrefix)) model.remove_prefix(kModelsPrefix.size());
    return model;
}

// Matches by the start of the lower-cased name, so variants such as "gemini-2.5-flash-lite" share
// their family's settings. The name must come without "models/", or no family matches.
std::optional<ordered_json> thinking_config(std::string_view model, Thinking thinking) {
    if (thinking == Thinking::Unset) return std::nullopt;
    const bool on = thinking == Thinking::On;
    const std::string name = quillon::ascii_lower(model);
    // This family gets the same level for On and Off; only Unset leaves the setting out.
    if (name.starts_with("gemini-3")) return ordered_json{{"thinkingLevel", "low"}};
    if (name.starts_with("gemini-2.5-flash")) return ordered_json{{"thinkingBudget", on ? 512u : 0u}};
    // Off still leaves a budget of 128 here, whereas the flash family goes down to 0.
    if (name.starts_with("gemini-2.5-pro")) return ordered_json{{"thinkingBudget", on ? 512u : 128u}};
    return std::nullopt;
}

// Needs an overload for every alternative of MessagePart, since `std::visit` does not compile
// otherwise.
struct PartOf {
    ordered_json operator()(const TextPart& part) const { return ordered_json{{"text", part.text}}; }
    ordered_json operator()(const ToolCall& call) const {
        ordered_json function = ordered_json::object();
        function["name"] = call.name;
        function["args"] = detail::embedded_json(call.arguments);
        ordered_json object = ordered_json::object();
        object["functionCall"] = std::move(function);
        // The signature sits beside "functionCall", not inside it, which is also where the stream
        // parser reads it from.
        if (call.thought_signature) object["thoughtSignature"] = *call.thought_signature;
        return object;
    }
    ordered_json operator()(const Picture& picture) const {
        ordered_json data = ordered_json::object();
        data["mime_type"] = picture.mime_type;
        data["data"] = picture.data;
        return ordered_json{{"inline_data", std::move(data)}};
    }
    ordered_json operator()(const ToolResult& result) const {
        ordered_json response = ordered_json::object();
        response["name"] = result.name;
        // The text is wrapped in an object under "content". The result is tied to its call by
        // function name; no call id is sent.
        response["response"] = ordered_json{{"content", result.content}};
        return ordered_json{{"functionResponse", std::move(response)}};
    }
};

}  // namespace

ProviderRequest build_gemini_request(const ProviderSpec& spec, const TextRequest& request) {
    const std::string_view model = address_model(spec.model);

    ordered_json contents = ordered_json::array();
    for (const TextMessage& message : request.messages) {
        ordered_json parts = ordered_json::array();
        for (const MessagePart& part : message.parts) parts.push_back(std::visit(PartOf{}, part));
        ordered_json content = ordered_json::object();
        // Every role other than Assistant is sent as "user".
        content["role"] = message.role == MessageRole::Assistant ? "model" : "user";
        content["parts"] = std::move(parts);
        contents.push_back(std::move(content));
    }

    ordered_json body = ordered_json::object();
    body["contents"] = std::move(contents);
    if (auto system = system_text(request)) {
        // The explicit `array` matters: a brace list of pairs that start with a string would
        // become an object.
        ordered_json parts = ordered_json::array({ordered_json{{"text", std::move(*system)}}});
        body["systemInstruction"] = ordered_json{{"parts", std::move(parts)}};
    }
    if (!request.tools.empty()) {
        ordered_json declarations = ordered_json::array();
        for (const ToolDefinition& tool : request.tools) {
            ordered_json declaration = ordered_json::object();
            declaration["name"] = tool.name;
            declaration["description"] = tool.description;
            declaration["parameters"] = detail::embedded_json(tool.parameters);
            declarations.push_back(std::move(declaration));
        }
        // All functions are declared within one "tools" element rather than one element each.
        body["tools"] = ordered_json::array({ordered_json{{"functionDeclarations", std::move(declarations)}}});
    }

    ordered_json config = ordered_json::object();
    if (request.max_tokens) config["maxOutputTokens"] = *request.max_tokens;
    if (request.temperature) config["temperature"] = detail::temperature_json(*request.temperature);
    // The JSON answer type is requested only when no tools are offered; with tools present,
    // `json_answer` has no effect here.
    if (request.json_answer && request.tools.empty()) config["responseMimeType"] = "application/json";
    if (auto thinking = thinking_config(model, request.thinking)) config["thinkingConfig"] = std::move(*thinking);
    // With no setting chosen the member is left out entirely, not sent as an empty object.
    if (!config.empty()) body["generationConfig"] = std::move(config);

    std::string path = "/models/";
    path += model;
    // "alt=sse" makes the answer arrive as server-sent events.
    path += ":streamGenerateContent?alt=sse";
    return ProviderRequest{join_endpoint(spec.base_url, path), key_headers(spec), compact_json(body)};
}

}  // namespace lumenforge::providers
