#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ai/config.h"
#include "app/settings/copy.h"
#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-mcp/mcp_server.h"

// The tool-server mode: JSON-RPC 2.0 messages, one per line, on standard input and
// their replies on standard output, with no window. Other AI applications read the
// user's knowledge folders through it, read-only.
namespace quillon::app::startup::tool_server {

using lumenforge::mcp::McpServerState;

// What every failure of the tool server's text reader tells the client.
inline constexpr std::string_view kToolServerUnreadable = "that file cannot be read here";

// The longest request line the server takes in, in bytes before its line break. A
// longer line is answered with the parse error, and its bytes are dropped as they come
// rather than held.
inline constexpr std::size_t kMcpLineLimit = std::size_t{32} << 20;

// The state from the settings, settled once before the first line: refused with the
// "not shared" text when there is no settings file or ai.toml does not switch sharing
// on, with the "not on" text when the AI is off in the settings; otherwise the tool set
// over the knowledge folders, with the results always counted as leaving this machine.
// `home` is the user's home folder, none when `HOME` is unset or empty.
McpServerState decide_mcp_state(const settings::CopyCatalog& catalog,
                                const std::optional<std::filesystem::path>& settings_file,
                                const std::optional<std::filesystem::path>& home);

// The text of a plain UTF-8 file, at most `budget` bytes of it (cut before a character
// that would not fit whole), or kToolServerUnreadable for anything else: a file that is
// not regular, cannot be opened or read, holds a zero byte or is not UTF-8.
std::expected<std::string, std::string> read_plain_text(const std::string& path, std::uint64_t budget);

// The knowledge search over ai/kb/index.sqlite in `settings_dir`, opened read-only now
// and kept for the run; none when the index cannot be opened. The embedder is the AI
// settings' embedding provider, with its key from the secret store when its kind needs
// one.
std::optional<lumenforge::agent::KnowledgeSearch> open_tool_server_search(const std::filesystem::path& settings_dir,
                                                                          const ::quillon::ai::AiSettings& settings);

// The reply to one line, or nothing for a blank line and for a message that wants none.
std::optional<std::string> answer_mcp_line(const McpServerState& state, std::string_view line);

// Serves lines from `in` until its end, each line over kMcpLineLimit answered with the
// parse error and skipped; answers the exit code (0 at the end of the input, 1 when
// reading or writing fails, with the reason on `err`).
int serve_mcp_lines(const McpServerState& state, int in, int out, int err);

// The whole mode on the given descriptors.
int run_tool_server(int in, int out, int err);

}  // namespace quillon::app::startup::tool_server
