#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "lumenforge-core/lf-providers/strict_json_tree.h"
#include "lumenforge-core/lf-providers/text_request.h"

// Small pieces the request builders share; included by their sources only, so the JSON
// library stays out of every public header.
namespace lumenforge::providers::detail {

using ordered_json = nlohmann::ordered_json;

// A JsonText carried by a request, as a value to embed; text that is not JSON is null.
inline ordered_json embedded_json(const JsonText& text) {
    auto value = read_strict_json_tree<ordered_json>(text.text);
    if (!value) return nullptr;
    return std::move(*value);
}

// A 32-bit temperature widened to 64 bits; the writer gives its shortest round-trip text
// and writes a value that is not finite as null.
inline ordered_json temperature_json(float temperature) {
    return static_cast<double>(temperature);
}

}  // namespace lumenforge::providers::detail
