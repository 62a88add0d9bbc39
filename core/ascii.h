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

// `text` without the ASCII white space (space, tab, line feed, carriage return, form feed,
// vertical tab) at either end: for protocol, configuration and system text; user text is
// trimmed by core/unicode's trim_white_space.
inline std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace quillon
