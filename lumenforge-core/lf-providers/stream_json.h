#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/stream_item.h"
#include "lumenforge-core/lf-providers/strict_json_tree.h"

// Lookups the stream parsers share; included by their sources only.
namespace lumenforge::providers::detail {

// Ordered, so that tool arguments keep the keys in the order the model wrote them.
using json = nlohmann::ordered_json;

// Chunks are accepted only as one whole strict JSON value with white space around it.
inline std::optional<json> parse_chunk(const std::string& data) {
    auto value = read_strict_json_tree<json>(data);
    if (!value) return std::nullopt;
    return std::move(*value);
}

// The member `key` of an object; nothing for a value that is not an object.
inline const json* member(const json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

inline const json* member(const json* value, const char* key) {
    return value ? member(*value, key) : nullptr;
}

inline const std::string* string_member(const json* value, const char* key) {
    const json* found = member(value, key);
    return found && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// A JSON integer from 0 to 2^64-1; fractions, negative numbers and other types are not.
inline std::optional<std::uint64_t> as_count(const json* value) {
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    const auto signed_value = value->get<std::int64_t>();
    if (signed_value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(signed_value);
}

// A JSON pointer of fixed tokens; a missing member, an index out of range or a step
// through a value that is neither object nor array resolves to nothing.
inline const json* pointer(const json& value, std::string_view path) {
    const json* at = &value;
    while (!path.empty() && at) {
        path.remove_prefix(1);  // the "/"
        const std::size_t slash = path.find('/');
        const std::string_view token = path.substr(0, slash);
        path = slash == path.npos ? std::string_view() : path.substr(slash);
        if (at->is_object()) {
            const auto found = at->find(std::string(token));
            at = found == at->end() ? nullptr : &*found;
        } else if (at->is_array() && token.size() == 1 && token[0] >= '0' && token[0] <= '9') {
            // The parsers only ever look at the first few elements.
            const auto index = static_cast<std::size_t>(token[0] - '0');
            at = index < at->size() ? &(*at)[index] : nullptr;
        } else {
            at = nullptr;
        }
    }
    return at;
}

// The failure of a chunk that carries an "error" member: classified as an error body
// without an HTTP status, cleaned of the call's `keys`.
std::unexpected<ProviderError> error_chunk(const std::string& data, std::span<const std::string> keys);

inline StreamEvent event(StreamEvent::Value value) {
    return StreamEvent{std::move(value)};
}

inline StopReason stop_reason_or_end(std::uint8_t stop_reason) {
    return stop_reason > 3 ? StopReason::End : static_cast<StopReason>(stop_reason);
}

inline std::string dump_compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace lumenforge::providers::detail
