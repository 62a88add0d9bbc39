#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumenforge-core/lf-agent/tool_set.h"

// The MCP tool server's protocol: one JSON-RPC 2.0 message in, at most one reply out.
// Other AI applications reach the read-only file tools through it; the start-up owns the
// transport (lines on standard input and output) and settles the state once.
namespace lumenforge::mcp {

// Why the tools are not offered; every method but "ping" is answered with this text.
struct McpRefused {
    std::string text;

    bool operator==(const McpRefused&) const = default;
};

// The tool set the server answers with, for the whole run; never null.
using McpTools = std::shared_ptr<agent::ToolSetInterface>;

// Fixed before the first message and never changed: refused, or ready with its tools.
using McpServerState = std::variant<McpRefused, McpTools>;

// The reply to one message, or none: a value that is not an object, and an object
// without "id" (a notification), get no reply. Never fails: a failing tool call is a
// success reply with "isError" set.
std::optional<nlohmann::ordered_json> handle_mcp_request(const McpServerState& state,
                                                         const nlohmann::ordered_json& message);

// The reply to a line that is not one JSON value.
nlohmann::ordered_json mcp_parse_error();

// The entries of "tools/list", one per definition in the given order, each marked
// read-only and closed-world.
nlohmann::ordered_json mcp_tool_list(const std::vector<agent::ToolDefinition>& definitions);

}  // namespace lumenforge::mcp
