#include "ai/tasks/answer_json.h"

namespace quillon::ai {

std::optional<std::string_view> extract_answer_json(std::string_view answer) {
    std::size_t open = answer.find('{');
    std::size_t close = answer.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    return answer.substr(open, close - open + 1);
}

}  // namespace quillon::ai
