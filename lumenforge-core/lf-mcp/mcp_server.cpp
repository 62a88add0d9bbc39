/*
 * Turns one parsed JSON-RPC message into at most one reply and does no input or output of its own.
 * handle_mcp_request first drops what gets no answer, then looks at the state: a refused server
 * answers "ping" and fails every other method, a ready one picks a result builder by the method's
 * name. Both kinds of reply start from envelope, so they echo the id and carry either "result" or
 * "error". No session is remembered here, so no method needs an earlier "initialize". The JSON
 * type keeps insertion order, so the order of the assignments is the order of the members sent.
 */
#include "lumenforge-core/lf-mcp/mcp_server.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/json_text.h"

namespace lumenforge::mcp {
namespace {

using Json = nlohmann::ordered_json;

// What "initialize" accepts; any other wish is answered with the newest of them.
constexpr std::array<std::string_view, 4> kAcceptedVersions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
// Written out apart from the array above, so a newer entry there needs this line changed as well.
constexpr std::string_view kFallbackVersion = "2025-11-25";
// What "server/discover" lists, newest first; it names a version that "initialize" does
// not settle on, so a client that asks for it falls back to the answer above.
constexpr std::array<std::string_view, 5> kListedVersions = {"2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26",
                                                             "2024-11-05"};

constexpr std::string_view kInstructions =
    "Read-only access to the folders the user added to Quillon's knowledge base.";

// JSON-RPC 2.0 itself defines -32601 and -32700; kRefused comes from the range -32099 to -32000
// that it leaves to servers.
constexpr int kUnknownMethod = -32601;
constexpr int kRefused = -32002;
constexpr int kParseError = -32700;

// The id goes back as it came, whatever its JSON type: a number, a string, null or even an object.
Json envelope(Json id) {
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = std::move(id);
    return reply;
}

Json success(Json id, Json result) {
    Json reply = envelope(std::move(id));
    reply["result"] = std::move(result);
    return reply;
}

Json failure(Json id, int code, std::string message) {
    Json reply = envelope(std::move(id));
    Json error = Json::object();
    error["code"] = code;
    error["message"] = std::move(message);
    reply["error"] = std::move(error);
    return reply;
}

// Shared by "initialize" and "server/discover", so the two cannot announce different capabilities.
Json capabilities() {
    Json tools = Json::object();
    tools["listChanged"] = false;
    Json result = Json::object();
    result["tools"] = std::move(tools);
    return result;
}

Json server_info() {
    Json info = Json::object();
    info["name"] = "quillon";
    info["title"] = "Quillon";
    info["version"] = QUILLON_VERSION;
    return info;
}

// A member of the params object, or null when the params are not an object or lack it.
const Json* param(const Json& message, std::string_view key) {
    const auto params = message.find("params");
    if (params == message.end() || !params->is_object()) return nullptr;
    const auto found = params->find(key);
    return found == params->end() ? nullptr : &*found;
}

// A wish of "2025-03-26" is echoed; "2026-07-28", the number 20250326 or no wish at all gives
// "2025-11-25". The view may point into the message's own string, which outlives it, and the
// result stores a copy.
Json initialize_result(const Json& message) {
    std::string_view version = kFallbackVersion;
    if (const Json* wished = param(message, "protocolVersion"); wished && wished->is_string()) {
        const auto& text = wished->get_ref<const std::string&>();
        if (std::ranges::find(kAcceptedVersions, std::string_view(text)) != kAcceptedVersions.end()) version = text;
    }
    Json result = Json::object();
    result["protocolVersion"] = version;
    result["capabilities"] = capabilities();
    result["serverInfo"] = server_info();
    result["instructions"] = kInstructions;
    return result;
}

Json discover_result() {
    Json versions = Json::array();
    for (std::string_view version : kListedVersions) versions.push_back(version);
    Json result = Json::object();
    result["resultType"] = "complete";
    result["supportedVersions"] = std::move(versions);
    result["capabilities"] = capabilities();
    result["serverInfo"] = server_info();
    return result;
}

Json tools_list_result(const agent::ToolSetInterface& tools) {
    Json result = Json::object();
    result["resultType"] = "complete";
    result["tools"] = mcp_tool_list(tools.definitions());
    result["ttlMs"] = 60000;
    result["cacheScope"] = "private";
    return result;
}

// A missing or non-string name is not rejected here: the call goes to the tool set with an empty
// name, and the answer comes back as an "isError" result. Missing arguments are passed on as JSON
// null.
Json tools_call_result(agent::ToolSetInterface& tools, const Json& id, const Json& message) {
    agent::ToolCall call;
    call.id = providers::compact_json(id).text;
    if (const Json* name = param(message, "name"); name && name->is_string())
        call.name = name->get_ref<const std::string&>();
    const Json* arguments = param(message, "arguments");
    call.arguments = providers::compact_json(arguments ? *arguments : Json(nullptr));

    // A tool that fails answers normally, with its reason as the text: the client's model
    // reads it and may try again, which a protocol error would not allow.
    const agent::ToolCallResult outcome = tools.call(call);
    Json content = Json::object();
    content["type"] = "text";
    content["text"] = outcome ? outcome->text : outcome.error();
    Json result = Json::object();
    result["resultType"] = "complete";
    // The explicit array call makes a one-element list; bare braces around a single value could be
    // taken as that value itself.
    result["content"] = Json::array({std::move(content)});
    result["isError"] = !outcome.has_value();
    return result;
}

}  // namespace

std::optional<Json> handle_mcp_request(const McpServerState& state, const Json& message) {
    if (!message.is_object()) return std::nullopt;
    const auto id_member = message.find("id");
    if (id_member == message.end()) return std::nullopt;
    // An id that is present but null still gets a reply; only a missing member marks a
    // notification.
    Json id = *id_member;
    // Stays empty when "method" is missing or not a string, matches no branch below and ends as
    // "unknown method ".
    std::string method;
    if (const auto found = message.find("method"); found != message.end() && found->is_string())
        method = found->get_ref<const std::string&>();

    // Must come before the std::get below, which throws when the state holds a refusal.
    if (const auto* refused = std::get_if<McpRefused>(&state)) {
        if (method == "ping") return success(std::move(id), Json::object());
        return failure(std::move(id), kRefused, refused->text);
    }
    const McpTools& tools = std::get<McpTools>(state);

    if (method == "ping") return success(std::move(id), Json::object());
    if (method == "initialize") return success(std::move(id), initialize_result(message));
    if (method == "tools/list") return success(std::move(id), tools_list_result(*tools));
    if (method == "tools/call") {
        // Built in a statement of its own because it reads the id: within one call, the id could
        // be moved away before the result is computed.
        Json result = tools_call_result(*tools, id, message);
        return success(std::move(id), std::move(result));
    }
    if (method == "server/discover") return success(std::move(id), discover_result());
    return failure(std::move(id), kUnknownMethod, "unknown method " + method);
}

// The id is null because none could be read from the line.
Json mcp_parse_error() {
    return failure(nullptr, kParseError, "parse error");
}

Json mcp_tool_list(const std::vector<agent::ToolDefinition>& definitions) {
    Json entries = Json::array();
    for (const agent::ToolDefinition& definition : definitions) {
        // With exceptions off, bad schema text gives a discarded value, which would not print as
        // valid JSON; null takes its place and the tool stays in the list.
        Json schema = Json::parse(definition.parameters.text, nullptr, false);
        if (schema.is_discarded()) schema = nullptr;
        Json annotations = Json::object();
        // Both hints are constants and not read from the definition, so they are true only while
        // the tool set holds nothing that writes.
        annotations["readOnlyHint"] = true;
        annotations["openWorldHint"] = false;
        Json entry = Json::object();
        entry["name"] = definition.name;
        entry["description"] = definition.description;
        entry["inputSchema"] = std::move(schema);
        entry["annotations"] = std::move(annotations);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace lumenforge::mcp
