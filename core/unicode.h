#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The program's one door to the Unicode database (case mapping, normalisation,
// character properties and text boundaries), always with root-locale rules so that
// results do not depend on the user's language settings. Texts are UTF-8; ill-formed
// bytes count as U+FFFD.
namespace quillon::unicode {

// The White_Space property (NBSP, U+2003 and U+3000 are, U+200B is not).
bool is_white_space(char32_t c);

// `text` without the White_Space characters at its two ends.
std::string_view trim_white_space(std::string_view text);
// `text` without the White_Space characters at its start, or at its end.
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// The runs of `text` between runs of White_Space characters, as views into it: table
// lines whose fields may be separated by any blanks.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// The first `count` characters (scalar values) of `text`, never cut inside one; an
// ill-formed subpart counts as one character.
std::string_view first_scalars(std::string_view text, std::size_t count);

// Full case mappings, which may change the length ("ß" upper is "SS").
std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);

// Simple (one-to-one) lower-case mapping of one character ("É" → "é", "ẞ" → "ß").
char32_t simple_lower(char32_t c);

// One character of a text prepared for matching without regard to case or accents.
struct MatchChar {
    char32_t cased = 0;        // the character, a Latin letter without its diacritics
    char32_t lower = 0;        // the same, simply lower-cased
    std::uint32_t offset = 0;  // byte offset in the text of the character it comes from
};

// `text` folded for matching: ill-formed bytes read as U+FFFD, Latin letters lose their
// diacritics ("É" → "E", "ǖ" → "u"; "ø" has no base letter and stays), and combining diacritics after a Latin letter
// are dropped, so "Café" written precomposed or decomposed folds alike. Replaces the contents of `out`.
void fold_for_matching(std::string_view text, std::vector<MatchChar>& out);

// Canonical composition (NFC).
std::string nfc(std::string_view text);

// The Alphabetic property.
bool is_alphabetic(char32_t c);

// General category Nd, Nl or No ("7", "Ⅻ", "½").
bool is_numeric(char32_t c);

// Whether any character of `text` lies in the Arabic-script blocks U+0600..U+06FF,
// U+0750..U+077F, U+08A0..U+08FF, U+FB50..U+FDFF or U+FE70..U+FEFF: views that hold such
// text draw it in the family that carries those letters.
bool has_arabic_script(std::string_view text);

// Columns a character covers in a terminal grid: 2 for East Asian Wide and Fullwidth, 0 for
// marks (Mn, Me), format characters (Cf), U+200B..U+200D and the variation selectors
// U+FE00..U+FE0F, 1 for everything else.
int char_width(char32_t c);

// The user-perceived characters of `text`, in order, as views into it.
std::vector<std::string_view> graphemes(std::string_view text);

// One piece of text between two word boundaries.
struct WordSegment {
    std::string_view text;
    bool is_word = false;  // letters, digits or ideographs, as opposed to spaces and punctuation
};

// `text` cut at its word boundaries; the segments cover it exactly.
std::vector<WordSegment> word_segments(std::string_view text);

// A place where a line may end (UAX #14): the byte offset after which the next line would
// start; `mandatory` after a line feed or another hard break.
struct LineBreak {
    std::size_t offset = 0;
    bool mandatory = false;
};

// The line-break opportunities of `text` in order; the last is always its end.
std::vector<LineBreak> line_breaks(std::string_view text);

}  // namespace quillon::unicode

// Bidirectional text (UAX #9) and paragraph separators, for line layout.
namespace quillon::unicode {

// Whether `c` has bidirectional class B (paragraph separator): LF, CR, U+001C..U+001E,
// U+0085 NEL and U+2029 among others.
bool is_paragraph_separator(char32_t c);

// One directional run of a line, as a byte range of the text.
struct BidiRun {
    std::size_t start = 0;
    std::size_t end = 0;
    bool right_to_left = false;
};

// The directional runs of `text` (one paragraph, direction from its first strong
// character, left to right when it has none) in visual order, left to right.
std::vector<BidiRun> bidi_visual_runs(std::string_view text);

}  // namespace quillon::unicode
