#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Removes emoji pictographs from an assistant answer as it streams in, leaving code spans
// and fenced blocks untouched. It reads one code point at a time with one code point of
// look-ahead and carries its state across pieces, so its result does not depend on where
// the provider split the text.
namespace quillon::ai {

inline constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

struct AnswerTextFilter {
    std::string out;                   // produced and not yet taken by the caller
    std::string ticks;                 // a run of backticks read but not yet written
    char32_t last = kNoCodePoint;      // the last code point fed
    char32_t deferred = kNoCodePoint;  // a U+FE0F waiting for the code point after it
    bool dropped = false;              // some code point was removed
    bool in_fence = false;
    bool in_code = false;
    bool at_line_start = false;  // the last code point fed that was not a backtick was a line feed

    void reset() { *this = AnswerTextFilter{}; }
};

// Whether `c` is one of the pictographs the filter removes.
bool is_answer_emoji(char32_t c);

// Feeds one code point; `next` is the one after it in the same piece, or kNoCodePoint.
void filter_answer_char(AnswerTextFilter& filter, char32_t c, char32_t next);

// Feeds one streamed piece; the caller then takes `filter.out`.
void filter_answer_piece(AnswerTextFilter& filter, std::string_view piece);

// Ends the answer: what is held back goes to `message`, together with `out`, and the
// filter is reset.
void finish_answer_filter(AnswerTextFilter& filter, std::string& message);

// Runs a fresh filter over a whole text; the text stays as it is when nothing was removed.
void filter_answer_text(std::string& text);

}  // namespace quillon::ai
