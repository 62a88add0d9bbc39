#include "lumenforge-core/lf-providers/json_text.h"

#include <nlohmann/json.hpp>

namespace lumenforge::providers {

JsonText compact_json(const nlohmann::ordered_json& value) {
    return JsonText{value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

}  // namespace lumenforge::providers
