#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-agent/tool_set.h"

namespace lumenforge::agent {

std::string ToolSetInterface::subject(const ToolCall& call) const {
    const nlohmann::json arguments = nlohmann::json::parse(call.arguments.text, nullptr, false);
    if (!arguments.is_object()) return {};
    for (const char* key : {"path", "pattern", "query"}) {
        const auto found = arguments.find(key);
        if (found != arguments.end() && found->is_string()) return found->get<std::string>();
    }
    return {};
}

std::vector<ExtraPart> ToolSetInterface::extra_parts() const { return {}; }

}  // namespace lumenforge::agent
