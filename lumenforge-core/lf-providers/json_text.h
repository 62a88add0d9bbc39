#pragma once

#include <nlohmann/json_fwd.hpp>

#include "lumenforge-core/lf-providers/text_request.h"

namespace lumenforge::providers {

// The compact form of a JSON value, as every request body is sent: ill-formed UTF-8 in a
// string becomes U+FFFD instead of failing on the network thread.
JsonText compact_json(const nlohmann::ordered_json& value);

}  // namespace lumenforge::providers
