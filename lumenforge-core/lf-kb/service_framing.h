#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "lumenforge-core/lf-providers/strict_json.h"

// The knowledge service's framing: one compact JSON-RPC 2.0 request per line, and one
// answer line read back as exactly one strict JSON value.
namespace lumenforge::kb {

// The request's line, line feed included.
std::string service_request_line(std::uint64_t id, std::string_view method, providers::JsonValue params);

// An answer line as its JSON value, or why it is none in the words the service's
// peers use ("expected value at line 1 column 1").
std::expected<providers::JsonValue, std::string> read_service_answer_line(std::string_view line);

}  // namespace lumenforge::kb
