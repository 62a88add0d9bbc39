#include "lumenforge-core/lf-kb/index_text.h"

#include "lumenforge-core/lf-providers/index_folding.h"

namespace lumenforge::kb {
namespace {

// The ASCII characters with the Unicode White_Space property: tab to carriage return, space.
bool is_ascii_white_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::string fold_for_index(std::string_view text) {
    // White-space runs become one space; none is kept at either end. Words are copied
    // whole; the first byte outside ASCII hands the text to the full folding.
    std::string out;
    out.reserve(text.size());
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        while (at < end && is_ascii_white_space(static_cast<unsigned char>(*at))) ++at;
        const char* const word = at;
        while (at < end && !is_ascii_white_space(static_cast<unsigned char>(*at))) {
            if (static_cast<unsigned char>(*at) >= 0x80) return providers::fold_index_text(text);
            ++at;
        }
        if (at == word) break;
        if (!out.empty()) out.push_back(' ');
        out.append(word, at);
    }
    return out;
}

}  // namespace lumenforge::kb
