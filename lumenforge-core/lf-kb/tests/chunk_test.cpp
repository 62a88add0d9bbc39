/*
 * Pins down how a text becomes passages with headings, and how a list of passages becomes a
 * fingerprint. The expected passages are written by hand from small generated strings whose
 * lengths sit at or just past a limit: 1200 characters for a passage before any carried text, and
 * 150 for the text carried over from the passage before. The fingerprint tests hash passages made
 * by hand or cut by chunk_text, so they also depend on the cutting rules.
 */
#include "lumenforge-core/lf-kb/chunk.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/blake3.h"

namespace lumenforge::kb {
// Has to stay in the namespace of Chunk, because GoogleTest finds PrintTo through
// argument-dependent lookup. A missing heading prints as none without quotes, which tells it apart
// from an empty one in a failure message.
void PrintTo(const Chunk& chunk, std::ostream* os) {
    *os << "{heading: " << (chunk.heading ? "\"" + *chunk.heading + "\"" : std::string("none")) << ", text: \""
        << chunk.text << "\"}";
}
}  // namespace lumenforge::kb

namespace {

using lumenforge::kb::Chunk;
using lumenforge::kb::chunk_fingerprint;
using lumenforge::kb::chunk_text;

Chunk chunk(std::string text, std::optional<std::string> heading = std::nullopt) {
    return Chunk{std::move(text), std::move(heading)};
}

std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// Letters without white space or sentence ends, each position telling where it came from.
std::string letters(std::size_t length) {
    std::string out;
    // Position 1200, for example, holds an 'e' (1200 - 46 * 26 = 4), so a piece cut one character
    // off compares unequal.
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<char>('a' + i % 26));
    return out;
}

struct LineCase {
    const char* name;
    std::string text;
    std::vector<Chunk> expected;
};

TEST(ChunkText, lines_headings_and_paragraphs) {
    // A heading needs one to six marks and a title after them; bare marks, seven marks, or marks
    // with nothing but white space behind them stay body text. The hard cut row has 1303
    // characters, which puts it over the passage limit.
    const std::vector<LineCase> cases = {
        {"empty", "", {}},
        {"blank lines only", "\n  \n\t\n", {}},
        {"headings only", "# One\n## Two\n", {}},
        {"heading then body", "# Intro\nbody", {chunk("body", "Intro")}},
        {"body before any heading", "body\n# Later", {chunk("body")}},
        {"no space after the marks", "#notes\nx", {chunk("x", "notes")}},
        {"indented heading", "  ## Spaced  \nx", {chunk("x", "Spaced")}},
        {"closing marks stay in the title", "## Plan ##\nx", {chunk("x", "Plan ##")}},
        {"six marks", "###### Six\nx", {chunk("x", "Six")}},
        {"bare marks and seven marks are text", "#\n###\n####### Seven", {chunk("# ### ####### Seven")}},
        {"marks followed by white space only", "##   \nx", {chunk("## x")}},
        {"lines join with one space", "alpha\nbeta", {chunk("alpha beta")}},
        {"indentation is dropped", "  alpha  \n\tbeta", {chunk("alpha beta")}},
        {"blank line parts paragraphs", "alpha\n\nbeta", {chunk("alpha\n\nbeta")}},
        {"heading closes the passage", "a\n# H\nb", {chunk("a"), chunk("b", "H")}},
        {"latest heading wins", "# A\n# B\nx", {chunk("x", "B")}},
        {"final line feed adds nothing", "x\n", {chunk("x")}},
        {"a hard cut inside white space adds no empty piece", "a." + std::string(1300, ' ') + "b", {chunk("a.\n\nb")}},
        {"white space beyond ASCII trims", "\u3000x\u00A0\n\u2003\ny", {chunk("x\n\ny")}},
    };
    // EXPECT instead of ASSERT lets the remaining rows run after a failure, and the name tells
    // which row failed.
    for (const auto& c : cases) EXPECT_EQ(chunk_text(c.text), c.expected) << c.name;
}

TEST(ChunkText, carriage_return_line_ends_read_as_line_feeds) {
    // The 400 words make about 2000 characters without a sentence end, so the comparison also
    // covers a hard cut and the overlap after it, not just the line joins.
    const std::string lf = "# Title\nfirst line\nsecond line\n\n## Next\n" + repeat("word ", 400) + "\n";
    std::string crlf;
    for (char ch : lf) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    EXPECT_EQ(chunk_text(crlf), chunk_text(lf));
}

TEST(ChunkText, paragraph_within_budget_stays_whole) {
    // 85 sentences of 14 characters are 1190, and the ten letters bring it to exactly 1200: the
    // limit itself still fits.
    const std::string full = repeat("Sentence one. ", 85) + "abcdefghij";
    ASSERT_EQ(full.size(), 1200u);
    EXPECT_EQ(chunk_text(full), std::vector{chunk(full)});
}

TEST(ChunkText, longer_paragraph_is_cut_at_sentence_ends) {
    // 11 sentences of 100 characters, then 90 letters without an end: 1201 characters.
    const std::string sentence = repeat("a", 99) + ".";
    std::string sentences = sentence;
    for (int i = 0; i < 10; ++i) sentences += " " + sentence;
    const std::string rest = repeat("b", 90);
    const std::string paragraph = sentences + " " + rest;
    ASSERT_EQ(paragraph.size(), 1201u);
    // The two pieces fit one passage again (1110 + 90), joined by a blank line.
    EXPECT_EQ(chunk_text(paragraph), std::vector{chunk(sentences + "\n\n" + rest)});
}

TEST(ChunkText, sentence_longer_than_the_budget_is_hard_cut) {
    // 3000 letters give pieces of 1200, 1200 and 600. The second passage ends up with 150 + 1 +
    // 1200 = 1351 characters, so the carried text comes on top of the budget.
    const std::string text = letters(3000);
    const std::string first = text.substr(0, 1200);
    const std::string second = text.substr(1200, 1200);
    const std::string third = text.substr(2400);
    // Each later passage starts with the last 150 characters of the one before (no word
    // boundary among them), then one space.
    const std::vector<Chunk> expected = {
        chunk(first),
        chunk(text.substr(1050, 150) + " " + second),
        chunk(text.substr(2250, 150) + " " + third),
    };
    EXPECT_EQ(chunk_text(text), expected);
}

TEST(ChunkText, hard_cut_counts_characters_not_bytes) {
    // These are 3000 bytes but 1000 characters; a limit counted in bytes would cut here.
    const std::string whole = repeat("\u4E2D", 1000);  // three bytes each
    EXPECT_EQ(chunk_text(whole), std::vector{chunk(whole)});

    // One character over the limit leaves a last piece of a single character. The carried part is
    // 150 characters, which is 450 bytes, and has to start on a character boundary.
    const std::vector<Chunk> cut = {chunk(repeat("\u4E2D", 1200)), chunk(repeat("\u4E2D", 150) + " \u4E2D")};
    EXPECT_EQ(chunk_text(repeat("\u4E2D", 1201)), cut);
}

TEST(ChunkText, arabic_question_mark_ends_a_sentence) {
    // Each sentence is 700 characters, and the pair with its space is 1401. If the mark did not
    // end a sentence, the first passage would be a hard cut of 1200 characters instead.
    const std::string sentence = repeat("\u0628", 699) + "\u061F";
    const auto chunks = chunk_text(sentence + " " + sentence);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text, sentence);
    // Checked by its ending because the passage starts with text carried over from the first one.
    EXPECT_TRUE(chunks[1].text.ends_with(" " + sentence));
}

TEST(ChunkText, paragraphs_share_a_passage_while_they_fit) {
    // 600 + 600 is exactly 1200. The stored text has 1202 characters, so the two line feeds
    // between paragraphs do not count against the budget.
    const std::string six = repeat("x", 600);
    const auto shared = chunk_text(six + "\n\n" + six);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].text.size(), 1202u);

    // 700 + 700 is 1400, so the second paragraph opens a new passage, with the last 150 characters
    // of the first in front.
    const std::string seven = repeat("y", 700);
    const auto apart = chunk_text(seven + "\n\n" + seven);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].text, seven);
    EXPECT_EQ(apart[1].text, repeat("y", 150) + " " + seven);
}

TEST(ChunkText, overlap_starts_at_a_word_boundary) {
    // The last 150 characters are 98 a's, a space, 20 b's, a space and 30 c's.
    const std::string previous = repeat("a", 140) + " " + repeat("b", 20) + " " + repeat("c", 30);
    // Repeating the title closes the first passage although both are far below the limit, and the
    // unchanged heading keeps the overlap allowed. The 98 a's are the tail of a longer word, so
    // they are dropped from the prefix.
    const auto chunks = chunk_text("# H\n" + previous + "\n# H\nnext");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text, previous);
    EXPECT_EQ(chunks[1], chunk(repeat("b", 20) + " " + repeat("c", 30) + " next", "H"));
}

TEST(ChunkText, overlap_needs_the_same_heading_and_a_long_enough_passage) {
    // One character on either side of the rule: a passage has to be longer than 150 characters to
    // hand on a prefix. With 151 the prefix is everything but the first letter.
    const std::string long_text = letters(151);
    const std::string short_text = letters(150);
    struct Case {
        const char* name;
        std::string text;
        std::string expected_second;
    };
    // In the last row the first passage is 158 characters long, so its length would allow a
    // prefix; the change from no heading to a heading is what prevents it.
    const std::vector<Case> cases = {
        {"repeated title counts as one heading", "# H\n" + long_text + "\n# H\nnext", letters(151).substr(1) + " next"},
        {"150 characters give no prefix", "# H\n" + short_text + "\n# H\nnext", "next"},
        {"a new title gives no prefix", "# H\n" + long_text + "\n# I\nnext", "next"},
        {"no heading after a heading", "before\n" + long_text + "\n# I\nnext", "next"},
    };
    for (const auto& c : cases) {
        const auto chunks = chunk_text(c.text);
        ASSERT_EQ(chunks.size(), 2u) << c.name;
        EXPECT_EQ(chunks[1].text, c.expected_second) << c.name;
    }
}

TEST(ChunkFingerprint, hashes_heading_and_text_of_every_passage) {
    // b3sum of "Intro" 0x00 "body" 0x01 0x00 "second" 0x01, first 32 digits.
    const std::vector<Chunk> chunks = {chunk("body", "Intro"), chunk("second")};
    EXPECT_EQ(chunk_fingerprint(chunks), "b8a8607f9ba0e9b46920d6c4569d7b1e");
    EXPECT_EQ(chunk_fingerprint({}), "af1349b9f5f9a1a6a0404dea36dcc949");
    // A text of blank lines yields no passages, so it has to hash like the empty list.
    EXPECT_EQ(chunk_fingerprint(chunk_text("\n \n")), chunk_fingerprint({}));
    // Passages longer than the hash's 1 KiB chunks: b3sum of "H" 0x00, 3000 x's, 0x01,
    // 0x00, 2000 y's, 0x01.
    EXPECT_EQ(chunk_fingerprint(std::vector{chunk(repeat("x", 3000), "H"), chunk(repeat("y", 2000))}),
              "aa8fcc32cd6d06fb473a482ea6b05c7b");
}

TEST(ChunkFingerprint, missing_and_empty_heading_agree_and_a_heading_change_shows) {
    // A missing heading and an empty one both put nothing in front of the 0x00, hence equal
    // hashes.
    EXPECT_EQ(chunk_fingerprint(std::vector{chunk("t")}), chunk_fingerprint(std::vector{chunk("t", "")}));
    const std::string doc = "# One\n" + repeat("words and more words. ", 100);
    std::string renamed = doc;
    // Offset 2 skips the mark and its space, so "One" becomes "Two" and the body stays the same;
    // the difference in the hashes comes from the heading alone.
    renamed.replace(2, 3, "Two");
    EXPECT_EQ(chunk_fingerprint(chunk_text(doc)), chunk_fingerprint(chunk_text(doc)));
    EXPECT_NE(chunk_fingerprint(chunk_text(doc)), chunk_fingerprint(chunk_text(renamed)));
}

}  // namespace
