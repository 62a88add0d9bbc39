// The steps between an answer's Markdown and its drawing, as tables: citation marks
// turned into links to the answer's sources, text runs closed into blocks, and the rows
// of the sources list with their names, folder lines, details, order and attribution.
#include "app/ai/citations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ui/ai_panel/markdown.h"
#include "app/ui/ai_panel/sources.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace store = ::quillon::ai;
namespace stdfs = std::filesystem;

// Without cites, a source can be matched only through its file name in the answer's text. The
// fields not named here keep their defaults.
store::Source cited_source(stdfs::path path, std::vector<std::uint32_t> cites = {},
                           std::optional<std::string> heading = std::nullopt) {
    return store::Source{.path = std::move(path), .heading = std::move(heading), .cites = std::move(cites)};
}

// The link urls `link_citations` leaves on `text`, each with the text it covers.
std::vector<std::pair<std::string, std::string>> citation_links(const std::vector<store::Source>& sources,
                                                                InlineText text) {
    // Marks are appended behind the links the text already has, so the count taken before the call
    // tells the new links from, say, a Markdown link that was there first.
    const std::size_t kept = text.links.size();
    link_citations(sources, text);
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = kept; i < text.links.size(); ++i) {
        const InlineLink& link = text.links[i];
        // A link's range is in bytes with the end left out: in "x [7] y" the mark runs from 2 to
        // 5, so substr(2, 3) gives "[7]".
        out.emplace_back(text.text.substr(link.start, link.end - link.start), link.url);
    }
    return out;
}

InlineText plain(std::string text) {
    return InlineText{.text = std::move(text), .spans = {}, .links = {}};
}

using Links = std::vector<std::pair<std::string, std::string>>;

// The number in a "cite:" url is the zero-based place of the source in the list, not the number
// written in the mark. In `ab` the second source holds 2 and 3, so both "[2]" and "[3]" lead to
// "cite:1".
TEST(LinkCitations, MarksNamingAKnownSourceBecomeCitationLinks) {
    const std::vector<store::Source> ab = {cited_source("/d/a.txt", {1}), cited_source("/d/b.txt", {2, 3})};
    const std::vector<store::Source> named = {cited_source("/docs/notes.txt"), cited_source("/docs/report.pdf")};
    const std::vector<store::Source> twice = {cited_source("/d/first.txt", {1}), cited_source("/d/second.txt", {1})};
    struct Row {
        // A pointer lets rows share the three lists above, which must stay declared before `rows`
        // and outlive it.
        const std::vector<store::Source>* sources;
        std::string text;
        Links links;
    };
    // A mark with several numbers gets one link over its whole width, to the source of the first
    // number: "[1, 3]" goes to "cite:0" although 3 belongs to the other source. File names match
    // without regard to case but must be complete, so "[notes]" does not find notes.txt. When two
    // sources hold the same number, the earlier one wins.
    const std::vector<Row> rows = {
        {&ab, "as [2] says", {{"[2]", "cite:1"}}},
        {&ab, "and [3]", {{"[3]", "cite:1"}}},
        {&ab, "not [4]", {}},
        {&ab, "only the first: [1, 3]", {{"[1, 3]", "cite:0"}}},
        {&ab, "[1] then [2]", {{"[1]", "cite:0"}, {"[2]", "cite:1"}}},
        {&named, "see [Report.PDF]", {{"[Report.PDF]", "cite:1"}}},
        {&named, "see [notes]", {}},
        {&named, "see [NOTES.txt]", {{"[NOTES.txt]", "cite:0"}}},
        {&twice, "[1] and [1]", {{"[1]", "cite:0"}, {"[1]", "cite:0"}}},
        {&ab, "a link [2](https://x.org) is no mark", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(citation_links(*row.sources, plain(row.text)), row.links) << row.text;

    const std::vector<store::Source> none;
    EXPECT_EQ(citation_links(none, plain("[1] [a.txt]")), Links{}) << "no sources: nothing resolves";
}

TEST(LinkCitations, EachLinkComesWithACitationSpanOverTheSameBytes) {
    const std::vector<store::Source> sources = {cited_source("/d/a.txt", {7})};
    InlineText text = plain("x [7] y");
    link_citations(sources, text);
    ASSERT_EQ(text.spans.size(), 1u);
    // The span styles the mark and the link makes it lead somewhere, so their ranges must agree.
    // The mark says 7, yet the url is "cite:0" because its source is first in the list.
    EXPECT_EQ(text.spans[0], (InlineSpan{.start = 2, .end = 5, .kind = SpanKind::Citation}));
    ASSERT_EQ(text.links.size(), 1u);
    EXPECT_EQ(text.links[0], (InlineLink{.start = 2, .end = 5, .url = "cite:0"}));
}

TEST(LinkCitations, MarksInsideCodeOrALinkAreLeftAlone) {
    const std::vector<store::Source> sources = {cited_source("/d/a.txt", {1}), cited_source("/d/b.txt", {2})};
    // "arr[1]" as inline code, "see [2]" as a Markdown link's text, then a free "[2]".
    InlineText text = plain("arr[1] see [2] and [2]");
    // The offsets are counted by hand from the text: "arr[1]" fills bytes 0 to 6, a space follows,
    // and "see [2]" fills 7 to 14. Changing the text means recounting them.
    text.spans.push_back({.start = 0, .end = 6, .kind = SpanKind::Code});
    text.spans.push_back({.start = 7, .end = 14, .kind = SpanKind::Link});
    // This link is already present when `citation_links` counts, so it stays out of the result and
    // only the free "[2]" is expected.
    text.links.push_back({.start = 7, .end = 14, .url = "https://example.org"});
    EXPECT_EQ(citation_links(sources, text), (Links{{"[2]", "cite:1"}}));

    // A span that only touches the mark's edges does not cover it.
    InlineText touching = plain("`x`[1]");
    // The code span ends at 3, where the mark begins. Ends are exclusive, so the two share no
    // byte; an overlap check that counted equal edges would lose this citation.
    touching.spans.push_back({.start = 0, .end = 3, .kind = SpanKind::Code});
    EXPECT_EQ(citation_links(sources, touching), (Links{{"[1]", "cite:0"}}));

    // Bold and italic do not stop a mark.
    InlineText bold = plain("**[1]**");
    // The mark at 2 to 5 lies wholly within this span, so being covered is not what stops a mark:
    // the kind of the covering span decides.
    bold.spans.push_back({.start = 0, .end = 7, .kind = SpanKind::Strong});
    EXPECT_EQ(citation_links(sources, bold), (Links{{"[1]", "cite:0"}}));
}

TEST(LinkCitations, LinkingTwiceAddsNothingTheSecondTime) {
    const std::vector<store::Source> sources = {cited_source("/d/a.txt", {1})};
    InlineText text = plain("[1]");
    link_citations(sources, text);
    const InlineText once = text;
    // Linking must be idempotent: a mark that already carries its citation span and link must not
    // get a second pair when the same text is passed in again.
    link_citations(sources, text);
    EXPECT_EQ(text, once);
}

// ---- Closing text runs.

TEST(FlushTextRun, TheRunBecomesTheBlockItsPlaceCallsFor) {
    struct Row {
        std::string name;
        RunPlace place;
        MarkdownBlock block;
    };
    const InlineText t = plain("text");
    // The rows fix the precedence: a heading beats a list, and a list beats a quote. A place's
    // depth counts open lists from 1 while an item's depth starts at 0, so nesting 2 becomes depth
    // 1. Depth 0, an item with no list open, stays at 0 instead of going below it. A bullet gives
    // an item without a number, and `Numbered{7}` gives 7.
    const std::vector<Row> rows = {
        {"paragraph", {}, Paragraph{t}},
        {"heading", {.heading = true, .level = 2}, Heading{t, 2}},
        {"heading wins over a list",
         {.heading = true, .level = 3, .list_number = list_mark::Bullet{}, .depth = 1},
         Heading{t, 3}},
        {"quote outside a list", {.quote = true}, Quote{t}},
        {"quote inside a list",
         {.list_number = list_mark::Bullet{}, .depth = 1, .quote = true},
         ListItem{std::nullopt, t, 0}},
        {"bullet at nesting 1", {.list_number = list_mark::Bullet{}, .depth = 1}, ListItem{std::nullopt, t, 0}},
        {"numbered at nesting 2", {.list_number = list_mark::Numbered{7}, .depth = 2}, ListItem{7, t, 1}},
        {"an item with no list open", {.list_number = list_mark::Numbered{1}, .depth = 0}, ListItem{1, t, 0}},
    };
    for (const Row& row : rows) {
        // Each row needs its own copy because flushing empties the run. The span over all four
        // bytes of "text" shows that formatting moves into the block too.
        InlineText run = t;
        run.spans.push_back({.start = 0, .end = 4, .kind = SpanKind::Strong});
        // The rule already in the list shows that the new block is appended after earlier ones, so
        // it is looked for at index 1.
        std::vector<MarkdownBlock> blocks = {Rule{}};
        flush_text_run(run, blocks, row.place);
        EXPECT_EQ(run, InlineText{}) << row.name;
        ASSERT_EQ(blocks.size(), 2u) << row.name;
        // The expected blocks were built from `t`, which lacks the Strong span, so the blocks are
        // compared piece by piece: first the kind, then text, span count and the fields of items
        // and headings.
        EXPECT_EQ(blocks[1].index(), row.block.index()) << row.name;
        const auto text_of = [](const MarkdownBlock& b) {
            return std::visit(
                [](const auto& block) -> InlineText {
                    // The visitor has to compile for each kind of block, so a kind with no `text`
                    // member yields an empty run instead.
                    if constexpr (requires { block.text; })
                        return block.text;
                    else
                        return {};
                },
                b);
        };
        EXPECT_EQ(text_of(blocks[1]).text, "text") << row.name;
        EXPECT_EQ(text_of(blocks[1]).spans.size(), 1u) << row.name << ": the spans go with the text";
        if (const auto* item = std::get_if<ListItem>(&blocks[1])) {
            const auto& expected = std::get<ListItem>(row.block);
            EXPECT_EQ(item->number, expected.number) << row.name;
            EXPECT_EQ(item->depth, expected.depth) << row.name;
        }
        if (const auto* heading = std::get_if<Heading>(&blocks[1])) {
            EXPECT_EQ(heading->level, std::get<Heading>(row.block).level) << row.name;
        }
    }
}

TEST(FlushTextRun, ARunOfWhiteSpaceAddsNoBlockAndIsEmptied) {
    for (const std::string& blank : {std::string(""), std::string("  \n"), std::string("\t \n ")}) {
        InlineText run = plain(blank);
        // A link on the blank run shows that emptying covers more than the text. For the empty
        // string its range is 0 to 0.
        run.links.push_back({.start = 0, .end = blank.size(), .url = "https://x.org"});
        std::vector<MarkdownBlock> blocks;
        // Even a place that calls for a heading gets no block from white space.
        flush_text_run(run, blocks, {.heading = true, .level = 1});
        EXPECT_TRUE(blocks.empty());
        EXPECT_EQ(run, InlineText{});
    }
}

// ---- The rows of the sources list.

const std::optional<stdfs::path> kHome = stdfs::path("/home/u");

TEST(SourceRows, NamesAndFolderLinesUnderAHomeFolder) {
    struct Row {
        std::string path;
        std::optional<stdfs::path> home;
        std::string name;
        std::string folder;
    };
    // At most the last three folders are shown, with an ellipsis for the dropped ones: under home,
    // w/x/y/z becomes "~/…/x/y/z", while x/y/z fits whole. Outside home the leading slash goes as
    // well once folders are dropped. Home is matched by whole folder names, so /home/user2 is not
    // under /home/u, and a trailing slash on home changes nothing. Paths ending in no file name,
    // "/" and "/d/..", are named by the whole path, and a byte that is not valid UTF-8 shows as
    // U+FFFD.
    const std::vector<Row> rows = {
        {"/home/u/a.txt", kHome, "a.txt", "~"},
        {"/home/u/x/f.txt", kHome, "f.txt", "~/x"},
        {"/home/u/w/x/y/z/f.txt", kHome, "f.txt", "~/\u2026/x/y/z"},
        {"/home/u/x/y/z/f.txt", kHome, "f.txt", "~/x/y/z"},
        {"/a/b/f.txt", kHome, "f.txt", "/a/b"},
        {"/a/b/c/f.txt", kHome, "f.txt", "/a/b/c"},
        {"/a/b/c/d/f.txt", kHome, "f.txt", "\u2026/b/c/d"},
        {"/f.txt", kHome, "f.txt", "/"},
        {"/", kHome, "/", ""},
        {"/home/user2/f.txt", kHome, "f.txt", "/home/user2"},
        {"notes/f.txt", kHome, "f.txt", "notes"},
        {"f.txt", kHome, "f.txt", ""},
        {"/home/u/x/f.txt", std::nullopt, "f.txt", "/home/u/x"},
        {"/home/u/x/f.txt", stdfs::path("/home/u/"), "f.txt", "~/x"},
        {"/d/..", kHome, "/d/..", "/d"},
        {"/d/bad\xff.txt", kHome, "bad\uFFFD.txt", "/d"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(source_name(row.path), row.name) << row.path;
        EXPECT_EQ(source_folder_line(row.path, row.home), row.folder) << row.path;
    }
}

// Fixes the home folder to `kHome` and leaves out the sibling unless a test passes one.
std::vector<SourceRow> rows_of(std::string_view text, const std::vector<store::Source>& sources,
                               const std::optional<SiblingShare>& sibling = std::nullopt) {
    return source_rows(text, sources, kHome, sibling);
}

std::vector<std::size_t> order_of(const std::vector<SourceRow>& rows) {
    std::vector<std::size_t> out;
    // `index` is a source's place in the list given to `source_rows`, so {1, 0} reads as the
    // second source shown first.
    for (const SourceRow& row : rows) out.push_back(row.index);
    return out;
}

TEST(SourceRows, CitedSourcesComeFirstAndEachGroupKeepsTheMessageOrder) {
    const std::vector<store::Source> ab = {cited_source("/d/alpha.txt", {1}), cited_source("/d/beta.txt", {2})};
    const std::vector<SourceRow> by_number = rows_of("As [2] shows.", ab);
    EXPECT_EQ(order_of(by_number), (std::vector<std::size_t>{1, 0}));
    EXPECT_TRUE(by_number[0].cited);
    // A row keeps its source's own numbers whether or not the text cites them, so badges do not
    // change when rows are reordered.
    EXPECT_EQ(by_number[0].cites, (std::vector<std::uint32_t>{2})) << "badge 2";
    EXPECT_FALSE(by_number[1].cited);
    EXPECT_EQ(by_number[1].cites, (std::vector<std::uint32_t>{1})) << "badge 1";

    // With no numbers to go by, a file name in the text counts as a citation, bare or in brackets
    // and in any case. Plan.md and memo.txt, at 1 and 3, move ahead of 0 and 2, and neither group
    // is sorted by name.
    const std::vector<store::Source> unnumbered = {cited_source("/d/never.txt"), cited_source("/d/Plan.md"),
                                                   cited_source("/d/also-never.txt"), cited_source("/d/memo.txt")};
    const std::vector<SourceRow> by_text = rows_of("The PLAN.MD and [Memo.TXT] agree.", unnumbered);
    EXPECT_EQ(order_of(by_text), (std::vector<std::size_t>{1, 3, 0, 2}));

    // A number cited in the text counts even when the mark that holds it names no source
    // first; the tags after the visible text are not read.
    const std::vector<store::Source> c = {cited_source("/d/one.txt", {5}), cited_source("/d/two.txt", {3})};
    // No source holds 9, but 3 belongs to two.txt at index 1, which therefore comes first.
    EXPECT_EQ(order_of(rows_of("both [9, 3]", c)), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(order_of(rows_of("nothing <follow_ups>[\"[3] one.txt\"]</follow_ups>", c)),
              (std::vector<std::size_t>{0, 1}));
}

TEST(SourceRows, DetailLines) {
    struct Row {
        std::string path;
        std::optional<std::string> heading;
        std::string detail;
    };
    // The separator appears only between two non-empty parts. An empty heading adds nothing to the
    // detail line, although the row itself still carries it as given.
    const std::vector<Row> rows = {
        {"/d/f.txt", std::nullopt, "/d"},
        {"/d/f.txt", "Chapter 2", "/d \u00b7 Chapter 2"},
        {"f.txt", "Chapter 2", "Chapter 2"},
        {"f.txt", std::nullopt, ""},
        {"/d/f.txt", "", "/d"},
    };
    for (const Row& row : rows) {
        const std::vector<SourceRow> made = rows_of("", {cited_source(row.path, {}, row.heading)});
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].heading, row.heading);
        EXPECT_EQ(source_detail(made[0]), row.detail) << row.path;
    }
}

TEST(SourceRows, SourcesUnderTheSiblingsSharedFoldersAreMarked) {
    const std::vector<store::Source> sources = {cited_source("/t/shared/a.txt"), cited_source("/t/sharedness/b.txt"),
                                                cited_source("/home/u/c.txt"), cited_source("g.txt")};
    // A root may be a folder above the source or, like "g.txt", the source's own path.
    const SiblingShare share{.roots = {"/t/shared", "/home/u", "g.txt"}, .label = "Tarnwel"};
    const std::vector<SourceRow> marked = rows_of("", sources, share);
    // The empty text cites nothing, so the rows keep the order of `sources` and can be checked by
    // the same indexes.
    ASSERT_EQ(marked.size(), 4u);
    EXPECT_EQ(marked[0].folder, "/t/shared \u00b7 Tarnwel");
    EXPECT_EQ(marked[1].folder, "/t/sharedness") << "whole names only";
    EXPECT_EQ(marked[2].folder, "~ \u00b7 Tarnwel");
    EXPECT_EQ(marked[3].folder, "Tarnwel") << "an empty folder line becomes the name alone";

    for (const SourceRow& row : rows_of("", sources, std::nullopt))
        EXPECT_EQ(row.folder.find("Tarnwel"), std::string::npos) << "no share, no mark";
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
