#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One character read from a byte string. An ill-formed sequence reads as U+FFFD
// covering its maximal subpart (the longest prefix that could have begun a valid
// character, at least one byte), so every byte is accounted for exactly once.
struct DecodedChar {
    char32_t code_point = kReplacementChar;
    std::size_t length = 0;  // bytes consumed; 0 only at the end of the text
    bool valid = false;
};

// Reads the character that starts at byte `pos` of `bytes`.
DecodedChar decode_utf8(std::string_view bytes, std::size_t pos);

// Whether `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text, each ill-formed subpart replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The longest start of `bytes` that is at most `limit` bytes long and ends between
// characters (as `decode_utf8` reads them).
std::string_view utf8_prefix(std::string_view bytes, std::size_t limit);

// Appends the UTF-8 form of `code_point` (surrogates and out-of-range values as U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quillon
