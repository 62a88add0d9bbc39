#pragma once

#include <string>
#include <string_view>

#include "app/settings/copy.h"

namespace quillon::app::ai::hub {

// The assistant's catalogue text under `key` (section "ai"), with the product name
// filled in; a missing key stops the program as copy_str does.
inline std::string ai_text(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::fill_product_name(settings::copy_str(catalog, "ai", key));
}

}  // namespace quillon::app::ai::hub
