#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon::ai {

// The words of a typed question, in order and exactly as written: maximal runs of
// letters, number characters ("3½" is one word) and apostrophes (' and ’, so "don't" is
// one word). Everything else, hyphens and underscores included, separates words.
std::vector<std::string> split_words(std::string_view text);

}  // namespace quillon::ai
