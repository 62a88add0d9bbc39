/*
 * Splits text into words in one pass over its decoded characters, copying out each run of word
 * characters.
 */
#include "ai/tasks/question_words.h"

#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::ai {

namespace {

bool is_word_char(char32_t c) {
    return c == U'\'' || c == 0x2019 || unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

}  // namespace

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = std::string_view::npos;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const DecodedChar c = decode_utf8(text, pos);
        // Ill-formed bytes end a word just as a space does.
        const bool word = c.valid && is_word_char(c.code_point);
        if (word && start == std::string_view::npos) start = pos;
        if (!word && start != std::string_view::npos) {
            words.emplace_back(text.substr(start, pos - start));
            start = std::string_view::npos;
        }
        pos += c.length;
    }
    // A word reaching the end of the text meets no separator, so the loop leaves it to be added
    // here.
    if (start != std::string_view::npos) words.emplace_back(text.substr(start));
    return words;
}

}  // namespace quillon::ai
