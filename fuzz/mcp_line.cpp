// MCP request lines from another program, answered by the tool server over a small
// knowledge folder with the program's own tool set and text reader: every line gets one
// reply that is a single line, or none.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/startup/tool_server/tool_server.h"
#include "fuzz/fuzz_input.h"
#include "lumenforge-core/lf-agent/tool_set.h"

namespace {

const lumenforge::mcp::McpServerState& server_state() {
    static const lumenforge::mcp::McpServerState state = [] {
        const auto root = quillon::fuzz::scratch_folder() / "knowledge";
        std::filesystem::create_directories(root / "notes");
        quillon::fuzz::write_file(root / "readme.txt", "The plan for spring.\nBudget and dates.\n");
        quillon::fuzz::write_file(root / "notes" / "todo.md", "# Todo\n\n- call the printer shop\n");
        quillon::fuzz::write_file(root / "notes" / "binary.bin", std::string("\0\1\2", 3));
        lumenforge::providers::PrivacyPolicy policy;
        auto tools =
            lumenforge::agent::new_agent_tools({root.string()}, std::move(policy), true,
                                               quillon::app::startup::tool_server::read_plain_text, std::nullopt);
        return lumenforge::mcp::McpServerState(lumenforge::mcp::McpTools(std::move(tools)));
    }();
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    while (!input.empty()) {
        const auto reply = quillon::app::startup::tool_server::answer_mcp_line(server_state(), input.text('\n'));
        if (reply) QUILLON_FUZZ_CHECK(reply->find('\n') == std::string::npos);
    }
    return 0;
}
