#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "lumenforge-core/lf-providers/strict_json.h"

namespace lumenforge::providers {

// Reads `text` under the strict reader's rules (standard JSON only, no key given twice,
// nesting of 127 at most, nothing after the value) into nlohmann's tree, for the code
// that walks provider replies and protocol messages with that library. `Json` is
// nlohmann::json or nlohmann::ordered_json.
template <class Json>
JsonResult<Json> read_strict_json_tree(std::string_view text);

extern template JsonResult<nlohmann::json> read_strict_json_tree<nlohmann::json>(std::string_view);
extern template JsonResult<nlohmann::ordered_json> read_strict_json_tree<nlohmann::ordered_json>(std::string_view);

}  // namespace lumenforge::providers
