#include "lumenforge-core/lf-kb/service_framing.h"

#include <utility>

#include <fmt/format.h>

#include "lumenforge-core/lf-providers/json_text.h"

namespace lumenforge::kb {
namespace {

using providers::JsonError;
using providers::JsonValue;

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Line and column (1-based column of the last byte read) after reading `consumed` bytes.
std::pair<std::size_t, std::size_t> position_after(std::string_view text, std::size_t consumed) {
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < consumed && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The reader's refusal in the words the service's peers use: what went wrong, then
// where.
std::string parse_failure_text(std::string_view line, const JsonError& error) {
    std::size_t first = 0;
    while (first < line.size() && is_json_space(line[first])) ++first;
    if (first == line.size()) {
        auto [l, c] = position_after(line, line.size());
        return fmt::format("EOF while parsing a value at line {} column {}", l, c);
    }
    if (std::string_view("{[\"-0123456789tfn").find(line[first]) == std::string_view::npos) {
        auto [l, c] = position_after(line, first + 1);
        return fmt::format("expected value at line {} column {}", l, c);
    }
    // "… at line L, column C" becomes "… at line L column C".
    std::string text = error.reason;
    if (auto comma = text.find(", column "); comma != std::string::npos) text.erase(comma, 1);
    return text;
}

}  // namespace

std::string service_request_line(std::uint64_t id, std::string_view method, JsonValue params) {
    std::string line =
        providers::compact_json(
            JsonValue::Object{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}})
            .text;
    line += '\n';
    return line;
}

std::expected<JsonValue, std::string> read_service_answer_line(std::string_view line) {
    auto answer = providers::read_strict_json(line);
    if (!answer) return std::unexpected(parse_failure_text(line, answer.error()));
    return std::move(*answer);
}

}  // namespace lumenforge::kb
