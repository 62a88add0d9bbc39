#include "lumenforge-core/lf-kb/index_text.h"

#include <algorithm>

#include "lumenforge-core/lf-providers/index_folding.h"

namespace lumenforge::kb {
namespace {

// The ASCII characters with the Unicode White_Space property: tab to carriage return, space.
bool is_ascii_white_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::string fold_for_index(std::string_view text) {
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return providers::fold_index_text(text);
    // White-space runs become one space; none is kept at either end.
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (char c : text) {
        if (is_ascii_white_space(static_cast<unsigned char>(c))) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

}  // namespace lumenforge::kb
