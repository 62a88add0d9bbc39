/*
 * Ranks texts against typed queries in two ways. SubsequencePattern splits a query into words with
 * optional signs and scores each by a gapped or an anchored match; TypoPattern lets characters of
 * its words go unmatched and shares that allowance between the words. Both read a MatchText
 * through visit_chars, so the same templates serve ASCII bytes and folded characters. Gapped
 * matches of longer words go through align, which fills a table in per-thread buffers. For several
 * words TypoBudget picks how many typos each one takes, and matched_offsets uses that choice to
 * have backtrack recover the matched characters.
 */
#include "search/fuzzy.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <string>
#include <utility>

#include "core/utf8.h"

namespace quillon::search {
namespace {

// The other scores are set in relation to this one. The boundary bonuses come out as 8 after
// punctuation, 9 after a delimiter and 10 after white space.
constexpr int kScoreMatch = 16;
constexpr int kGapStart = -3;
constexpr int kGapExtension = -1;
constexpr int kBonusBoundary = kScoreMatch / 2;              // a word start after punctuation
constexpr int kBonusBoundaryWhite = kBonusBoundary + 2;      // a word start after white space
constexpr int kBonusBoundaryDelimiter = kBonusBoundary + 1;  // a word start after "/,:;|"
constexpr int kBonusNonWord = kBonusBoundary;                // punctuation matched itself
constexpr int kBonusCamel = kBonusBoundary + kGapExtension;  // "fooBar", "file2"
// Comes to 4, exactly what a gap of two columns costs.
constexpr int kBonusConsecutive = -(kGapStart + kGapExtension);
constexpr int kFirstCharMultiplier = 2;
// A query character left unmatched costs more than any gap a short name can hold, so a
// match without typos nearly always ranks above one with a typo.
constexpr int kTypoPenalty = kScoreMatch + kBonusBoundary;
// Marks a cell or word without any alignment. It lies far below real scores yet far enough from
// INT_MIN that a penalty added to it could not overflow. Callers test with > before they build on
// a score.
constexpr int kUnreachable = INT_MIN / 4;

// The order matters: is_word takes everything from Lower on as part of a word, so a new class must
// go on the correct side of it.
enum class CharClass : std::uint8_t { White, Delimiter, NonWord, Lower, Upper, Number };

// Built at compile time. Whatever no branch names stays NonWord, underscore included, so the b of
// "foo_bar" counts as a word start.
constexpr std::array<CharClass, 128> kAsciiClasses = [] {
    std::array<CharClass, 128> classes{};
    for (int c = 0; c < 128; ++c) {
        CharClass k = CharClass::NonWord;
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            k = CharClass::White;
        else if (c == '/' || c == ',' || c == ':' || c == ';' || c == '|')
            k = CharClass::Delimiter;
        else if (c >= 'a' && c <= 'z')
            k = CharClass::Lower;
        else if (c >= 'A' && c <= 'Z')
            k = CharClass::Upper;
        else if (c >= '0' && c <= '9')
            k = CharClass::Number;
        classes[c] = k;
    }
    return classes;
}();

constexpr std::array<char32_t, 128> kAsciiLower = [] {
    std::array<char32_t, 128> lower{};
    for (int c = 0; c < 128; ++c) lower[c] = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return lower;
}();

// A letter with no separate lower-case form, as in scripts without case, counts as Lower. Numbers
// are tested before letters, so a character that is both is a Number.
CharClass class_of(char32_t c) {
    if (c < 0x80) return kAsciiClasses[c];
    if (unicode::is_white_space(c)) return CharClass::White;
    if (unicode::is_numeric(c)) return CharClass::Number;
    if (unicode::is_alphabetic(c)) return unicode::simple_lower(c) != c ? CharClass::Upper : CharClass::Lower;
    return CharClass::NonWord;
}

bool is_word(CharClass c) {
    return c >= CharClass::Lower;
}

// What matching a character is worth because of the one before it. In "fooBar" the B gets 7 for
// Lower to Upper, in "file2" the 2 gets 7 for a digit after a letter, and the second T of "HTTP"
// gets 0. White space and punctuation earn a bonus whatever comes before them.
int bonus_for(CharClass prev, CharClass cur) {
    if (is_word(cur)) {
        switch (prev) {
            case CharClass::White:
                return kBonusBoundaryWhite;
            case CharClass::Delimiter:
                return kBonusBoundaryDelimiter;
            case CharClass::NonWord:
                return kBonusBoundary;
            default:
                break;
        }
        if ((prev == CharClass::Lower && cur == CharClass::Upper) ||
            (prev != CharClass::Number && cur == CharClass::Number))
            return kBonusCamel;
        return 0;
    }
    return cur == CharClass::White ? kBonusBoundaryWhite : kBonusNonWord;
}

// The two shapes of a prepared text, read the same way by the algorithms below.
struct AsciiChars {
    // Borrowed from the MatchText, which has to outlive this view. The bytes index 128-entry
    // tables, so the view is valid only for text that is_ascii accepts.
    const unsigned char* s;
    std::size_t n;
    std::size_t size() const { return n; }
    char32_t at(std::size_t i, bool cased) const { return cased ? s[i] : kAsciiLower[s[i]]; }
    CharClass class_at(std::size_t i) const { return kAsciiClasses[s[i]]; }
    std::uint32_t offset(std::size_t i) const { return static_cast<std::uint32_t>(i); }
};

struct FoldedChars {
    const unicode::MatchChar* s;
    std::size_t n;
    std::size_t size() const { return n; }
    char32_t at(std::size_t i, bool cased) const { return cased ? s[i].cased : s[i].lower; }
    // Classes come from the cased form even when matching ignores case; the lower-cased one would
    // hide the step from Lower to Upper.
    CharClass class_at(std::size_t i) const { return class_of(s[i].cased); }
    // A column here counts folded characters, so the place in the text has to be looked up,
    // whereas for ASCII both numbers are the same.
    std::uint32_t offset(std::size_t i) const { return s[i].offset; }
};

// The branch is taken at run time, so f must return the same type for both shapes. The lambdas
// passed in spell out their return type for that reason.
template <typename F>
decltype(auto) visit_chars(const MatchText& text, F&& f) {
    if (text.is_ascii())
        return f(AsciiChars{reinterpret_cast<const unsigned char*>(text.text().data()), text.text().size()});
    return f(FoldedChars{text.folded().data(), text.folded().size()});
}

// How a cell of the alignment table was reached, for recovering the matched characters.
enum Step : std::uint8_t { kNone = 0, kMatch = 1, kSkip = 2, kCarry = 3 };

// Buffers kept between calls to save allocations. Their contents mean nothing once align returns.
struct Scratch {
    std::vector<int> bonus;
    std::vector<int> prev_score, cur_score;
    std::vector<std::uint16_t> prev_run, cur_run;
};

// One set for each thread, so that texts can be scored on several threads at once.
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// Best alignments of `word` in the columns [lo, hi) of `chars`, for 0 to `max_typos`
// unmatched word characters: `best[t]` is the best score with exactly t of them
// (kUnreachable when there is none) and `best_end[t]` the column where it was reached.
// The table is filled row by row (one row per word character): a cell holds the best
// score of the word so far with its last matched character at or before the column,
// carrying a gap penalty for every column passed since. With `trace`, every cell's step
// is kept so that `backtrack` can recover the matched columns.
template <typename Chars>
void align(const std::vector<char32_t>& word, bool cased, const Chars& chars, std::size_t lo, std::size_t hi,
           int max_typos, std::span<int> best, std::span<std::size_t> best_end, std::vector<std::uint8_t>* trace) {
    const std::size_t m = word.size();
    // Must not be 0, because the row pointers below address the first cell of a row. The callers
    // pass at least one column.
    const std::size_t w = hi - lo;
    const std::size_t rows = static_cast<std::size_t>(max_typos) + 1;
    std::fill(best.begin(), best.end(), kUnreachable);
    Scratch& s = scratch();
    s.bonus.resize(w);
    // The window may begin inside a word, so the first bonus looks at the column before it. The
    // start of the text counts as following white space.
    CharClass prev = lo == 0 ? CharClass::White : chars.class_at(lo - 1);
    for (std::size_t j = 0; j < w; ++j) {
        const CharClass cur = chars.class_at(lo + j);
        s.bonus[j] = bonus_for(prev, cur);
        prev = cur;
    }
    // The previous row is cleared, while the current one is only resized: each of its cells is
    // written before it is read, so leftovers from another word do no harm.
    s.prev_score.assign(rows * w, kUnreachable);
    s.prev_run.assign(rows * w, 0);
    s.cur_score.resize(rows * w);
    s.cur_run.resize(rows * w);
    // The step of word character i with t typos at column j sits at (i * rows + t) * w + j.
    // backtrack and matched_offsets depend on this layout.
    if (trace) trace->assign(m * rows * w, kNone);

    for (std::size_t i = 0; i < m; ++i) {
        const char32_t ch = word[i];
        for (std::size_t t = 0; t < rows; ++t) {
            int* score_row = &s.cur_score[t * w];
            std::uint16_t* run_row = &s.cur_run[t * w];
            // A match comes from the previous word character one column to the left with the same
            // number of typos. A skip comes from the same column with one typo fewer, which row 0
            // doesn't have.
            const int* diag_row = &s.prev_score[t * w];
            const std::uint16_t* diag_run = &s.prev_run[t * w];
            const int* skip_row = t > 0 ? &s.prev_score[(t - 1) * w] : nullptr;
            const std::uint16_t* skip_run = t > 0 ? &s.prev_run[(t - 1) * w] : nullptr;
            std::uint8_t* steps = trace ? &(*trace)[(i * rows + t) * w] : nullptr;
            // Before any column, the only way to have spent t typos on i characters is to
            // have skipped all of them.
            const int all_skipped = i == t ? -static_cast<int>(t) * kTypoPenalty : kUnreachable;
            for (std::size_t j = 0; j < w; ++j) {
                int score = kUnreachable;
                std::uint16_t run = 0;
                std::uint8_t step = kNone;
                // The first column after a match costs 3 and each further one 1, so a gap of three
                // columns costs 5. Carrying leaves run at 0, and that is how the next column knows
                // the gap is already open.
                if (j > 0 && score_row[j - 1] > kUnreachable) {
                    score = score_row[j - 1] + (run_row[j - 1] ? kGapStart : kGapExtension);
                    step = kCarry;
                }
                if (t > 0) {
                    int skip = kUnreachable;
                    std::uint16_t skip_len = 0;
                    // The first character can be skipped at any column for the same price, so text
                    // ahead of the first match costs nothing.
                    if (i == 0) {
                        if (t == 1) skip = -kTypoPenalty;
                    } else if (skip_row[j] > kUnreachable) {
                        skip = skip_row[j] - kTypoPenalty;
                        skip_len = skip_run[j];  // a skipped character does not break a run
                    }
                    // On a tie the skip wins over the carry.
                    if (skip > kUnreachable && skip >= score) {
                        score = skip;
                        run = skip_len;
                        step = kSkip;
                    }
                }
                // The bonus and the length of the run are worked out only for columns that hold
                // this character.
                if (chars.at(lo + j, cased) == ch) {
                    int diag = kUnreachable;
                    std::uint16_t diag_len = 0;
                    if (i == 0) {
                        // The first character has nothing before it, so it starts from 0 in the
                        // row without typos. As that holds for each column, a late first match
                        // isn't charged for the text before it.
                        diag = t == 0 ? 0 : kUnreachable;
                    } else if (j == 0) {
                        // In the first column the earlier characters had no column to match in, so
                        // all of them must have been skipped.
                        diag = all_skipped;
                    } else {
                        diag = diag_row[j - 1];
                        diag_len = diag_run[j - 1];
                    }
                    if (diag > kUnreachable) {
                        int bonus = s.bonus[j];
                        // Only a match of the first word character is doubled. If that one was
                        // skipped, the next match gets its plain bonus.
                        if (i == 0) bonus *= kFirstCharMultiplier;
                        std::uint16_t consecutive = static_cast<std::uint16_t>(diag_len + 1);
                        if (consecutive > 1) {
                            // The bonus of the column where the run began. Later characters of the
                            // run inherit it: "foo" against the text "foo" scores 36 for the f,
                            // then 16 + 10 twice, 88 in all.
                            const int run_start = s.bonus[j + 1 - consecutive];
                            // For "y/b" in "xy/b" the y starts a run worth 0, the slash with 8
                            // restarts it, and the b after a delimiter restarts it again with 9.
                            if (bonus >= kBonusBoundary && bonus > run_start)
                                consecutive = 1;  // a stronger word start begins a run of its own
                            else
                                bonus = std::max({bonus, kBonusConsecutive, run_start});
                        }
                        const int matched = diag + kScoreMatch + bonus;
                        // Ties go to the match, so that its run can go on in the next row.
                        if (matched >= score) {
                            score = matched;
                            run = consecutive;
                            step = kMatch;
                        }
                    }
                }
                score_row[j] = score;
                run_row[j] = run;
                if (steps) steps[j] = step;
                // Only the row of the last word character gives final scores. The strict
                // comparison keeps the leftmost column among equal ones.
                if (i + 1 == m && score > best[t]) {
                    best[t] = score;
                    best_end[t] = j;
                }
            }
        }
        // The finished row becomes the previous one, and the old values left in the other buffer
        // are overwritten by the next pass.
        std::swap(s.prev_score, s.cur_score);
        std::swap(s.prev_run, s.cur_run);
    }
}

// The columns (relative to the aligned window) that the alignment ending at `end` with
// `typos` unmatched characters matched, from last to first.
void backtrack(const std::vector<std::uint8_t>& trace, std::size_t m, std::size_t rows, std::size_t w,
               std::size_t typos, std::size_t end, std::vector<std::size_t>& columns) {
    // Signed, because both counters step below 0 at the start of the word or of the window, and
    // that ends the loop.
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(m) - 1;
    std::ptrdiff_t j = static_cast<std::ptrdiff_t>(end);
    std::size_t t = typos;
    // Follows the steps back from the end. If the column runs out while characters remain, those
    // were all skipped and add no columns.
    while (i >= 0 && j >= 0) {
        switch (trace[(static_cast<std::size_t>(i) * rows + t) * w + static_cast<std::size_t>(j)]) {
            case kMatch:
                columns.push_back(static_cast<std::size_t>(j));
                --i;
                --j;
                break;
            // A skipped character uses up no column, so the walk stays in place, moves to the
            // character before and gives one typo back.
            case kSkip:
                --i;
                --t;
                break;
            case kCarry:
                --j;
                break;
            default:
                return;
        }
    }
}

// Finds `word` in order in `chars` (greedily) and narrows the columns worth aligning to
// [first place of its first character, last place of its last character].
template <typename Chars>
bool subsequence_window(const std::vector<char32_t>& word, bool cased, const Chars& chars, std::size_t& lo,
                        std::size_t& hi) {
    // For "ab" in "xaabbx" the greedy pass sets lo to 1 and ends with j at 4; trimming the tail
    // from 6 then gives hi 5, so the columns 1 to 4 are aligned. The word must not be empty.
    const std::size_t n = chars.size();
    std::size_t j = 0;
    for (std::size_t i = 0; i < word.size(); ++i, ++j) {
        while (j < n && chars.at(j, cased) != word[i]) ++j;
        // The word isn't in the text in order. lo may have been changed by now, so callers use the
        // bounds only after a true result.
        if (j == n) return false;
        if (i == 0) lo = j;
    }
    // The greedy match ends just before j, so the trimming never needs to pass it.
    hi = n;
    while (hi > j && chars.at(hi - 1, cased) != word.back()) --hi;
    return true;
}

// Score of the word matched as one piece starting at column `at`.
template <typename Chars>
int run_score(const Chars& chars, std::size_t at, std::size_t length) {
    // Follows the same bonus rules as align, without gaps, so that the scores of anchored and
    // fuzzy words can be added up. "bar" in "foo/bar" scores 16 + 18 for the b, then 16 + 9 twice,
    // 84 in all.
    CharClass prev = at == 0 ? CharClass::White : chars.class_at(at - 1);
    int total = 0;
    int run_start = 0;
    std::size_t consecutive = 0;
    for (std::size_t q = 0; q < length; ++q) {
        const CharClass cur = chars.class_at(at + q);
        int bonus = bonus_for(prev, cur);
        prev = cur;
        ++consecutive;
        if (consecutive == 1) {
            run_start = bonus;
        } else if (bonus >= kBonusBoundary && bonus > run_start) {
            // The next character raises this to 2, so it is measured against the new start of the
            // run.
            consecutive = 1;
            run_start = bonus;
        } else {
            bonus = std::max({bonus, kBonusConsecutive, run_start});
        }
        total += kScoreMatch + (q == 0 ? bonus * kFirstCharMultiplier : bonus);
    }
    return total;
}

// Doesn't check the end of the text: at plus the word's length must not exceed it. anchored_score
// makes sure of that.
template <typename Chars>
bool equal_at(const std::vector<char32_t>& word, bool cased, const Chars& chars, std::size_t at) {
    for (std::size_t q = 0; q < word.size(); ++q)
        if (chars.at(at + q, cased) != word[q]) return false;
    return true;
}

// Best score of a word that is not fuzzy, or kUnreachable when it is not found.
template <typename Chars>
int anchored_score(const SubsequencePattern::Word& word, const Chars& chars) {
    using Kind = SubsequencePattern::Kind;
    const std::size_t n = chars.size();
    const std::size_t m = word.chars.size();
    // Also keeps n - m from wrapping around below.
    if (m > n) return kUnreachable;
    const bool cased = word.case_sensitive;
    switch (word.kind) {
        case Kind::Prefix:
            return equal_at(word.chars, cased, chars, 0) ? run_score(chars, 0, m) : kUnreachable;
        case Kind::Suffix:
            return equal_at(word.chars, cased, chars, n - m) ? run_score(chars, n - m, m) : kUnreachable;
        case Kind::Exact:
            return m == n && equal_at(word.chars, cased, chars, 0) ? run_score(chars, 0, m) : kUnreachable;
        // Substring words end up here, as score sends fuzzy ones elsewhere. Each place is tried,
        // overlapping ones too, since a later one may begin at a better word start. Reading the
        // first character is fine because parse drops empty words.
        default: {
            int best = kUnreachable;
            for (std::size_t at = 0; at + m <= n; ++at)
                if (chars.at(at, cased) == word.chars[0] && equal_at(word.chars, cased, chars, at))
                    best = std::max(best, run_score(chars, at, m));
            return best;
        }
    }
}

template <typename Chars>
int fuzzy_score(const std::vector<char32_t>& word, bool cased, const Chars& chars) {
    // Gives what align would give, without a table: 'b' in "foo bar" scores 16 + 2 * 10 = 36.
    if (word.size() == 1) {
        // One character: its best place is the one with the highest bonus.
        int best = kUnreachable;
        CharClass prev = CharClass::White;
        for (std::size_t j = 0; j < chars.size(); ++j) {
            const CharClass cur = chars.class_at(j);
            if (chars.at(j, cased) == word[0])
                best = std::max(best, kScoreMatch + bonus_for(prev, cur) * kFirstCharMultiplier);
            prev = cur;
        }
        return best;
    }
    std::size_t lo = 0;
    std::size_t hi = 0;
    // The order of the tests matters, as subsequence_window reads the last character of the word.
    if (word.empty() || !subsequence_window(word, cased, chars, lo, hi)) return kUnreachable;
    int best = kUnreachable;
    std::size_t end = 0;
    // No typos means a single row, so best and end can be plain variables seen as spans of one.
    align(word, cased, chars, lo, hi, 0, std::span<int>(&best, 1), std::span<std::size_t>(&end, 1), nullptr);
    return best;
}

// A word's characters folded for matching: case kept and lower-cased.
struct FoldedWord {
    // Both lists have the same length, and each index stands for the same character in both.
    std::vector<char32_t> cased;
    std::vector<char32_t> lower;
};

FoldedWord fold_word(std::string_view text) {
    std::vector<unicode::MatchChar> folded;
    unicode::fold_for_matching(text, folded);
    FoldedWord word;
    for (const auto& c : folded) {
        word.cased.push_back(c.cased);
        word.lower.push_back(c.lower);
    }
    return word;
}

// The characters that a backslash can make plain. In front of anything else, or at the end of the
// query, a backslash stands for itself.
bool is_sign(char c) {
    return c == ' ' || c == '!' || c == '^' || c == '\'' || c == '$' || c == '\\';
}

}  // namespace

void MatchText::assign(std::string_view text) {
    text_ = text;
    borrowing_ = false;
    // The cast is needed because char may be signed, and bytes from 0x80 on would then be negative
    // and pass as ASCII. An empty text counts as ASCII.
    ascii_ = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii_)
        folded_.clear();
    else
        unicode::fold_for_matching(text, folded_);
}

SubsequencePattern SubsequencePattern::parse(std::string_view query, CaseRule rule) {
    // Read the query into characters that remember whether a backslash made them plain.
    struct Piece {
        char c;
        bool plain;
    };
    // There is always a last word to append to, even for an empty query.
    std::vector<std::vector<Piece>> raw_words(1);
    for (std::size_t i = 0; i < query.size(); ++i) {
        const char c = query[i];
        if (c == '\\' && i + 1 < query.size() && is_sign(query[i + 1])) {
            raw_words.back().push_back({query[++i], true});
        } else if (c == ' ') {
            // A run of spaces opens just one new word. A trailing space leaves an empty one, which
            // is dropped below.
            if (!raw_words.back().empty()) raw_words.emplace_back();
        } else {
            raw_words.back().push_back({c, false});
        }
    }

    SubsequencePattern pattern;
    for (auto& pieces : raw_words) {
        Word word;
        std::size_t begin = 0;
        std::size_t end = pieces.size();
        // Looks at begin and end by reference, so each sign found narrows what the next test sees.
        // Characters made plain by a backslash never count as signs.
        const auto sign_at = [&](std::size_t at, char sign) {
            return at < end && begin < end && !pieces[at].plain && pieces[at].c == sign;
        };
        // Signs are read in a fixed order: first '!', then '^' or a quote, and '$' from the end.
        // "!^ab$" thus excludes texts that are exactly "ab", while "'^a" looks for "^a" as it
        // stands.
        if (sign_at(begin, '!')) {
            word.negated = true;
            ++begin;
        }
        bool prefix = false;
        bool substring = false;
        if (sign_at(begin, '^')) {
            prefix = true;
            ++begin;
        } else if (sign_at(begin, '\'')) {
            substring = true;
            ++begin;
        }
        bool suffix = false;
        if (end > begin && sign_at(end - 1, '$')) {
            suffix = true;
            --end;
        }
        // Words made of signs alone, such as "!" or "^$", ask for nothing and are left out.
        if (begin >= end) continue;
        std::string text;
        for (std::size_t i = begin; i < end; ++i) text.push_back(pieces[i].c);
        FoldedWord folded = fold_word(text);
        if (folded.lower.empty()) continue;
        // Decided for each word on its own: under the smart rule "Foo bar" matches Foo with its
        // case and bar without. The list kept below has to fit this flag, because at compares the
        // text in the same form.
        word.case_sensitive = rule == CaseRule::Smart && folded.cased != folded.lower;
        word.chars = word.case_sensitive ? std::move(folded.cased) : std::move(folded.lower);
        if (prefix && suffix)
            word.kind = Kind::Exact;
        else if (prefix)
            word.kind = Kind::Prefix;
        else if (suffix)
            word.kind = Kind::Suffix;
        else if (substring || word.negated)
            word.kind = Kind::Substring;  // "excluded" means "holds it"
        pattern.words_.push_back(std::move(word));
    }
    return pattern;
}

// Every word has to agree, otherwise the text is rejected. A pattern without words accepts each
// text with a score of 0.
std::optional<std::uint32_t> SubsequencePattern::score(const MatchText& text) const {
    return visit_chars(text, [&](const auto& chars) -> std::optional<std::uint32_t> {
        long total = 0;
        for (const Word& word : words_) {
            const int score = word.kind == Kind::Fuzzy ? fuzzy_score(word.chars, word.case_sensitive, chars)
                                                       : anchored_score(word, chars);
            const bool found = score > kUnreachable;
            // Rejects both a wanted word that is missing and an excluded word that is present.
            if (found == word.negated) return std::nullopt;
            if (found) total += score;
        }
        // Long gaps can pull the sum below 0, and the cast would turn a negative number into a
        // huge score.
        return static_cast<std::uint32_t>(std::max(0L, total));
    });
}

// Up to 3 characters allow no typo, 4 to 7 one, 8 to 11 two and longer queries three.
unsigned typo_allowance(std::size_t non_white_space_chars) {
    if (non_white_space_chars >= 12) return 3;
    if (non_white_space_chars >= 8) return 2;
    if (non_white_space_chars >= 4) return 1;
    return 0;
}

namespace {

// Sets the size of the fixed arrays, which have one entry for each number of typos from 0 on. The
// TypoPattern constructor caps its argument to this, so the indexes stay inside.
constexpr std::size_t kMaxTypos = 3;
constexpr std::size_t kLcsWidth = 64;

// The length of the longest common subsequence of `word` and the text, by the
// bit-parallel algorithm of Allison and Dix as Hyyrö gives it; `word` has at most 64
// characters. It bounds from below the typos any alignment needs.
template <typename Chars>
int common_subsequence_length(const std::vector<char32_t>& word, const Chars& chars) {
    // Each mask has bit i set where word[i] is that character. The few others are kept in a short
    // list that is searched in order.
    std::array<std::uint64_t, 128> ascii_masks{};
    std::vector<std::pair<char32_t, std::uint64_t>> other_masks;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (word[i] < 128) {
            ascii_masks[word[i]] |= bit;
            continue;
        }
        auto it =
            std::find_if(other_masks.begin(), other_masks.end(), [&](const auto& p) { return p.first == word[i]; });
        if (it == other_masks.end())
            other_masks.emplace_back(word[i], bit);
        else
            it->second |= bit;
    }
    // Bits turn to 0 as the common subsequence grows. For the word "ab" and the text "b" the mask
    // is 2, and v ends with its lowest bits at 01: one 0 bit, so the length is 1.
    std::uint64_t v = ~std::uint64_t{0};
    for (std::size_t j = 0; j < chars.size(); ++j) {
        // Lower-cased, because the words of a TypoPattern are too.
        const char32_t c = chars.at(j, false);
        std::uint64_t mask = 0;
        if (c < 128) {
            mask = ascii_masks[c];
        } else {
            for (const auto& [ch, bits] : other_masks)
                if (ch == c) mask = bits;
        }
        const std::uint64_t u = v & mask;
        // The sum may wrap around, which is well defined for unsigned numbers: a carry out of the
        // top bit is simply dropped.
        v = (v + u) | (v - u);
    }
    // A shift by 64 would be undefined, so a word of full width gets its mask directly.
    const std::uint64_t low = word.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << word.size()) - 1;
    return std::popcount(~v & low);
}

// Best scores of one typo-tolerant word for each number of typos, or false when no
// alignment within `max_typos` exists. The columns of `best_end` and `trace` count from
// `lo`, the first column worth aligning.
template <typename Chars>
bool typo_word_scores(const std::vector<char32_t>& word, const Chars& chars, int max_typos, std::span<int> best,
                      std::span<std::size_t> best_end, std::size_t& lo, std::vector<std::uint8_t>* trace) {
    // Clears the entries beyond this word's own rows too. The callers read up to their full
    // allowance and reuse the array from word to word.
    std::fill(best.begin(), best.end(), kUnreachable);
    const int m = static_cast<int>(word.size());
    // A word of one character therefore gets no typos at all, and one of three gets two at most.
    const int typos = std::min(max_typos, m - 1);  // every word keeps one matched character
    // Each character that isn't skipped needs a column of its own.
    if (static_cast<int>(chars.size()) < m - typos) return false;
    lo = 0;
    std::size_t hi = chars.size();
    // The narrowing holds only without typos, for otherwise the first or last character may be one
    // of those skipped. With typos the whole text is aligned from column 0.
    if (typos == 0) {
        if (!subsequence_window(word, false, chars, lo, hi)) return false;
    } else if (word.size() <= kLcsWidth && common_subsequence_length(word, chars) < m - typos) {
        return false;
    }
    const auto rows = static_cast<std::size_t>(typos) + 1;
    align(word, false, chars, lo, hi, typos, best.first(rows), best_end.first(rows), trace);
    return std::any_of(best.begin(), best.begin() + typos + 1, [](int s) { return s > kUnreachable; });
}

}  // namespace

TypoPattern::TypoPattern(std::string_view query, unsigned max_typos)
    : max_typos_(std::min<unsigned>(max_typos, kMaxTypos)) {
    // Words are kept lower-cased only, so this pattern always ignores case. Pieces that fold to
    // nothing are dropped.
    for (std::string_view piece : unicode::split_at_white_space(query)) {
        FoldedWord folded = fold_word(piece);
        if (!folded.lower.empty()) words_.push_back(std::move(folded.lower));
    }
}

namespace {

// Spreads the typo allowance over the words: `totals[t]` is the best summed score with t
// typos in all, `spent[k][t]` how many of them word k took there.
struct TypoBudget {
    std::array<long, kMaxTypos + 1> totals;
    std::vector<std::array<std::uint8_t, kMaxTypos + 1>> spent;

    TypoBudget() {
        // LONG_MIN marks a number of typos that can't be reached. Before any word is added only 0
        // typos are possible, with a score of 0.
        totals.fill(LONG_MIN);
        totals[0] = 0;
    }

    // Adds one word's best scores; false when no total within `max_typos` is left.
    bool add(std::span<const int> word_best, unsigned max_typos) {
        // Built apart from totals, so that the sums read below still leave this word out.
        std::array<long, kMaxTypos + 1> next;
        next.fill(LONG_MIN);
        std::array<std::uint8_t, kMaxTypos + 1> own_typos{};
        for (unsigned total = 0; total <= max_typos; ++total) {
            // Tries each split of the typos between this word and the earlier ones. If the first
            // word scores 50 with none and the second needs one for 30, the total for one typo
            // becomes 80 and the total for none is unreachable.
            for (unsigned own = 0; own <= total; ++own) {
                if (totals[total - own] == LONG_MIN || word_best[own] <= kUnreachable) continue;
                const long sum = totals[total - own] + word_best[own];
                // Being strict, this gives the word the fewest typos among equal sums.
                if (sum > next[total]) {
                    next[total] = sum;
                    own_typos[total] = static_cast<std::uint8_t>(own);
                }
            }
        }
        totals = next;
        // One row for each call, so k in spent is the position of the word in the order of adding.
        spent.push_back(own_typos);
        return std::any_of(totals.begin(), totals.begin() + max_typos + 1, [](long v) { return v != LONG_MIN; });
    }

    // max_element returns the first of equal entries, so fewer typos win a tie.
    std::size_t best_total(unsigned max_typos) const {
        return static_cast<std::size_t>(std::max_element(totals.begin(), totals.begin() + max_typos + 1) -
                                        totals.begin());
    }
};

// Clamps before narrowing: -5 becomes 0 and 70000 becomes 65535 instead of wrapping.
std::uint16_t saturate(long score) {
    return static_cast<std::uint16_t>(std::clamp(score, 0L, 65535L));
}

}  // namespace

std::optional<std::uint16_t> TypoPattern::score(const MatchText& text) const {
    // Unlike SubsequencePattern, a query without words matches nothing.
    if (words_.empty()) return std::nullopt;
    return visit_chars(text, [&](const auto& chars) -> std::optional<std::uint16_t> {
        std::array<int, kMaxTypos + 1> best;
        std::array<std::size_t, kMaxTypos + 1> ends;
        std::size_t lo = 0;
        // One word has nobody to share its typos with, so the best entry is the result and the
        // budget isn't needed.
        if (words_.size() == 1) {
            if (!typo_word_scores(words_[0], chars, static_cast<int>(max_typos_), best, ends, lo, nullptr))
                return std::nullopt;
            return saturate(*std::max_element(best.begin(), best.begin() + max_typos_ + 1));
        }
        TypoBudget budget;
        for (const auto& word : words_) {
            if (!typo_word_scores(word, chars, static_cast<int>(max_typos_), best, ends, lo, nullptr))
                return std::nullopt;
            if (!budget.add(best, max_typos_)) return std::nullopt;
        }
        // The last add returned true, so at least one total can be reached here.
        return saturate(budget.totals[budget.best_total(max_typos_)]);
    });
}

std::optional<std::vector<std::uint32_t>> TypoPattern::matched_offsets(const MatchText& text) const {
    if (words_.empty()) return std::nullopt;
    return visit_chars(text, [&](const auto& chars) -> std::optional<std::vector<std::uint32_t>> {
        const std::size_t count = words_.size();
        // The tables of all words are kept, because how many typos each word takes is known only
        // after the last one has been added.
        std::vector<std::vector<std::uint8_t>> traces(count);
        std::vector<std::array<std::size_t, kMaxTypos + 1>> ends(count);
        std::vector<std::size_t> starts(count);
        TypoBudget budget;
        std::array<int, kMaxTypos + 1> best;
        for (std::size_t k = 0; k < count; ++k) {
            if (!typo_word_scores(words_[k], chars, static_cast<int>(max_typos_), best, ends[k], starts[k], &traces[k]))
                return std::nullopt;
            if (!budget.add(best, max_typos_)) return std::nullopt;
        }
        std::size_t total = budget.best_total(max_typos_);
        std::vector<std::size_t> columns;
        std::vector<std::uint32_t> offsets;
        // Goes backwards, since spent[k][total] holds for the words up to k together. Taking off
        // this word's typos leaves the total for the words before it.
        for (std::size_t k = count; k-- > 0;) {
            const auto& word = words_[k];
            const std::size_t typos = budget.spent[k][total];
            // Has to agree with the number of typos that typo_word_scores allows, as the table was
            // laid out with that many rows.
            const std::size_t rows = std::min<std::size_t>(max_typos_, word.size() - 1) + 1;
            // The table holds length * rows * width steps, so the division gives back the width of
            // the aligned window.
            const std::size_t width = traces[k].size() / (word.size() * rows);
            columns.clear();
            backtrack(traces[k], word.size(), rows, width, typos, ends[k][typos], columns);
            // Columns count from the start of this word's window, so that start is added before
            // the offset is looked up.
            for (std::size_t c : columns) offsets.push_back(chars.offset(starts[k] + c));
            total -= typos;
        }
        // backtrack delivers columns from last to first, and two words may match the same
        // character. The result is in ascending order with each offset once.
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        return offsets;
    });
}

}  // namespace quillon::search
