#pragma once

#include <string>
#include <string_view>

namespace quillon {

// `text` with the ASCII letters A–Z lower-cased and every other byte as it is: for
// protocol words and names compared without case, never for user text (see core/unicode).
inline std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace quillon
