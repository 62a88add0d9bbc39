/*
 * Decodes, checks, repairs, encodes and shortens UTF-8. decode_utf8 holds the rules for
 * well-formed sequences; checking, repairing and shortening step through the text by the length it
 * returns, which is at least 1 inside the text, so their loops always end.
 */
#include "core/utf8.h"

namespace quillon {

DecodedChar decode_utf8(std::string_view bytes, std::size_t pos) {
    // Length 0 occurs only here, so a loop must test its position against the size before
    // decoding.
    if (pos >= bytes.size()) return {kReplacementChar, 0, false};
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return {lead, 1, true};

    // Well-formed sequences: the lead byte fixes the length and the range of the
    // second byte; every later byte is 80..BF.
    std::size_t need = 0;
    // The narrowed bounds below keep out longer-than-needed forms (after E0 and F0), surrogates
    // (after ED) and values above U+10FFFF (after F4).
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return {kReplacementChar, 1, false};
    }

    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (pos + i >= bytes.size()) return {kReplacementChar, i, false};
        const unsigned char b = at(i);
        const unsigned char min = i == 1 ? lo : 0x80;
        const unsigned char max = i == 1 ? hi : 0xBF;
        // The length covers only the bytes that fitted, so the offending byte is decoded afresh:
        // E2 82 41 gives an error of length 2 and then "A".
        if (b < min || b > max) return {kReplacementChar, i, false};
        // Each later byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, need + 1, true};
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const DecodedChar c = decode_utf8(bytes, pos);
        if (!c.valid) return false;
        pos += c.length;
    }
    return true;
}

// The result can be longer than the input, as a single bad byte becomes the three bytes of U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const unsigned char b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        const DecodedChar c = decode_utf8(bytes, pos);
        if (c.valid)
            out.append(bytes.substr(pos, c.length));
        else
            append_utf8(out, kReplacementChar);
        pos += c.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they are replaced and the output
    // stays well-formed.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Stops before the character that would pass `limit`: "a€é" with limit 5 adds 1 and 3, then 4 + 2
// exceeds 5, so 4 bytes remain.
std::string_view utf8_prefix(std::string_view bytes, std::size_t limit) {
    if (bytes.size() <= limit) return bytes;
    std::size_t keep = 0;
    while (keep < bytes.size()) {
        const DecodedChar decoded = decode_utf8(bytes, keep);
        if (keep + decoded.length > limit) break;
        keep += decoded.length;
    }
    return bytes.substr(0, keep);
}

}  // namespace quillon
