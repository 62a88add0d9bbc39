#include <gtest/gtest.h>

#include "core/ascii.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace {

using namespace std::string_view_literals;
namespace uc = quillon::unicode;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string repeat_fffd(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += kFffd;
    return out;
}

TEST(LossyUtf8, ReplacesEachMaximalSubpart) {
    struct Case {
        std::string_view bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"\xF0\x9F\x98", repeat_fffd(1)},                                  // a truncated four-byte character
        {"\xC0\xAF", repeat_fffd(2)},                                      // an overlong lead is never valid
        {"\xED\xA0\x80", repeat_fffd(3)},                                  // a surrogate
        {"\xF4\x90\x80\x80", repeat_fffd(4)},                              // above U+10FFFF
        {"a\x80z", "a" + repeat_fffd(1) + "z"},                            // a lone continuation byte
        {"\xE2\x82x", repeat_fffd(1) + "x"},                               // cut short by an ASCII byte
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},  // valid text unchanged
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quillon::lossy_utf8(c.bytes), c.expected) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(quillon::is_valid_utf8(c.bytes), c.bytes == c.expected);
    }
}

TEST(LossyUtf8, DecodeReportsCodePointAndLength) {
    const auto c = quillon::decode_utf8("x\xE2\x82\xAC", 1);
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.code_point, U'€');
    EXPECT_EQ(c.length, 3u);
    EXPECT_EQ(quillon::decode_utf8("x", 1).length, 0u);
    std::string out;
    quillon::append_utf8(out, U'😀');
    quillon::append_utf8(out, 0xD800);
    EXPECT_EQ(out, "\xF0\x9F\x98\x80" + repeat_fffd(1));
}

TEST(Utf8Prefix, EndsBetweenCharactersWithinTheLimit) {
    const struct {
        std::string_view text;
        std::size_t limit;
        std::string_view expected;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"caf\xC3\xA9", 4, "caf"},  // é needs two bytes
        {"caf\xC3\xA9", 5, "caf\xC3\xA9"},
        {"a\xF0\x9F\x97\x82z", 4, "a"},  // a four-byte character is never split
        {"a\xFF\xFEz", 2, "a\xFF"},      // ill-formed bytes count one by one
        {"abc", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillon::utf8_prefix(c.text, c.limit), c.expected) << c.text << " " << c.limit;
}

TEST(Unicode, TrimsWhiteSpaceProperty) {
    EXPECT_EQ(uc::trim_white_space("\xC2\xA0 a b\xE2\x80\x83\xE3\x80\x80"), "a b");
    EXPECT_EQ(uc::trim_white_space("\xE2\x80\x8B"
                                   "a\xE2\x80\x8B"),
              "\xE2\x80\x8B"
              "a\xE2\x80\x8B");
    EXPECT_EQ(uc::trim_white_space(" \t\r\n"), "");
    EXPECT_EQ(uc::trim_white_space(" \xFF "), "\xFF");
    EXPECT_TRUE(uc::is_white_space(0x3000));
    EXPECT_FALSE(uc::is_white_space(0x200B));
}

// One end only: the other end keeps its white space, and a text of white space alone
// leaves nothing either way.
TEST(Unicode, TrimsWhiteSpaceAtOneEnd) {
    struct Case {
        std::string_view text, start, end;
    };
    const Case cases[] = {
        {"\xC2\xA0 a b\xE3\x80\x80", "a b\xE3\x80\x80", "\xC2\xA0 a b"},
        {" \t\r\n", "", ""},
        {" \xFF ", "\xFF ", " \xFF"},
        {" \x80", "\x80", " \x80"},  // a lone continuation byte ends nothing
        {"a", "a", "a"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uc::trim_white_space_start(c.text), c.start) << c.text;
        EXPECT_EQ(uc::trim_white_space_end(c.text), c.end) << c.text;
        // A view into the text, from its first byte when only the end is trimmed.
        EXPECT_EQ(uc::trim_white_space_end(c.text).data(), c.text.data()) << c.text;
    }
}

// Every ASCII white-space byte goes at both ends, and nothing else: not a no-break
// space, which is user text's business (trim_white_space above).
TEST(AsciiTrim, TakesTheSixWhiteSpaceBytesOffBothEnds) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {" \t\n\r\f\v", ""},
        {"word", "word"},
        {"\r\n key = value \t\r", "key = value"},
        {"\f\vinner  space\v\f", "inner  space"},
        {"\xC2\xA0text\xC2\xA0", "\xC2\xA0text\xC2\xA0"},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(quillon::trim(text), trimmed) << text;
}

TEST(Unicode, FirstScalarsNeverCutsACharacter) {
    EXPECT_EQ(uc::first_scalars("h\xC3\xA9llo", 2), "h\xC3\xA9");
    EXPECT_EQ(uc::first_scalars("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1), "\xF0\x9F\x98\x80");
    EXPECT_EQ(uc::first_scalars("ab", 5), "ab");
    EXPECT_EQ(uc::first_scalars("ab", 0), "");
    EXPECT_EQ(uc::first_scalars("\xFF\xFFz", 2), "\xFF\xFF");  // each ill-formed byte is one character
}

TEST(Unicode, FullCaseMappingInTheRootLocale) {
    EXPECT_EQ(uc::to_upper_full("stra\xC3\x9F"
                                "e"),
              "STRASSE");
    EXPECT_EQ(uc::to_lower_full("\xC4\xB0"), "i\xCC\x87");  // İ → i + combining dot above
    EXPECT_EQ(uc::to_upper_full("\xC3\xBF"), "\xC5\xB8");   // ÿ → Ÿ
    EXPECT_EQ(uc::to_lower_full("ABC"), "abc");
    EXPECT_EQ(uc::to_lower_full(""), "");
}

TEST(Unicode, FoldsCaseAndLatinAccentsForMatching) {
    std::vector<uc::MatchChar> folded;
    const auto lower = [&](std::string_view text) {
        uc::fold_for_matching(text, folded);
        std::u32string out;
        for (const auto& c : folded) out += c.lower;
        return out;
    };
    EXPECT_EQ(lower("Caf\xC3\xA9"), U"cafe");     // precomposed é
    EXPECT_EQ(lower("Cafe\xCC\x81"), U"cafe");    // e + combining acute
    EXPECT_EQ(lower("\xC3\x98ST"), U"\u00F8st");  // Ø keeps its stroke, only its case goes
    EXPECT_EQ(lower("\xE1\xBB\x87"), U"e");       // ệ from Latin Extended Additional
    EXPECT_EQ(lower("\xCE\x86"), U"\u03AC");      // Greek Ά is not a Latin letter
    EXPECT_EQ(lower("a\xFF\x62"), U"a\uFFFDb");   // an ill-formed byte before "b"

    uc::fold_for_matching("\xC3\x89t\xC3\xA9", folded);  // Été
    ASSERT_EQ(folded.size(), 3u);
    EXPECT_EQ(folded[0].cased, U'E');
    EXPECT_EQ(folded[0].lower, U'e');
    EXPECT_EQ(folded[1].offset, 2u);
    EXPECT_EQ(folded[2].offset, 3u);
}

TEST(Unicode, NormalisesToNfc) {
    EXPECT_EQ(uc::nfc("e\xCC\x81"), "\xC3\xA9");
    EXPECT_EQ(uc::nfc("plain"), "plain");
    EXPECT_EQ(uc::nfc("\xC3\xA9"), "\xC3\xA9");
}

TEST(Unicode, CharacterProperties) {
    EXPECT_TRUE(uc::is_numeric(U'½'));
    EXPECT_TRUE(uc::is_numeric(U'Ⅻ'));
    EXPECT_TRUE(uc::is_numeric(U'7'));
    EXPECT_FALSE(uc::is_numeric(U'a'));
    EXPECT_TRUE(uc::is_alphabetic(U'a'));
    EXPECT_TRUE(uc::is_alphabetic(U'ж'));
    EXPECT_FALSE(uc::is_alphabetic(U'_'));
    EXPECT_FALSE(uc::is_numeric(U'_'));
}

TEST(Unicode, TerminalCharacterWidths) {
    struct Case {
        char32_t c;
        int width;
    };
    for (const Case& k : {Case{U'a', 1}, Case{U'é', 1}, Case{0x4E2D, 2}, Case{0xFF21, 2}, Case{0x1F600, 2},
                          Case{0x0301, 0}, Case{0x20DD, 0}, Case{0x00AD, 0}, Case{0x200B, 0}, Case{0x200D, 0},
                          Case{0xFE0F, 0}, Case{0x2028, 1}, Case{0xFF61, 1}})
        EXPECT_EQ(uc::char_width(k.c), k.width) << std::hex << static_cast<unsigned>(k.c);
}

TEST(Unicode, GraphemesKeepClustersWhole) {
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";    // regional indicators D E
    const std::string thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up + skin tone
    const std::string e_acute = "e\xCC\x81";
    const std::string text = flag + "x" + thumbs + e_acute;
    const auto parts = uc::graphemes(text);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], flag);
    EXPECT_EQ(parts[1], "x");
    EXPECT_EQ(parts[2], thumbs);
    EXPECT_EQ(parts[3], e_acute);
    EXPECT_TRUE(uc::graphemes("").empty());
    // Ill-formed bytes still cover the input exactly.
    const auto bad = uc::graphemes(
        "a\xFF"
        "b");
    ASSERT_EQ(bad.size(), 3u);
    EXPECT_EQ(bad[1], "\xFF");
}

TEST(Unicode, WordSegmentsCoverTheText) {
    const auto words = uc::word_segments("hello, world 42");
    std::string joined;
    std::vector<std::string_view> found;
    for (const auto& w : words) {
        joined += w.text;
        if (w.is_word) found.push_back(w.text);
    }
    EXPECT_EQ(joined, "hello, world 42");
    EXPECT_EQ(found, (std::vector<std::string_view>{"hello", "world", "42"}));
}

TEST(Unicode, ArabicScriptIsFoundInAnyOfItsBlocks) {
    struct Case {
        std::string_view text;
        bool arabic;
    } cases[] = {
        {"plain latin", false},       {"", false}, {"report \xD8\xA8.pdf", true},  // U+0628 among Latin letters
        {"\xDD\x90", true},                                                        // U+0750, the supplement
        {"\xE0\xA2\xA0", true},                                                    // U+08A0, extended-A
        {"\xEF\xAD\x90", true},                                                    // U+FB50, presentation forms A
        {"\xEF\xBB\xBC", true},                                                    // U+FEFC, presentation forms B
        {"\xEF\xBB\xBF", true},                                                    // U+FEFF, the last one
        {"\xEF\xBC\x80", false},                                                   // U+FF00, just past it
        {"\xD7\x90 \xD9\x80", true},                                               // Hebrew, then U+0640
        {"\xD7\xBF \xDE\x80", false},                                              // U+05FF and U+0780 lie just outside
    };
    for (const Case& c : cases) EXPECT_EQ(uc::has_arabic_script(c.text), c.arabic) << c.text;
}

TEST(Unicode, LineBreaksFollowUax14) {
    auto offsets = [](std::string_view text) {
        std::vector<std::pair<std::size_t, bool>> out;
        for (auto b : uc::line_breaks(text)) out.emplace_back(b.offset, b.mandatory);
        return out;
    };
    using V = std::vector<std::pair<std::size_t, bool>>;
    // After spaces and after a hyphen; never inside "don't" nor before the closing "!".
    EXPECT_EQ(offsets("don't stop-now!"), (V{{6, false}, {11, false}, {15, false}}));
    // A line feed is a hard break; a no-break space is no opportunity.
    EXPECT_EQ(offsets("a\nb\xC2\xA0"
                      "c d"),
              (V{{2, true}, {7, false}, {8, false}}));
    // Ideographs break between each other.
    EXPECT_EQ(offsets("\xE6\x97\xA5\xE6\x9C\xAC"), (V{{3, false}, {6, false}}));
    EXPECT_TRUE(uc::line_breaks("").empty());
}

}  // namespace
