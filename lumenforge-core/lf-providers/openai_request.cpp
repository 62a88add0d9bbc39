/*
 * Builds the streaming chat completions request that OpenAI and compatible servers take.
 * `build_openai_request` puts the system text first, lets `append_messages` turn each message into
 * zero or more JSON messages, and then adds the optional fields. Which fields are sent, and under
 * what names, depends on the provider kind and on `accepts_temperature`. The JSON type keeps
 * insertion order, so the keys are written in the order they are assigned here.
 */
#include <variant>
#include <vector>

#include "lumenforge-core/lf-providers/json_text.h"
#include "lumenforge-core/lf-providers/request_builders.h"
#include "lumenforge-core/lf-providers/request_json.h"

namespace lumenforge::providers {
namespace {

using detail::ordered_json;

// The arguments end up as a string, not an object: {"a": 1} is sent as "{\"a\":1}". The replace
// handler swaps bytes that are not valid UTF-8 for the replacement character, where the default
// handler of `dump` would throw.
ordered_json tool_call_json(const ToolCall& call) {
    ordered_json function = ordered_json::object();
    function["name"] = call.name;
    // The family carries arguments as compact JSON text inside the JSON.
    function["arguments"] =
        detail::embedded_json(call.arguments).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    ordered_json object = ordered_json::object();
    object["id"] = call.id;
    object["type"] = "function";
    object["function"] = std::move(function);
    return object;
}

// The picture travels inside the request as a data URL, so `data` must already be base64 text;
// nothing is encoded here.
ordered_json picture_json(const Picture& picture) {
    ordered_json url = ordered_json::object();
    url["url"] = "data:" + picture.mime_type + ";base64," + picture.data;
    ordered_json part = ordered_json::object();
    part["type"] = "image_url";
    part["image_url"] = std::move(url);
    return part;
}

// Tool results are pushed while the parts are read, and the message's own text only after the
// loop, so results come first whatever their place among the parts. The parts "a", result r, "b"
// give a tool message for r and then one user message "a\n\nb". This keeps results next to the
// assistant message whose calls they answer, as the API expects.
void append_messages(const TextMessage& message, ordered_json& messages) {
    std::string text;
    ordered_json calls = ordered_json::array();
    std::vector<const Picture*> pictures;
    for (const MessagePart& part : message.parts) {
        if (const auto* t = std::get_if<TextPart>(&part)) {
            // One string carries every text part: a blank line keeps a note added to a
            // message from running on from the text before it.
            if (t->text.empty()) continue;
            if (!text.empty()) text += "\n\n";
            text += t->text;
        } else if (const auto* call = std::get_if<ToolCall>(&part)) {
            calls.push_back(tool_call_json(*call));
        } else if (const auto* picture = std::get_if<Picture>(&part)) {
            pictures.push_back(picture);
        } else if (const auto* result = std::get_if<ToolResult>(&part)) {
            ordered_json tool = ordered_json::object();
            tool["role"] = "tool";
            tool["tool_call_id"] = result->call_id;
            tool["content"] = result->content;
            messages.push_back(std::move(tool));
        }
    }

    ordered_json out = ordered_json::object();
    // An assistant message is sent even with empty text, because it may consist of tool calls
    // alone. The `tool_calls` key is left out when there are none, so no empty array is sent.
    if (message.role == MessageRole::Assistant) {
        out["role"] = "assistant";
        out["content"] = std::move(text);
        if (!calls.empty()) out["tool_calls"] = std::move(calls);
    } else if (!pictures.empty()) {
        // With pictures the content must be an array of typed parts instead of a plain string: the
        // joined text first, then the pictures in their order.
        ordered_json content = ordered_json::array();
        ordered_json text_part = ordered_json::object();
        text_part["type"] = "text";
        text_part["text"] = std::move(text);
        content.push_back(std::move(text_part));
        for (const Picture* picture : pictures) content.push_back(picture_json(*picture));
        out["role"] = "user";
        out["content"] = std::move(content);
    } else if (!text.empty()) {
        out["role"] = "user";
        out["content"] = std::move(text);
    } else {
        // A message that held only tool results has been sent in full by the loop, so no empty
        // user message follows it.
        return;
    }
    messages.push_back(std::move(out));
}

ordered_json tool_json(const ToolDefinition& tool) {
    ordered_json function = ordered_json::object();
    function["name"] = tool.name;
    function["description"] = tool.description;
    function["parameters"] = detail::embedded_json(tool.parameters);
    ordered_json object = ordered_json::object();
    object["type"] = "function";
    object["function"] = std::move(function);
    return object;
}

}  // namespace

// Only OpenAI's own reasoning models are refused, by the start of the lower-cased name.
// "gpt-5-mini" and "o3-mini" give false; "gpt-5-chat-latest" and "gpt-4o" give true.
// `build_openai_request` also uses the answer to tell which OpenAI models get a reasoning effort.
bool accepts_temperature(const ProviderSpec& spec) {
    if (spec.kind != ProviderKind::OpenAi) return true;
    const std::string model = quillon::ascii_lower(spec.model);
    if (model.starts_with("gpt-5")) return model.starts_with("gpt-5-chat");
    return !(model.starts_with("o1") || model.starts_with("o3") || model.starts_with("o4"));
}

ProviderRequest build_openai_request(const ProviderSpec& spec, const TextRequest& request) {
    const bool open_ai = spec.kind == ProviderKind::OpenAi;
    const bool temperature_allowed = accepts_temperature(spec);

    ordered_json messages = ordered_json::array();
    if (auto system = system_text(request)) {
        ordered_json message = ordered_json::object();
        message["role"] = "system";
        message["content"] = std::move(*system);
        messages.push_back(std::move(message));
    }
    for (const TextMessage& message : request.messages) append_messages(message, messages);

    ordered_json body = ordered_json::object();
    body["model"] = spec.model;
    body["stream"] = true;
    body["messages"] = std::move(messages);
    if (!request.tools.empty()) {
        ordered_json tools = ordered_json::array();
        for (const ToolDefinition& tool : request.tools) tools.push_back(tool_json(tool));
        body["tools"] = std::move(tools);
    }
    // A list holding one name-value pair becomes an object, here {"include_usage":true}. It asks
    // for the token counts that a stream otherwise leaves out.
    if (open_ai) body["stream_options"] = ordered_json{{"include_usage", true}};
    if (request.max_tokens) body[open_ai ? "max_completion_tokens" : "max_tokens"] = *request.max_tokens;
    if (request.json_answer) body["response_format"] = ordered_json{{"type", "json_object"}};
    if (request.temperature && temperature_allowed)
        body["temperature"] = detail::temperature_json(*request.temperature);
    // Unset sends no field and leaves the choice to the server. The Ollama kinds can switch
    // thinking off, so On gives "low" and Off gives "none". OpenAI models that refuse a
    // temperature get "low" for both settings, and other models get no field.
    if (request.thinking != Thinking::Unset) {
        const bool on = request.thinking == Thinking::On;
        if (spec.kind == ProviderKind::Ollama || spec.kind == ProviderKind::OllamaCloud)
            body["reasoning_effort"] = on ? "low" : "none";
        else if (open_ai && !temperature_allowed)
            body["reasoning_effort"] = "low";
    }

    return ProviderRequest{join_endpoint(spec.base_url, "/chat/completions"), key_headers(spec), compact_json(body)};
}

}  // namespace lumenforge::providers
