/*
 * Lays out short texts with the text system and compares the resulting lines glyph by glyph: byte
 * index, position, font and width, and also what the missing-glyph handler is told. The fixture
 * resolves its test fonts to ids before a test starts; shape() then lays out one line, and
 * glyphs_of() and run_fonts() flatten it for comparison. The ids depend on the order in which
 * fonts are resolved, so the batch test repeats that order in a second text system before it
 * compares the two. The last test calls the bidi functions directly and needs no text system.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/log.h"
#include "core/unicode.h"
#include "renderer/tests/text_test_support.h"

namespace quillon::renderer::testing {
namespace {

struct Glyph {
    FontId font;
    uikit::ShapedGlyph glyph;
};

// Keeps the order of runs and of glyphs inside them, which is visual order from the left. The
// right-to-left tests count on this when they take the first element as the leftmost glyph.
std::vector<Glyph> glyphs_of(const uikit::LineLayout& line) {
    std::vector<Glyph> out;
    for (const auto& run : line.runs)
        for (const auto& g : run.glyphs) out.push_back({run.font_id, g});
    return out;
}

// Gives one entry for a run, not for a glyph, and keeps repeats. Primary, Greek, primary therefore
// shows that the line went back to its first font.
std::vector<FontId> run_fonts(const uikit::LineLayout& line) {
    std::vector<FontId> out;
    for (const auto& run : line.runs) out.push_back(run.font_id);
    return out;
}

class LineShapingTest : public TextSystemTest {
public:
    void SetUp() override {
        TextSystemTest::SetUp();
        load_fixtures();
        sans = font("Quill Sans");
        greek = font("Quill Greek");
        extra = font("Quill Extra");
        mono = font("Quill Mono");
        gap = font("Quill Gap");
        // The id stands for the family together with its fallback list. Glyphs from the primary
        // face report this id, while glyphs from a fallback report that fallback's own id, such as
        // greek.
        sans_with_fallbacks = font("Quill Sans", 400, FontStyle::Normal, {"Quill Greek", "Quill Extra"});
        gap_with_fallbacks = font("Quill Gap", 400, FontStyle::Normal, {"Quill Extra"});
    }

    uikit::LineLayout shape(std::string_view text, std::vector<uikit::FontRun> runs, float size = 10) {
        // The string parameter hides the text system of the same name, hence the explicit this.
        return this->text->layout_line(text, size, runs);
    }
    // Measures at shape()'s default size of 10, so the result can only be compared with lines laid
    // out at that size.
    float width(std::string_view text, FontId id) { return shape(text, {{text.size(), id}}).width; }

    FontId sans = 0, greek = 0, extra = 0, mono = 0, gap = 0, sans_with_fallbacks = 0, gap_with_fallbacks = 0;
};

struct ShapeCase {
    const char* name;
    std::string text;
    // Called with the fixture just before the text is shaped, because font ids are known only
    // after SetUp. A case may also shape something first to obtain an id.
    std::function<std::vector<uikit::FontRun>(LineShapingTest&)> runs;
    std::function<void(LineShapingTest&, const uikit::LineLayout&)> check;
};

TEST_F(LineShapingTest, EdgeCases) {
    // Turns a pointer to one of the fixture's font fields into a runs function. The run claims 64
    // bytes, more than any text in the table has, so these cases also rely on the layout accepting
    // a run that reaches past the end.
    auto all = [](FontId LineShapingTest::*font) {
        return [font](LineShapingTest& t) { return std::vector<uikit::FontRun>{{64, t.*font}}; };
    };
    const std::vector<ShapeCase> cases = {
        {"empty text", "", all(&LineShapingTest::sans),
         [](auto&, const uikit::LineLayout& line) {
             EXPECT_TRUE(line.runs.empty());
             EXPECT_EQ(line.len, 0u);
             EXPECT_EQ(line.width, 0);
         }},
        {"a line feed splits the line", "a\nb", all(&LineShapingTest::sans),
         [](LineShapingTest& t, const uikit::LineLayout& line) {
             ASSERT_EQ(line.runs.size(), 1u) << "adjacent runs of one font merge";
             auto g = glyphs_of(line);
             // The line feed keeps a glyph and an advance of its own, so b starts after the widths
             // of both a and the line feed.
             ASSERT_EQ(g.size(), 3u);
             EXPECT_EQ(g[2].glyph.index, 2u);
             EXPECT_FLOAT_EQ(g[2].glyph.position.x, t.width("a", t.sans) + t.width("\n", t.sans));
             EXPECT_EQ(line.len, 3u);
             EXPECT_FLOAT_EQ(line.width, t.width("a", t.sans) + t.width("\n", t.sans) + t.width("b", t.sans));
             EXPECT_FLOAT_EQ(line.ascent, 9.0f) << "typographic ascent 900 of 1000 at 10 px";
             // The descent is reported as a positive distance below the baseline.
             EXPECT_FLOAT_EQ(line.descent, 3.0f);
         }},
        {"a separator at the end", "ab\n", all(&LineShapingTest::sans),
         [](LineShapingTest& t, const uikit::LineLayout& line) {
             EXPECT_EQ(glyphs_of(line).size(), 3u);
             EXPECT_FLOAT_EQ(line.width, t.width("ab", t.sans) + t.width("\n", t.sans));
         }},
        {"two separators in a row", "a\n\nb", all(&LineShapingTest::sans),
         [](LineShapingTest& t, const uikit::LineLayout& line) {
             auto g = glyphs_of(line);
             ASSERT_EQ(g.size(), 4u);
             EXPECT_EQ(g[3].glyph.index, 3u);
             // Neither of the two separators is swallowed: b is byte 3 and stands two line-feed
             // widths after a.
             EXPECT_FLOAT_EQ(g[3].glyph.position.x, t.width("a", t.sans) + 2 * t.width("\n", t.sans));
         }},
        {"U+2029 separates paragraphs too", "a\u2029b", all(&LineShapingTest::sans),
         [](auto&, const uikit::LineLayout& line) {
             auto g = glyphs_of(line);
             ASSERT_FALSE(g.empty());
             // The index is a byte offset, not a character count. U+2029 takes three bytes in
             // UTF-8, so a is at 0, the separator at 1 and b at 4.
             EXPECT_EQ(g.back().glyph.index, 4u);
         }},
        {"runs shorter than the text", "abc",
         [](auto& t) {
             // The run covers byte 0 only, which leaves b and c without a font of their own.
             return std::vector<uikit::FontRun>{{1, t.mono}};
         },
         [](LineShapingTest& t, const uikit::LineLayout& line) {
             auto g = glyphs_of(line);
             ASSERT_EQ(g.size(), 3u);
             EXPECT_EQ(g[0].font, t.mono);
             EXPECT_NE(g[1].font, t.mono) << "the tail takes the default attributes";
             EXPECT_NE(g[2].font, t.mono);
         }},
        {"Greek goes to the fallback and Latin comes back", "a\u03b1\u03b2b",
         all(&LineShapingTest::sans_with_fallbacks),
         [](LineShapingTest& t, const uikit::LineLayout& line) {
             // The choice is made along the text: a stays with the primary, the two Greek letters
             // share one run of the fallback, and b returns to the primary instead of continuing
             // in the Greek face.
             EXPECT_EQ(run_fonts(line), (std::vector<FontId>{t.sans_with_fallbacks, t.greek, t.sans_with_fallbacks}));
             EXPECT_EQ(line.runs[1].glyphs.size(), 2u);
         }},
        {"e with a combining accent stays with the primary", "e\u0301", all(&LineShapingTest::sans_with_fallbacks),
         [](LineShapingTest& t, const uikit::LineLayout& line) {
             // No glyph count is checked, so the case holds whether the letter and its accent come
             // back as one glyph or as two.
             for (const auto& g : glyphs_of(line)) EXPECT_NE(g.font, t.extra) << "only the first character counts";
         }},
        {"a chosen fallback continues", "\u0436\u03b1", all(&LineShapingTest::sans_with_fallbacks),
         [](LineShapingTest& t, const uikit::LineLayout& line) {
             // Quill Greek lacks the Cyrillic letter, so Quill Extra is chosen. Alpha then stays
             // there, although Quill Greek comes earlier in the list and has it too.
             EXPECT_EQ(run_fonts(line), (std::vector<FontId>{t.extra}));
             EXPECT_EQ(glyphs_of(line).size(), 2u);
         }},
        {"Greek after a chosen fallback starts at the first fallback otherwise", "\u03b1\u0436",
         all(&LineShapingTest::sans_with_fallbacks),
         [](LineShapingTest& t, const uikit::LineLayout& line) {
             // The same two letters the other way round give two runs. Alpha finds Quill Greek
             // first, and the Cyrillic letter, missing there, moves on to Quill Extra.
             EXPECT_EQ(run_fonts(line), (std::vector<FontId>{t.greek, t.extra}));
         }},
        {"ASCII always stays with the run's font", "pq", all(&LineShapingTest::gap_with_fallbacks),
         [](LineShapingTest& t, const uikit::LineLayout& line) {
             auto g = glyphs_of(line);
             ASSERT_EQ(g.size(), 2u);
             EXPECT_EQ(g[0].font, t.gap_with_fallbacks);
             // The face has no q, yet the listed fallback must not be used for it. Which other
             // font supplies the glyph is left open.
             EXPECT_NE(g[1].font, t.extra) << "q is never assigned to the fallback";
         }},
        {"the emoji font's glyph 3 is dropped", "\U0001F34E \U0001F34E",
         [](LineShapingTest& t) {
             // The emoji face joins the loaded fonts through shaping; a run in it shapes the space there too.
             FontId emoji = t.shape("\U0001F34E", {{4, t.sans}}).runs.at(0).font_id;
             // An emoji takes four bytes, so 4 + 1 + 4 = 9 covers the emoji, the space and the
             // second emoji.
             return std::vector<uikit::FontRun>{{9, emoji}};
         },
         [](auto&, const uikit::LineLayout& line) {
             auto g = glyphs_of(line);
             ASSERT_EQ(g.size(), 2u) << "the space of the emoji face is left out";
             EXPECT_TRUE(g[0].glyph.is_emoji && g[1].glyph.is_emoji);
             // Dropping the space glyph does not renumber what follows: the second emoji still
             // points at byte 5 of the text.
             EXPECT_EQ(g[1].glyph.index, 5u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT that fails inside a check leaves only that lambda, so the remaining cases
        // still run. They share one text system, and the trace tells which case failed.
        c.check(*this, shape(c.text, c.runs(*this)));
    }
}

TEST_F(LineShapingTest, FirstMissingGlyphLoadsSystemFontsOnce) {
    // Resolving the fixture's fonts must not have loaded the system fonts already, or the count of
    // one below would prove nothing.
    EXPECT_EQ(text->counters().system_font_loads, 0u);
    uikit::LineLayout first = shape("a\u0436", {{3, sans}});
    EXPECT_EQ(text->counters().system_font_loads, 1u);
    auto g = glyphs_of(first);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_NE(g[1].glyph.id, 0u) << "shaped again with an installed face";
    // This font was resolved without fallbacks, so the Cyrillic letter can only come from a face
    // that the system load brought in.
    EXPECT_NE(g[1].font, sans);

    uikit::LineLayout later = shape("a\u4e00", {{4, sans}});  // no font here has CJK
    // A second miss does not load again, even though this character is still not found afterwards.
    EXPECT_EQ(text->counters().system_font_loads, 1u);
    auto h = glyphs_of(later);
    ASSERT_EQ(h.size(), 2u);
    // Glyph id 0 is the font format's missing glyph. It stays in the line, so the glyph count and
    // the byte indices still match the text.
    EXPECT_EQ(h[1].glyph.id, 0u) << "a missing glyph stays in the result";
}

TEST_F(LineShapingTest, HandlerHearsOfMissingGraphemesOncePerStretch) {
    std::vector<std::vector<MissingGrapheme>> calls;
    text->set_missing_glyph_handler(std::make_shared<const MissingGlyphHandler>(
        [&](std::vector<MissingGrapheme> missing) { calls.push_back(std::move(missing)); }));

    shape("a\nb", {{3, sans}});
    // The separator counts as a stretch of its own: a, line feed and b make three calls. A stretch
    // with nothing missing still reports, with an empty list.
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) EXPECT_TRUE(call.empty());

    calls.clear();
    // One grapheme with two characters that no font has, then a second one.
    std::string text_with_gaps = "x\u4e00\u0303y\u4e01";
    // The text has 1 + 3 + 2 + 1 + 3 = 10 bytes, so the second run covers the last 9.
    shape(text_with_gaps, {{1, sans}, {text_with_gaps.size() - 1, mono}});
    // A change of font does not start a new stretch, so both runs report in one call.
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2u);
    // The grapheme is reported whole and once, although two of its characters lack a glyph.
    EXPECT_EQ(calls[0][0].grapheme, "\u4e00\u0303");
    EXPECT_EQ(calls[0][1].grapheme, "\u4e01");
    EXPECT_TRUE(calls[0][0].monospaced) << "the run of the missing glyph is in Quill Mono";

    calls.clear();
    // Removing the handler also ends its use of the local vector it captured by reference, before
    // that vector is destroyed.
    text->set_missing_glyph_handler(nullptr);
    shape("\u4e00", {{3, sans}});
    EXPECT_TRUE(calls.empty());
}

TEST_F(LineShapingTest, RunWhoseFaceIsGoneWarnsAndTakesDefaults) {
    // The id is resolved before the face is removed, so the run below names an id that was handed
    // out but no longer has a face behind it.
    FontId twin = font("Quill Twin");
    text->remove_face_for_testing(twin);
    // Capturing starts after the removal, so the warning found below must come from shaping.
    log::ScopedLogCapture capture(log::Level::Warn);
    uikit::LineLayout line = shape("ab", {{2, twin}});
    EXPECT_TRUE(capture.contains(fmt::format("font face not found in database for font_id {}", twin), "uikit::text"));
    auto g = glyphs_of(line);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_NE(g[0].font, twin);
    // A nonzero id shows that the default attributes led to a real glyph and not to the
    // missing-glyph box.
    EXPECT_NE(g[0].glyph.id, 0u);
}

TEST_F(LineShapingTest, ArabicComesBackRightToLeftWithJoinedForms) {
    load_embedded_fonts();
    FontId vazirmatn = font("Vazirmatn");
    std::string house = "\u0628\u064a\u062a";  // beh, yeh, teh: two bytes each, no ligature
    uikit::LineLayout line = shape(house, {{house.size(), vazirmatn}}, 16);
    auto g = glyphs_of(line);
    ASSERT_EQ(g.size(), 3u);
    for (std::size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(g[i].font, vazirmatn);
        // The letters start at bytes 0, 2 and 4, so the expected indices from left to right are 4,
        // 2, 0. The size check above keeps the subtraction from wrapping.
        EXPECT_EQ(g[i].glyph.index, 4 - 2 * i) << "visual order runs from the last letter";
        if (i > 0) {
            EXPECT_GT(g[i].glyph.position.x, g[i - 1].glyph.position.x);
        }
    }
    // The last glyph is beh, the first letter read. glyph_for_char gives the glyph for the bare
    // character, so a different id shows that joining has replaced it.
    EXPECT_NE(g[2].glyph.id, *text->glyph_for_char(vazirmatn, U'\u0628')) << "initial form, not the isolated one";
    EXPECT_NE(g[0].glyph.id, *text->glyph_for_char(vazirmatn, U'\u062a')) << "final form";
    EXPECT_GT(line.width, 0);
}

TEST_F(LineShapingTest, MixedDirectionsKeepLatinLeftOfArabicInALeftToRightLine) {
    load_embedded_fonts();
    FontId vazirmatn = font("Vazirmatn");
    std::string text_ = "ab \u0633\u0644";
    uikit::LineLayout line = shape(text_, {{text_.size(), vazirmatn}}, 16);
    auto g = glyphs_of(line);
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0].glyph.index, 0u);
    // "ab " fills bytes 0 to 2 and the Arabic letters start at 3 and 5. The later letter stands
    // further left, so 5 comes before 3.
    EXPECT_EQ(g[3].glyph.index, 5u) << "the Arabic pair is reversed";
    EXPECT_EQ(g[4].glyph.index, 3u);
}

// Every number of two laid-out lines, compared exactly.
void expect_same_line(const uikit::LineLayout& got, const uikit::LineLayout& want) {
    EXPECT_EQ(got.font_size, want.font_size);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.ascent, want.ascent);
    EXPECT_EQ(got.descent, want.descent);
    EXPECT_EQ(got.len, want.len);
    // Comparing the fonts run by run also catches lines whose glyphs agree but whose runs are
    // split differently.
    EXPECT_EQ(run_fonts(got), run_fonts(want));
    const auto g = glyphs_of(got), w = glyphs_of(want);
    // Stops this helper before the loop could index past the shorter list; the calling test goes
    // on.
    ASSERT_EQ(g.size(), w.size());
    for (std::size_t i = 0; i < g.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g[i].glyph.id, w[i].glyph.id);
        EXPECT_EQ(g[i].glyph.position.x, w[i].glyph.position.x);
        EXPECT_EQ(g[i].glyph.position.y, w[i].glyph.position.y);
        EXPECT_EQ(g[i].glyph.index, w[i].glyph.index);
        EXPECT_EQ(g[i].glyph.is_emoji, w[i].glyph.is_emoji);
    }
}

// A frame's new lines come as one batch: those set in one font, ASCII only, are shaped on
// helper threads first, and the rest as ever. Each line, and what the missing-glyph handler
// hears, is exactly what laying the lines out one by one gives.
TEST_F(LineShapingTest, LinesLaidOutTogetherComeOutExactlyAsOneByOne) {
    // The one-by-one results come from a second text system, so nothing that the batch leaves
    // behind in the first can affect them.
    auto created = TextSystem::create();
    ASSERT_TRUE(created.has_value());
    std::unique_ptr<TextSystem> alone = std::move(*created);
    // The same fonts, resolved in the same order, so that the ids agree.
    auto resolve_all = [&] {
        // The fixture's helpers work on whichever system the member text holds, so calling this
        // after a swap repeats the same steps in the other one.
        load_embedded_fonts();
        std::vector<FontId> ids{font("Inter"), font("Inter", 600), font("Vazirmatn")};
        uikit::Font tabular;
        tabular.family = "Inter";
        tabular.features = {{"tnum", 1}};
        ids.push_back(text->resolve_font(tabular).value_or(0));
        return ids;
    };
    const std::vector<FontId> ids = resolve_all();
    // Puts the second system where the helpers can reach it. It then gets the fixture's faces, the
    // seven fonts in SetUp's order, and the embedded fonts last, just as the first system did.
    std::swap(text, alone);
    load_fixtures();
    for (const auto& [family, fallbacks] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{{"Quill Sans", {}},
                                                                       {"Quill Greek", {}},
                                                                       {"Quill Extra", {}},
                                                                       {"Quill Mono", {}},
                                                                       {"Quill Gap", {}},
                                                                       {"Quill Sans", {"Quill Greek", "Quill Extra"}},
                                                                       {"Quill Gap", {"Quill Extra"}}})
        font(family, 400, FontStyle::Normal, fallbacks);
    // Equal ids confirm that the replay matched. Without that, one run would name different fonts
    // in the two systems.
    ASSERT_EQ(resolve_all(), ids);
    std::swap(text, alone);
    const FontId inter = ids[0], semibold = ids[1], vazirmatn = ids[2], tabular = ids[3];

    struct Line {
        std::string text;
        std::vector<uikit::FontRun> runs;
        float size;
    };
    std::vector<Line> lines;
    // Six fonts with seven texts give 42 ASCII lines in one font each. The texts bring in digits,
    // letter pairs that are often kerned or joined, and spaces at both ends.
    for (FontId f : {inter, semibold, tabular, sans, mono, sans_with_fallbacks})
        for (const char* words :
             {"Open the folder", "Ctrl", "Shift+Tab", "12:30 of 1,024", "office affinity", " AV To Wa ", "x"})
            lines.push_back({words, {{std::strlen(words), f}}, f == mono ? 13.0f : 16.0f});
    // Lines that differ from the plain ones above: a separator, Greek, empty text, two runs, a run
    // that is too short, missing glyphs and Arabic. The last one repeats a line from the loop
    // exactly.
    const std::vector<Line> others = {
        {"a\nb", {{3, sans}}, 10},
        {"a\u03b1b", {{4, sans_with_fallbacks}}, 10},
        {"", {{0, sans}}, 10},
        {"ab", {{1, mono}, {1, sans}}, 10},
        {"abc", {{1, mono}}, 10},
        {"pq", {{2, gap_with_fallbacks}}, 10},  // q is missing from its face
        {"x\u4e00", {{4, inter}}, 12},          // no font here has it
        {"ab \u0633\u0644", {{7, vazirmatn}}, 16},
        {"Ctrl", {{4, inter}}, 16},
    };
    lines.insert(lines.end(), others.begin(), others.end());
    std::vector<uikit::LineRequest> requests;
    for (const Line& line : lines) requests.push_back({line.text, line.size, line.runs});

    std::vector<std::vector<std::string>> heard, heard_alone;
    auto listen = [](std::vector<std::vector<std::string>>& into) {
        // The parameter is itself a reference, so the capture refers to the caller's vector and
        // stays valid after listen() returns.
        return std::make_shared<const MissingGlyphHandler>([&into](std::vector<MissingGrapheme> missing) {
            auto& call = into.emplace_back();
            for (auto& m : missing) call.push_back(std::move(m.grapheme));
        });
    };
    text->set_missing_glyph_handler(listen(heard));
    alone->set_missing_glyph_handler(listen(heard_alone));
    // Twice: the second time no face or set of features is new.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::vector<uikit::LineLayout> together = text->layout_lines(requests);
        ASSERT_EQ(together.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i].text);
            expect_same_line(together[i], alone->layout_line(lines[i].text, lines[i].size, lines[i].runs));
        }
        // Neither list is cleared between rounds, so this compares the whole history so far,
        // including the order of the calls and the empty ones.
        EXPECT_EQ(heard, heard_alone);
    }
    EXPECT_EQ(text->counters().system_font_loads, alone->counters().system_font_loads);
}

TEST(UnicodeBidi, ParagraphSeparatorsAndVisualRuns) {
    for (char32_t c : {U'\n', U'\r', U'\x1c', U'\x1d', U'\x1e', U'\u0085', U'\u2029'})
        EXPECT_TRUE(unicode::is_paragraph_separator(c)) << static_cast<unsigned>(c);
    // U+2028 separates lines, not paragraphs, so it must not match.
    for (char32_t c : {U'a', U'\t', U'\u2028', U' '}) EXPECT_FALSE(unicode::is_paragraph_separator(c));

    EXPECT_TRUE(unicode::bidi_visual_runs("").empty());
    auto ltr = unicode::bidi_visual_runs("abc");
    ASSERT_EQ(ltr.size(), 1u);
    EXPECT_FALSE(ltr[0].right_to_left);
    // "ab " then two Arabic letters (bytes 3..7) then an emoji (4 bytes, a surrogate pair in ICU).
    auto mixed = unicode::bidi_visual_runs("ab \u0633\u0644 \U0001F34E");
    ASSERT_GE(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].start, 0u);
    EXPECT_FALSE(mixed[0].right_to_left);
    EXPECT_TRUE(mixed[1].right_to_left);
    EXPECT_EQ(mixed[1].start, 3u);
    EXPECT_EQ(mixed[1].end, 7u);
    // Ends are UTF-8 byte offsets: 3 + 4 + 1 + 4 = 12. Counted in UTF-16 units, the text would end
    // at 8.
    EXPECT_EQ(mixed.back().end, std::string_view("ab \u0633\u0644 \U0001F34E").size());
    auto rtl = unicode::bidi_visual_runs("\u0633\u0644 ab");
    ASSERT_EQ(rtl.size(), 2u) << "a right-to-left paragraph lists its runs from the left";
    // The first strong letter makes the paragraph right-to-left, so "ab", bytes 5 to 7, is
    // leftmost. The space at byte 4 belongs to the Arabic side.
    EXPECT_EQ(rtl[0].start, 5u);
    EXPECT_FALSE(rtl[0].right_to_left);
    EXPECT_EQ(rtl[1].start, 0u);
    EXPECT_TRUE(rtl[1].right_to_left);
}

}  // namespace
}  // namespace quillon::renderer::testing
