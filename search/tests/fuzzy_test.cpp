#include "search/fuzzy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quillon::search::CaseRule;
using quillon::search::MatchText;
using quillon::search::SubsequencePattern;
using quillon::search::typo_allowance;
using quillon::search::TypoPattern;

std::optional<std::uint32_t> subsequence_score(std::string_view query, std::string_view text,
                                               CaseRule rule = CaseRule::Smart) {
    return SubsequencePattern::parse(query, rule).score(MatchText(text));
}

TEST(SubsequenceMatcher, RanksWordStartsRunsAndFewerGapsHigher) {
    struct Case {
        const char* query;
        const char* better;
        const char* worse;
    };
    const Case cases[] = {
        {"rep", "report.pdf", "prepared.pdf"},  // a word start beats the middle of a word
        {"fb", "foo_bar", "foxbat"},            // word starts after punctuation
        {"fb", "fooBar", "foxbat"},             // and at a lower-to-upper change
        {"fb", "foo bar", "foo_bar"},           // white space is the strongest boundary
        {"fb", "foo/bar", "foo-bar"},           // a delimiter beats other punctuation
        {"note", "notes.txt", "n_o_t_e.txt"},   // one run beats four word starts
        {"abc", "xx abc", "a123b123c"},         // gaps cost
        {"ab", "aaaab", "axxxxxxxxxxxxxxxb"},   // longer gaps cost more
        {"txt", "notes.txt", "tax_extra.tex"},
    };
    for (const Case& c : cases) {
        const auto better = subsequence_score(c.query, c.better);
        const auto worse = subsequence_score(c.query, c.worse);
        ASSERT_TRUE(better && worse) << c.query;
        EXPECT_GT(*better, *worse) << c.query << ": " << c.better << " vs " << c.worse;
    }
}

TEST(SubsequenceMatcher, PrefersNoPlaceForItsOwnSake) {
    // The same match further into the text scores the same: no prefix preference.
    EXPECT_EQ(subsequence_score("report", "report"), subsequence_score("report", "old report"));
    EXPECT_EQ(subsequence_score("report", "x_report"), subsequence_score("report", "xxxxxxxxxx_report"));
}

TEST(SubsequenceMatcher, SmartCaseAndFolding) {
    EXPECT_TRUE(subsequence_score("report", "Report-old.pdf"));
    EXPECT_FALSE(subsequence_score("Report", "report.pdf"));
    EXPECT_TRUE(subsequence_score("Report", "Report-old.pdf"));
    EXPECT_TRUE(subsequence_score("Report", "report.pdf", CaseRule::Ignore));
    // Latin accents fold on both sides, precomposed or not; other letters keep their case rules.
    EXPECT_TRUE(subsequence_score("cafe", "Caf\xC3\xA9.txt"));
    EXPECT_TRUE(subsequence_score("cafe", "Cafe\xCC\x81.txt"));
    EXPECT_TRUE(subsequence_score("caf\xC3\xA9", "CAFE"));
    EXPECT_TRUE(subsequence_score("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89.odt"));
    EXPECT_TRUE(subsequence_score("\xCF\x83\xCE\xB5", "\xCE\xA3\xCE\x95.txt"));  // σε finds ΣΕ
    EXPECT_FALSE(subsequence_score("\xCE\xA3\xCE\x95", "\xCF\x83\xCE\xB5.txt"));
    // An ill-formed name is matched by its readable part.
    EXPECT_TRUE(subsequence_score("bad",
                                  "ba\xFF"
                                  "d.txt"));
}

TEST(SubsequenceMatcher, ParsesSignsAndEscapes) {
    using Kind = SubsequencePattern::Kind;
    struct Case {
        const char* query;
        std::vector<std::tuple<std::u32string, Kind, bool>> words;  // chars, kind, negated
    };
    const Case cases[] = {
        {"foo  bar", {{U"foo", Kind::Fuzzy, false}, {U"bar", Kind::Fuzzy, false}}},
        {"!foo", {{U"foo", Kind::Substring, true}}},
        {"^foo", {{U"foo", Kind::Prefix, false}}},
        {"'foo", {{U"foo", Kind::Substring, false}}},
        {"foo$", {{U"foo", Kind::Suffix, false}}},
        {"^foo$", {{U"foo", Kind::Exact, false}}},
        {"!^foo", {{U"foo", Kind::Prefix, true}}},
        {"a\\ b", {{U"a b", Kind::Fuzzy, false}}},
        {"\\!a \\^b c\\$ \\'d",
         {{U"!a", Kind::Fuzzy, false},
          {U"^b", Kind::Fuzzy, false},
          {U"c$", Kind::Fuzzy, false},
          {U"'d", Kind::Fuzzy, false}}},
        {"a\\\\$", {{U"a\\", Kind::Suffix, false}}},
        {"a\\b", {{U"a\\b", Kind::Fuzzy, false}}},  // a backslash before anything else stays
        {"! ^ ' $ !^$", {}},                        // nothing left after the signs
    };
    for (const Case& c : cases) {
        const auto pattern = SubsequencePattern::parse(c.query, CaseRule::Smart);
        ASSERT_EQ(pattern.words().size(), c.words.size()) << c.query;
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            const auto& word = pattern.words()[i];
            EXPECT_EQ(std::u32string(word.chars.begin(), word.chars.end()), std::get<0>(c.words[i])) << c.query;
            EXPECT_EQ(word.kind, std::get<1>(c.words[i])) << c.query;
            EXPECT_EQ(word.negated, std::get<2>(c.words[i])) << c.query;
        }
    }
}

TEST(SubsequenceMatcher, AnchoredAndExcludedWords) {
    struct Case {
        const char* query;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"^rep", "report.pdf", true},
        {"^port", "report.pdf", false},
        {"'port", "report.pdf", true},
        {"'rpt", "report.pdf", false},
        {"pdf$", "report.pdf", true},
        {"rep$", "report.pdf", false},
        {"^report.pdf$", "report.pdf", true},
        {"^report$", "report.pdf", false},
        {"!txt", "report.pdf", true},
        {"!pdf", "report.pdf", false},
        {"!^rep", "report.pdf", false},
        {"!rpt", "report.pdf", true},  // an excluded word is looked for as one piece
        {"rep !old", "Report-old.pdf", false},
        {"rep !old", "report.pdf", true},
    };
    for (const Case& c : cases) EXPECT_EQ(subsequence_score(c.query, c.text).has_value(), c.matches) << c.query;
}

TEST(TypoMatcher, AllowanceFollowsTheQueryLength) {
    const std::pair<std::size_t, unsigned> table[] = {{1, 0}, {3, 0},  {4, 1},  {7, 1},
                                                      {8, 2}, {11, 2}, {12, 3}, {40, 3}};
    for (const auto& [chars, typos] : table) EXPECT_EQ(typo_allowance(chars), typos) << chars;
}

TEST(TypoMatcher, EachUnmatchedQueryCharacterIsOneTypo) {
    struct Case {
        const char* query;
        unsigned typos;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"rpeort", 1, "report.pdf", true},   // swapped
        {"rxport", 1, "report.pdf", true},   // wrong
        {"reqport", 1, "report.pdf", true},  // extra
        {"reprt", 0, "report.pdf", true},    // missing: only a gap
        {"rpe", 0, "report.pdf", false},
        {"rxpxrt", 1, "report.pdf", false},  // two typos
        {"rxpxrt", 2, "report.pdf", true},
        {"REPORT", 0, "report.pdf", true},  // case is ignored
        {"r^port", 1, "report.pdf", true},  // no signs: "^" is just a wrong letter
        {"!report", 1, "report.pdf", true},
        {"xyz", 3, "report.pdf", false},  // every word keeps one matched character
        // The allowance is shared by all words of the query.
        {"rpeort pfd", 1, "docs/report.pdf", false},
        {"rpeort pfd", 2, "docs/report.pdf", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypoPattern(c.query, c.typos).score(MatchText(c.text)).has_value(), c.matches)
            << c.query << " with " << c.typos;
}

TEST(TypoMatcher, TyposScoreBelowExactMatches) {
    const TypoPattern pattern("report", 1);
    const auto exact = pattern.score(MatchText("report.pdf"));
    const auto typo = TypoPattern("rpeort", 1).score(MatchText("report.pdf"));
    ASSERT_TRUE(exact && typo);
    EXPECT_GT(*exact, *typo);
    EXPECT_FALSE(TypoPattern("   ", 1).score(MatchText("report.pdf")));
}

TEST(TypoMatcher, MatchedOffsetsAreBytesOfTheBestMatch) {
    using Offsets = std::vector<std::uint32_t>;
    EXPECT_EQ(TypoPattern("report", 1).matched_offsets(MatchText("my report.pdf")), (Offsets{3, 4, 5, 6, 7, 8}));
    // The typo'd letter is not matched; the rest are.
    EXPECT_EQ(TypoPattern("rxport", 1).matched_offsets(MatchText("report")), (Offsets{0, 2, 3, 4, 5}));
    // Offsets of multi-byte characters are their first bytes: "é" is two bytes.
    EXPECT_EQ(TypoPattern("ete", 0).matched_offsets(MatchText("\xC3\xA9t\xC3\xA9")), (Offsets{0, 2, 3}));
    EXPECT_EQ(TypoPattern("rep pdf", 0).matched_offsets(MatchText("report.pdf")), (Offsets{0, 1, 2, 7, 8, 9}));
    EXPECT_FALSE(TypoPattern("zzz", 0).matched_offsets(MatchText("report.pdf")));
}

}  // namespace
