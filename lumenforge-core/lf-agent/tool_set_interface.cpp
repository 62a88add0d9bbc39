#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-providers/strict_json.h"

namespace lumenforge::agent {

std::string ToolSetInterface::subject(const ToolCall& call) const {
    const auto arguments = providers::read_strict_json(call.arguments.text);
    if (!arguments) return {};
    for (const char* key : {"path", "pattern", "query"}) {
        const providers::JsonValue* found = arguments->find(key);
        if (found == nullptr) continue;
        if (const auto* text = found->get_if<std::string>()) return *text;
    }
    return {};
}

std::vector<ExtraPart> ToolSetInterface::extra_parts() const {
    return {};
}

}  // namespace lumenforge::agent
