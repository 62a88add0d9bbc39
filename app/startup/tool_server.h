#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/copy.h"

// The tool-server mode: JSON-RPC 2.0 messages, one per line, on standard input and
// their replies on standard output, with no window.
namespace quillon::app {

// Why the tools are not offered: every request but "ping" is refused with this text.
struct McpServerState {
    std::string refusal;

    bool operator==(const McpServerState&) const = default;
};

// The state from the settings file: AI off in the settings gives the "not on" text,
// everything else (no settings file, sharing not switched on) the "not shared" text.
McpServerState decide_mcp_state(const CopyCatalog& catalog, const std::optional<std::filesystem::path>& settings_file);

// The reply to one line, or nothing for a blank line and for a message that wants none.
std::optional<std::string> answer_mcp_line(const McpServerState& state, std::string_view line);

// Serves lines from `in` until its end; answers the exit code (0 at the end of the
// input, 1 when reading or writing fails, with the reason on `err`).
int serve_mcp_lines(const McpServerState& state, int in, int out, int err);

// The whole mode on the given descriptors.
int run_tool_server(int in, int out, int err);

}  // namespace quillon::app
