// An answer's Markdown turned into blocks, without a window: tables of texts and the
// blocks they give, the runs inside table cells and links, the cache of parsed answers
// and the citation copy of a finished answer.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "ai/chats/chat.h"
#include "app/ai/answer_blocks.h"
#include "app/ai/chat_state.h"
#include "app/ai/markdown_blocks.h"

namespace quillon::app::ai {
namespace {

namespace store = ::quillon::ai;

// A block as one line: its kind, its numbers and its text in brackets.
std::string block_line(const MarkdownBlock& block) {
    // One overload for each kind of block. std::visit has to find a match for every alternative,
    // so a new kind of block needs a line here before the tests build.
    struct Line {
        std::string operator()(const Paragraph& p) const { return "P[" + p.text.text + "]"; }
        std::string operator()(const Heading& h) const { return fmt::format("H{}[{}]", h.level, h.text.text); }
        // A numbered item starts with its number and a bullet with a dash; the depth follows the
        // dot. "1.0[first]" is item 1 at the outer level, "-.1[b]" a bullet one level in.
        std::string operator()(const ListItem& item) const {
            return item.number ? fmt::format("{}.{}[{}]", *item.number, item.depth, item.text.text)
                               : fmt::format("-.{}[{}]", item.depth, item.text.text);
        }
        std::string operator()(const Quote& q) const { return "Q[" + q.text.text + "]"; }
        std::string operator()(const CodeBlock& c) const { return "C(" + c.language + ")[" + c.code + "]"; }
        std::string operator()(const Table& t) const {
            std::string out = "T";
            const auto row = [&](const std::vector<InlineText>& cells) {
                out += "[";
                // The separator goes before every cell but the first, so the cells a and b give
                // [a|b] and a single cell gives [a].
                for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "|" : "") + cells[i].text;
                out += "]";
            };
            // The head row always comes first, so T[a|b][1|2] has one body row and T[a] has none.
            row(t.header);
            for (const std::vector<InlineText>& r : t.rows) row(r);
            return out;
        }
        std::string operator()(const Rule&) const { return "R"; }
    };
    return std::visit(Line{}, block);
}

std::vector<std::string> lines_of(std::string_view markdown) {
    std::vector<std::string> out;
    for (const MarkdownBlock& block : markdown_blocks(markdown)) out.push_back(block_line(block));
    return out;
}

// Keeps the spans in the order of the text and copies them, so the result does not depend on the
// text it came from.
std::vector<InlineSpan> spans_of(const InlineText& text, SpanKind kind) {
    std::vector<InlineSpan> out;
    for (const InlineSpan& span : text.spans)
        if (span.kind == kind) out.push_back(span);
    return out;
}

// A span runs from its start up to, but not including, its end, counted in bytes: in "bold it" the
// second word is 5 to 7, which gives a length of 2.
std::string covered(const InlineText& text, const InlineSpan& span) {
    return text.text.substr(span.start, span.end - span.start);
}

TEST(AnswerBlocks, MarkdownGivesTheseBlocks) {
    struct Case {
        const char* what;
        std::string markdown;
        std::vector<std::string> blocks;
    };
    // The null character case passes a length of 3, since a plain literal would end at the null
    // and leave only "a". Its expected text is split before the b because b is a hex digit and
    // would be read as part of the escape. The number 1114112 is one past the last Unicode code
    // point, so it becomes the replacement character, while the unknown name &bogus; stays as
    // written.
    const std::vector<Case> cases = {
        {"a fence the text ends inside keeps its line breaks",
         "Look:\n\n```py\nx = 1\n\n\n",
         {"P[Look:]", "C(py)[x = 1\n\n\n]"}},
        {"a closed fence loses them", "Look:\n\n```py\nx = 1\n\n```\n", {"P[Look:]", "C(py)[x = 1]"}},
        {"an open fence with no line yet", "```\n\n", {"C()[\n]"}},
        {"an empty closed fence", "```\n```\nafter", {"C()[]", "P[after]"}},
        {"a fence inside a quote, closed by what follows", "> ```\n> code\n>\n\nafter", {"C()[code]", "P[after]"}},
        {"the language is the whole info string",
         "```rust title=\"a\"\nfn x() {}\n```",
         {"C(rust title=\"a\")[fn x() {}]"}},
        {"an indented block", "    code\n\ntext", {"C()[code]", "P[text]"}},
        {"white space between blocks adds nothing", "a\n\n   \n\n\t\n\nb", {"P[a]", "P[b]"}},
        {"a loose item of two paragraphs: two items, one number",
         "1. first\n\n   second\n\n2. third\n",
         {"1.0[first]", "1.0[second]", "2.0[third]"}},
        {"an ordered list from 3 counts on", "3. a\n3. b\n3. c", {"3.0[a]", "4.0[b]", "5.0[c]"}},
        {"a nested list has depth 1", "- a\n  - b\n  - c\n- d", {"-.0[a]", "-.1[b]", "-.1[c]", "-.0[d]"}},
        {"headings of level 3 to 6 are level 3",
         "# One\n## Two\n### Three\n#### Four\n###### Six",
         {"H1[One]", "H2[Two]", "H3[Three]", "H3[Four]", "H3[Six]"}},
        {"a quote", "> said\n> twice", {"Q[said twice]"}},
        {"a rule between paragraphs", "a\n\n---\n\nb", {"P[a]", "R", "P[b]"}},
        {"a table keeps its head row and body", "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |", {"T[a|b][1|2][3|4]"}},
        {"a table of a head only", "| a |\n|---|", {"T[a]"}},
        {"inline raw HTML shows literally", "a <b>x</b> c", {"P[a <b>x</b> c]"}},
        {"an HTML block shows literally", "<div>\nhi\n</div>", {"P[<div>\nhi\n</div>\n]"}},
        {"entities are decoded",
         "a &amp; b &#x41;&#66; &copy; &bogus; &#1114112;",
         {"P[a & b AB \xC2\xA9 &bogus; \xEF\xBF\xBD]"}},
        {"a null character is replaced",
         std::string("a\0b", 3),
         {"P[a\xEF\xBF\xBD"
          "b]"}},
        {"line breaks: soft and hard", "one\ntwo  \nthree", {"P[one two\nthree]"}},
        {"an image shows its description", "![a cat](cat.png)", {"P[a cat]"}},
        {"task markers are plain text", "- [ ] todo", {"-.0[[ ] todo]"}},
    };
    // EXPECT lets the remaining cases run after a failure, and the description names the one that
    // failed.
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.markdown), c.blocks) << c.what;
}

TEST(AnswerBlocks, StylesAndLinksCoverTheirText) {
    const std::vector<MarkdownBlock> blocks =
        markdown_blocks("**bold** *it* ~~gone~~ `code` [site](http://x.test/?a=1&amp;b) [none]()");
    // The checks below index into the results, so the sizes are asserted first; a wrong count ends
    // the test instead of reading past the end.
    ASSERT_EQ(blocks.size(), 1u);
    const InlineText& text = std::get<Paragraph>(blocks[0]).text;
    EXPECT_EQ(text.text, "bold it gone code site none");
    // Spans are compared by position, so they must come in the order of the text. A link appears
    // here as a span and again in the list of links, which holds its target.
    const std::vector<std::pair<SpanKind, std::string>> expected = {
        {SpanKind::Strong, "bold"}, {SpanKind::Emphasis, "it"}, {SpanKind::Strikethrough, "gone"},
        {SpanKind::Code, "code"},   {SpanKind::Link, "site"},   {SpanKind::Link, "none"}};
    ASSERT_EQ(text.spans.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(text.spans[i].kind, expected[i].first) << i;
        EXPECT_EQ(covered(text, text.spans[i]), expected[i].second) << i;
    }
    ASSERT_EQ(text.links.size(), 2u);
    EXPECT_EQ(text.links[0].url, "http://x.test/?a=1&b") << "the destination's entity decoded";
    EXPECT_EQ(text.links[1].url, "") << "a link without destination keeps an empty target";
    // A link carries its own range into the same text, here 23 to 27, and that must agree with its
    // span.
    EXPECT_EQ(text.text.substr(text.links[1].start, text.links[1].end - text.links[1].start), "none");
}

TEST(AnswerBlocks, TableCellsKeepTheirRuns) {
    const std::vector<MarkdownBlock> blocks =
        markdown_blocks("| **Name** | *Size* |\n|---|---:|\n| `a.txt` | [link](https://x.test) |\n");
    ASSERT_EQ(blocks.size(), 1u);
    // get_if gives null for another kind of block, so a table that turned into a paragraph fails
    // with the message below instead of throwing.
    const Table* table = std::get_if<Table>(&blocks[0]);
    ASSERT_NE(table, nullptr) << "the table is not dropped";
    ASSERT_EQ(table->header.size(), 2u);
    ASSERT_EQ(table->rows.size(), 1u);
    // Returns the covered text only if the cell has exactly one span of that kind. None or several
    // give "?", which matches no expected text, so a doubled run fails as well as a missing one.
    const auto only = [](const InlineText& cell, SpanKind kind) {
        const std::vector<InlineSpan> spans = spans_of(cell, kind);
        return spans.size() == 1 ? covered(cell, spans[0]) : std::string("?");
    };
    EXPECT_EQ(only(table->header[0], SpanKind::Strong), "Name");
    EXPECT_EQ(only(table->header[1], SpanKind::Emphasis), "Size");
    EXPECT_EQ(only(table->rows[0][0], SpanKind::Code), "a.txt");
    EXPECT_EQ(only(table->rows[0][1], SpanKind::Link), "link");
    ASSERT_EQ(table->rows[0][1].links.size(), 1u);
    EXPECT_EQ(table->rows[0][1].links[0].url, "https://x.test");
}

// Builds just the fields these tests vary. Leaving out the sources gives an answer with an empty
// list.
store::ChatMessage answer(std::string text, bool streaming, std::vector<store::Source> sources = {}) {
    store::ChatMessage m;
    m.who = store::ChatAuthor::Assistant;
    m.text = std::move(text);
    m.streaming = streaming;
    m.sources = std::move(sources);
    return m;
}

// Looks at paragraphs only: a citation in a list item, heading or table cell is not noticed, so
// the texts given to it here are plain paragraphs.
bool has_citation(std::span<const MarkdownBlock> blocks) {
    for (const MarkdownBlock& block : blocks)
        if (const auto* p = std::get_if<Paragraph>(&block); p && !spans_of(p->text, SpanKind::Citation).empty())
            return true;
    return false;
}

TEST(AnswerBlocksCache, TheSameTextIsParsedOnceAndEveryChangeOnce) {
    MessageCacheEntry entry;
    // The counter also includes parses made by earlier tests, so only the difference from this
    // starting value is compared.
    const std::uint64_t before = markdown_parse_count();
    (void)cached_blocks(entry, "one **two**");
    (void)cached_blocks(entry, "one **two**");
    EXPECT_EQ(markdown_parse_count() - before, 1u);
    std::string text;
    // Each round lengthens the text and asks twice, as a streamed answer does when it is redrawn
    // without new words. That makes 50 parses, and with the one before the loop 51.
    for (int frame = 0; frame < 50; ++frame) {
        text += "word ";
        (void)cached_blocks(entry, text);
        (void)cached_blocks(entry, text);
    }
    EXPECT_EQ(markdown_parse_count() - before, 51u);
}

TEST(AnswerBlocksCache, ATagBeginningStillArrivingNeverShows) {
    MessageCacheEntry entry;
    // The message is a temporary that is gone after this statement, while the blocks are read
    // afterwards. They must therefore live in the entry, not in the message.
    const std::span<const MarkdownBlock> blocks = answer_blocks(entry, answer("Here it is.\n\n<follow", true));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(block_line(blocks[0]), "P[Here it is.]");
    // The same entry now gets the finished text, where the complete tag and its content are cut
    // out. The earlier span is not read again after this call, since a span owns nothing and the
    // entry may have replaced its blocks.
    const std::span<const MarkdownBlock> ended =
        answer_blocks(entry, answer("Done.\n<follow_ups>[\"More?\"]</follow_ups>", false));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(block_line(ended[0]), "P[Done.]");
}

TEST(AnswerBlocksCache, CitationsComeOnlyOnceTheAnswerEndedWithSources) {
    // The source can be cited by its number, 1, or by its file name, notes.md; the text below uses
    // each once.
    const std::vector<store::Source> sources = {store::Source{"/home/u/notes.md", std::nullopt, {1}}};
    const std::string text = "See [1] and [notes.md].";
    MessageCacheEntry entry;
    EXPECT_FALSE(has_citation(answer_blocks(entry, answer(text, true, sources)))) << "while streaming";
    EXPECT_FALSE(has_citation(answer_blocks(entry, answer(text, false)))) << "without sources";
    // Taken after the two calls above have had this text parsed, so any increase would come from
    // adding the citations.
    const std::uint64_t parsed = markdown_parse_count();
    const std::span<const MarkdownBlock> cited = answer_blocks(entry, answer(text, false, sources));
    ASSERT_TRUE(has_citation(cited));
    const InlineText& linked = std::get<Paragraph>(cited[0]).text;
    ASSERT_EQ(linked.links.size(), 2u);
    // Both marks lead to the same target, whose number is the source's place in the list counted
    // from 0, not the 1 written in the text.
    EXPECT_EQ(linked.links[0].url, "cite:0");
    EXPECT_EQ(linked.links[1].url, "cite:0");
    EXPECT_FALSE(has_citation(entry.blocks)) << "the cache keeps its blocks without citations";
    EXPECT_EQ(markdown_parse_count(), parsed) << "the text did not change";

    // Other sources for the same text: linked anew.
    const std::vector<store::Source> other = {store::Source{"/home/u/else.md", std::nullopt, {2}}};
    // Neither [1] nor [notes.md] fits a source numbered 2 and named else.md, so no citation may
    // remain. Reusing the linked copy made for the earlier sources would fail here.
    EXPECT_FALSE(has_citation(answer_blocks(entry, answer(text, false, other))));
}

TEST(AnswerBlocksCache, CitationsReachTableCellsButNotCode) {
    const std::vector<store::Source> sources = {store::Source{"/a/b.md", std::nullopt, {1}}};
    // Gives three blocks in this order: a table with a mark in its head and one in its body, a
    // fenced block, and a paragraph whose whole text is inline code.
    const std::vector<MarkdownBlock> blocks = markdown_blocks("| h [1] |\n|---|\n| c [1] |\n\n```\n[1]\n```\n\n`[1]`");
    // The citations go into a new list; the parsed blocks are const and stay as they were.
    const std::vector<MarkdownBlock> cited = cited_blocks(blocks, sources);
    ASSERT_EQ(cited.size(), 3u);
    const Table& table = std::get<Table>(cited[0]);
    EXPECT_EQ(spans_of(table.header[0], SpanKind::Citation).size(), 1u);
    EXPECT_EQ(spans_of(table.rows[0][0], SpanKind::Citation).size(), 1u);
    EXPECT_EQ(std::get<CodeBlock>(cited[1]).code, "[1]");
    // A paragraph can take citations, so here it is the code run around the mark that keeps it
    // from becoming one.
    EXPECT_TRUE(spans_of(std::get<Paragraph>(cited[2]).text, SpanKind::Citation).empty());
}

}  // namespace
}  // namespace quillon::app::ai
