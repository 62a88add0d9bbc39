#include "lumenforge-core/lf-providers/index_folding.h"

#include <optional>

#include "core/unicode.h"
#include "core/utf8.h"

namespace lumenforge::providers {

namespace {

constexpr char32_t kZeroWidthNonJoiner = 0x200C;
constexpr std::string_view kZwnjBytes = "\xE2\x80\x8C";

// The folded form of one character other than U+200C: a character, or nothing when it is
// dropped.
std::optional<char32_t> fold_char(char32_t c) {
    switch (c) {
        case 0x0623:  // alef with hamza above
        case 0x0625:  // alef with hamza below
        case 0x0671:  // alef wasla
            return 0x0627;
        case 0x0624:  // waw with hamza above
            return 0x0648;
        case 0x0626:  // yeh with hamza above
        case 0x0649:  // alef maksura
        case 0x064A:  // Arabic yeh
            return 0x06CC;
        case 0x0629:  // teh marbuta
        case 0x06C0:  // heh with yeh above
            return 0x0647;
        case 0x0643:  // Arabic kaf
            return 0x06A9;
        case 0x0640:  // tatweel
        case 0x0670:  // superscript alef
            return std::nullopt;
        default:
            break;
    }
    if (c >= 0x064B && c <= 0x065F) return std::nullopt;  // vowel marks, shadda, sukun
    if (c >= 0x0660 && c <= 0x0669) return U'0' + (c - 0x0660);
    if (c >= 0x06F0 && c <= 0x06F9) return U'0' + (c - 0x06F0);
    return c;
}

}  // namespace

std::string fold_index_words(std::string_view text, std::string_view zwnj_replacement) {
    std::string mapped;
    mapped.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            mapped.push_back(static_cast<char>(byte));
            ++pos;
            continue;
        }
        const quillon::DecodedChar c = quillon::decode_utf8(text, pos);
        if (!c.valid) {
            quillon::append_utf8(mapped, quillon::kReplacementChar);
        } else if (c.code_point == kZeroWidthNonJoiner) {
            mapped.append(zwnj_replacement);
        } else if (const auto folded = fold_char(c.code_point)) {
            if (*folded == c.code_point)
                mapped.append(text.substr(pos, c.length));
            else
                quillon::append_utf8(mapped, *folded);
        }
        pos += c.length;
    }

    std::string out;
    out.reserve(mapped.size());
    bool gap = false;  // white space seen since the last word character
    for (std::size_t pos = 0; pos < mapped.size();) {
        const quillon::DecodedChar c = quillon::decode_utf8(mapped, pos);
        if (quillon::unicode::is_white_space(c.code_point)) {
            gap = true;
        } else {
            if (gap && !out.empty()) out.push_back(' ');
            gap = false;
            out.append(mapped, pos, c.length);
        }
        pos += c.length;
    }
    return out;
}

std::string fold_index_text(std::string_view text) {
    std::string spaced = fold_index_words(text, " ");
    if (text.find(kZwnjBytes) == std::string_view::npos) return spaced;
    spaced.push_back('\n');
    spaced.append(fold_index_words(text, ""));
    return spaced;
}

}  // namespace lumenforge::providers
