/*
 * Serialises JSON values into the one-line text of a request. A value of the strict reader's kind
 * is first rebuilt recursively as an ordered nlohmann value; both overloads then end in the same
 * dump call, so spacing and the handling of broken UTF-8 cannot differ between them.
 */
#include "lumenforge-core/lf-providers/json_text.h"

#include <nlohmann/json.hpp>

namespace lumenforge::providers {
namespace {

// Values come from code or from the strict reader, so nesting is 127 levels at most.
nlohmann::ordered_json to_nlohmann(const JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::Null:
            return nullptr;
        case JsonValue::Kind::Boolean:
            return *value.get_if<bool>();
        // Unsigned and negative integers keep their own 64-bit types, so 18446744073709551615 is
        // written exactly instead of being rounded through a double.
        case JsonValue::Kind::Unsigned:
            return *value.get_if<std::uint64_t>();
        case JsonValue::Kind::Negative:
            return *value.get_if<std::int64_t>();
        case JsonValue::Kind::Float:
            return *value.get_if<double>();
        case JsonValue::Kind::String:
            return *value.get_if<std::string>();
        case JsonValue::Kind::Array: {
            nlohmann::ordered_json out = nlohmann::ordered_json::array();
            for (const JsonValue& element : *value.get_if<JsonValue::Array>()) out.push_back(to_nlohmann(element));
            return out;
        }
        case JsonValue::Kind::Object: {
            nlohmann::ordered_json out = nlohmann::ordered_json::object();
            for (const JsonMember& member : *value.get_if<JsonValue::Object>())
                out[member.key] = to_nlohmann(member.value);
            return out;
        }
    }
    return nullptr;
}

}  // namespace

JsonText compact_json(const nlohmann::ordered_json& value) {
    return JsonText{value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

JsonText compact_json(const JsonValue& value) {
    return compact_json(to_nlohmann(value));
}

}  // namespace lumenforge::providers
