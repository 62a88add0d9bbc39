#pragma once

#include <nlohmann/json_fwd.hpp>

#include "lumenforge-core/lf-providers/strict_json.h"
#include "lumenforge-core/lf-providers/text_request.h"

namespace lumenforge::providers {

// The compact form of a JSON value, as every request body is sent: ill-formed UTF-8 in a
// string becomes U+FFFD instead of failing on the network thread.
JsonText compact_json(const nlohmann::ordered_json& value);

// The same for a value of the strict reader's kind; members keep their order, and a
// number that is not finite is written as null.
JsonText compact_json(const JsonValue& value);

}  // namespace lumenforge::providers
