#include "ai/tasks/answer_json.h"

#include <array>
#include <deque>
#include <string>

#include <nlohmann/json.hpp>

namespace quillon::ai {
namespace {

using lumenforge::providers::JsonMember;
using lumenforge::providers::JsonValue;

// Deeper answers are not plans anyone wrote; the bound keeps the conversion's recursion
// small.
constexpr int kMaxDepth = 128;
// Cut points kept per candidate object: enough to mend any realistic cut-off answer
// while the memory stays fixed however long the answer runs.
constexpr std::size_t kMaxCutPoints = 64;

std::optional<JsonValue> convert(const nlohmann::ordered_json& value, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    switch (value.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
            return JsonValue(nullptr);
        case nlohmann::json::value_t::boolean:
            return JsonValue(value.get<bool>());
        case nlohmann::json::value_t::number_unsigned:
            return JsonValue(value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_integer: {
            const auto number = value.get<std::int64_t>();
            // "-0" is written as a negative number but is no negative integer.
            if (number == 0) return JsonValue(-0.0);
            return JsonValue(number);
        }
        case nlohmann::json::value_t::number_float:
            return JsonValue(value.get<double>());
        case nlohmann::json::value_t::string:
            return JsonValue(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::binary:
            return std::nullopt;
        case nlohmann::json::value_t::array: {
            JsonValue::Array out;
            out.reserve(value.size());
            for (const auto& element : value) {
                auto converted = convert(element, depth + 1);
                if (!converted) return std::nullopt;
                out.push_back(std::move(*converted));
            }
            return JsonValue(std::move(out));
        }
        case nlohmann::json::value_t::object: {
            JsonValue::Object out;
            out.reserve(value.size());
            for (const auto& [key, member] : value.items()) {
                auto converted = convert(member, depth + 1);
                if (!converted) return std::nullopt;
                out.push_back(JsonMember{key, std::move(*converted)});
            }
            return JsonValue(std::move(out));
        }
    }
    return std::nullopt;
}

// One JSON value with nothing but white space around it. The ordered object type keeps
// the text's member order; parsing a repeated key assigns to the member made first.
// Lenient on purpose: models repeat keys in answers we still want, and the task's strict
// decoders check every field of what comes out.
std::optional<JsonValue> read_lenient(std::string_view text) {
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return convert(parsed, 0);
}

std::string without_reasoning(std::string_view answer) {
    std::string text(answer);
    for (;;) {
        const std::size_t open = text.find("<think>");
        if (open == std::string::npos) break;
        const std::size_t close = text.find("</think>", open);
        if (close == std::string::npos) {
            text.erase(open);
            break;
        }
        text.erase(open, close + 8 - open);
    }
    return text;
}

struct CutPoint {
    std::size_t end = 0;  // just after the bracket that closed
    std::string closers;  // the brackets still expected, innermost first
};

}  // namespace

std::optional<std::string_view> extract_answer_json(std::string_view answer) {
    std::size_t open = answer.find('{');
    std::size_t close = answer.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    return answer.substr(open, close - open + 1);
}

std::vector<JsonValue> answer_json_objects(std::string_view answer) {
    const std::string text = without_reasoning(answer);
    std::vector<JsonValue> found;
    std::size_t p = 0;
    for (;;) {
        const std::size_t s = text.find('{', p);
        if (s == std::string::npos) break;

        std::string expected;  // a stack: the innermost closer last
        std::deque<CutPoint> cuts;
        bool in_string = false;
        bool escaped = false;
        bool mismatch = false;
        std::optional<std::size_t> complete_end;
        for (std::size_t i = s; i < text.size(); ++i) {
            const char c = text[i];
            if (in_string) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    in_string = false;
                continue;
            }
            if (c == '"') {
                in_string = true;
            } else if (c == '{') {
                expected.push_back('}');
            } else if (c == '[') {
                expected.push_back(']');
            } else if (c == '}' || c == ']') {
                if (expected.empty() || expected.back() != c) {
                    mismatch = true;
                    break;
                }
                expected.pop_back();
                if (expected.empty()) {
                    complete_end = i + 1;
                    break;
                }
                if (cuts.size() == kMaxCutPoints) cuts.pop_front();
                cuts.push_back(CutPoint{i + 1, std::string(expected.rbegin(), expected.rend())});
            }
        }

        if (complete_end) {
            if (auto value = read_lenient(std::string_view(text).substr(s, *complete_end - s))) {
                found.push_back(std::move(*value));
                p = *complete_end;
            } else {
                p = s + 1;
            }
            continue;
        }
        if (mismatch) {
            p = s + 1;
            continue;
        }
        // The text ended inside the candidate: the answer was cut off.
        for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
            std::string mended = text.substr(s, cut->end - s);
            mended += cut->closers;
            if (auto value = read_lenient(mended)) {
                found.push_back(std::move(*value));
                break;
            }
        }
        break;
    }
    return found;
}

}  // namespace quillon::ai
