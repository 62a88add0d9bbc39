#pragma once

#include <string>
#include <string_view>

// Folding for the knowledge base's full-text index, so that the variant letter forms of
// Persian and Arabic writing match: Arabic forms become Persian ones, hamza forms their
// bare letters, vowel marks and tatweel vanish, Arabic-Indic and Persian digits become
// ASCII, and white-space runs become one space. Both sides of the index must use these.
namespace lumenforge::providers {

// The folded words of `text` joined by single spaces; U+200C becomes `zwnj_replacement`
// first, so " " splits a word there and "" joins its two sides.
std::string fold_index_words(std::string_view text, std::string_view zwnj_replacement);

// What the index stores: the spaced form, and when the text holds U+200C also a line
// feed and the joined form, so that either spelling finds it.
std::string fold_index_text(std::string_view text);

}  // namespace lumenforge::providers
