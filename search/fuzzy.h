#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/unicode.h"

// The program's two fuzzy matchers. Both score a text by the best way of finding a query
// word's characters in it, in order: every matched character earns points, more when it
// starts a word (after white space or another non-alphanumeric character, or at a change
// from lower to upper case), more when it continues a run, twice as much for the word's
// first character, and the gaps between matched characters cost points. Where a match
// starts in the text earns nothing of its own. Letter case and the diacritics of Latin
// letters are compared through core/unicode's matching fold.
namespace quillon::search {

// A candidate text prepared for matching: ASCII text is matched in place, anything else
// through its folded characters (ill-formed bytes read as U+FFFD).
class MatchText {
public:
    MatchText() = default;
    explicit MatchText(std::string_view text) { assign(text); }

    // Prepares `text`, which must stay alive while this is matched; buffers are reused.
    void assign(std::string_view text);
    // Matches `text` through the folded characters another text prepared for it, which
    // must stay alive while this is matched; nothing is copied.
    void borrow(std::string_view text, bool ascii, std::span<const unicode::MatchChar> folded) {
        text_ = text;
        ascii_ = ascii;
        borrowed_ = folded;
        borrowing_ = true;
    }

    std::string_view text() const { return text_; }
    bool is_ascii() const { return ascii_; }
    std::span<const unicode::MatchChar> folded() const {
        return borrowing_ ? borrowed_ : std::span<const unicode::MatchChar>(folded_);
    }

private:
    std::string_view text_;
    bool ascii_ = true;
    bool borrowing_ = false;
    std::span<const unicode::MatchChar> borrowed_;
    std::vector<unicode::MatchChar> folded_;
};

// How the words of a subsequence pattern treat letter case.
enum class CaseRule : std::uint8_t {
    Smart,   // a word holding an upper-case letter matches case-sensitively
    Ignore,  // every word ignores case
};

// A query for the subsequence matcher of the folder filter and the pickers. Words are
// separated by spaces and must all match; a leading "!" excludes the items that hold the
// word, a leading "^" anchors it at the start of the text, a leading "'" asks for it as
// one piece, a trailing "$" anchors it at the end; a backslash makes a space or one of
// these signs (or itself) plain. Words with nothing left after their signs are dropped.
class SubsequencePattern {
public:
    static SubsequencePattern parse(std::string_view query, CaseRule rule);

    // Whether no word is left; such a pattern matches every text with score 0.
    bool is_empty() const { return words_.empty(); }

    // The text's score (higher is better), or nothing when it does not match.
    std::optional<std::uint32_t> score(const MatchText& text) const;

    enum class Kind : std::uint8_t { Fuzzy, Substring, Prefix, Suffix, Exact };
    struct Word {
        std::vector<char32_t> chars;  // folded: lower case unless case_sensitive
        Kind kind = Kind::Fuzzy;
        bool negated = false;
        bool case_sensitive = false;
    };
    const std::vector<Word>& words() const { return words_; }

private:
    std::vector<Word> words_;
};

// How many query characters a typo-tolerant query may leave unmatched: 0 for 1 to 3
// non-white-space characters, 1 for 4 to 7, 2 for 8 to 11, 3 for 12 or more.
unsigned typo_allowance(std::size_t non_white_space_chars);

// A query for the typo-tolerant matcher of the name index. Words are split at white
// space and must all match, case is ignored and no character is a sign (names hold "!"
// and "^"). A typo is a query character left unmatched, so a wrong, extra or swapped
// letter costs one; the typos of all words together stay within the allowance, and
// each word keeps at least one matched character.
class TypoPattern {
public:
    TypoPattern(std::string_view query, unsigned max_typos);

    bool is_empty() const { return words_.empty(); }

    // The text's score, saturated to 16 bits, or nothing when it does not match.
    std::optional<std::uint16_t> score(const MatchText& text) const;

    // The byte offsets in the text of the characters that the best match uses, ascending
    // and without repeats, or nothing when the text does not match.
    std::optional<std::vector<std::uint32_t>> matched_offsets(const MatchText& text) const;

private:
    std::vector<std::vector<char32_t>> words_;  // folded to lower case
    unsigned max_typos_ = 0;
};

}  // namespace quillon::search
