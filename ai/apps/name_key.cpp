#include "ai/apps/name_key.h"

#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::ai {

bool kept_in_name_key(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    return c > 0xA9 && (unicode::is_alphabetic(c) || unicode::is_numeric(c));
}

std::string app_name_key(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const DecodedChar decoded = decode_utf8(name, pos);
        if (decoded.length == 0) break;
        // An ill-formed sequence reads as U+FFFD, which is neither a letter nor a digit.
        // Each character on its own: no mapping here looks at its neighbours.
        if (decoded.valid && kept_in_name_key(decoded.code_point))
            key += unicode::to_lower_full(name.substr(pos, decoded.length));
        pos += decoded.length;
    }
    return key;
}

std::string link_host(std::string_view url) {
    constexpr std::string_view kHttps = "https://";
    if (url.starts_with(kHttps)) url.remove_prefix(kHttps.size());
    return std::string(url.substr(0, url.find_first_of("/?#")));
}

}  // namespace quillon::ai
