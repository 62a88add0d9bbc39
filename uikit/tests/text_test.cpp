#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

using namespace quillon::uikit;
using quillon::uikit::testing::FixedTextSystem;

// Text laid out by hand: 10 px per character at size 10, lines 20 px tall.
class TextLayoutTest : public ::testing::Test {
protected:
    std::shared_ptr<FixedTextSystem> fixed = std::make_shared<FixedTextSystem>();
    TextSystem system{fixed};

    std::shared_ptr<const TextLayout> lay(std::string text, std::optional<float> width, bool truncate = false,
                                          std::optional<std::size_t> clamp = std::nullopt) {
        TextLayoutCache::Key key;
        key.text = text;
        TextRun run;
        run.len = text.size();
        key.runs = {run};
        key.font_size = 10;
        key.line_height = 20;
        key.width = width;
        key.truncate = truncate;
        key.line_clamp = clamp;
        return layout_text(system, key);
    }
    static std::vector<std::string> lines(const TextLayout& layout) {
        std::vector<std::string> out;
        for (const WrappedLine& p : layout.paragraphs) {
            const std::string& text = p.unwrapped().text();
            if (p.lines().empty()) {
                out.push_back(text);
                continue;
            }
            for (const auto& line : p.lines()) out.push_back(text.substr(line.start, line.end - line.start));
        }
        return out;
    }
};

TEST_F(TextLayoutTest, WrapsAtBreakOpportunities) {
    using L = std::vector<std::string>;
    struct Case {
        std::string text;
        float width;
        L want;
    } cases[] = {
        {"hello world again", 120, L{"hello world ", "again"}},
        {"hello world again", 55, L{"hello ", "world ", "again"}},
        // Trailing spaces do not count against the width.
        {"hello world", 50, L{"hello ", "world"}},
        // A word longer than the line is cut between characters.
        {"abcdefghij xy", 40, L{"abcd", "efgh", "ij ", "xy"}},
        // After a hyphen, never before the closing punctuation.
        {"well-known fact.", 90, L{"well-", "known ", "fact."}},
        {"short", 200, L{"short"}},
        // Line feeds start paragraphs.
        {"one\ntwo three", 60, L{"one", "two ", "three"}},
    };
    for (const Case& c : cases) {
        auto layout = lay(c.text, c.width);
        EXPECT_EQ(lines(*layout), c.want) << c.text << " in " << c.width;
        EXPECT_FLOAT_EQ(layout->size.height, 20.0f * static_cast<float>(c.want.size())) << c.text;
        EXPECT_LE(layout->size.width, c.width) << c.text;
    }
}

TEST_F(TextLayoutTest, TruncatesWithAnEllipsisAndClampsLines) {
    // Seven characters fit in 75 px: six and the ellipsis.
    auto cut = lay("abcdefghijkl", 75, true);
    EXPECT_EQ(lines(*cut), std::vector<std::string>{"abcdef\xE2\x80\xA6"});
    EXPECT_FLOAT_EQ(cut->size.width, 70);
    // Blanks before the ellipsis go.
    EXPECT_EQ(lines(*lay("abc    defgh", 60, true)), std::vector<std::string>{"abc\xE2\x80\xA6"});
    // Text that fits is left alone.
    EXPECT_EQ(lines(*lay("abc", 60, true)), std::vector<std::string>{"abc"});
    // Two lines of three, the second cut where the rest does not fit.
    auto clamped = lay("one two three four", 70, false, 2);
    EXPECT_EQ(lines(*clamped), (std::vector<std::string>{"one two ", "three\xE2\x80\xA6"}));
    EXPECT_EQ(clamped->line_count(), 2u);
    // A clamp that ends where a paragraph ends still shows that text was left out.
    auto paragraphs = lay("ab\ncd\nef", 100, false, 2);
    ASSERT_EQ(paragraphs->line_count(), 2u);
    EXPECT_NE(lines(*paragraphs)[1].find("\xE2\x80\xA6"), std::string::npos);
}

TEST_F(TextLayoutTest, IndexAndPositionQueriesAgree) {
    auto layout = lay("hello world again\nzz", 120);
    // "hello world " / "again" / "zz"
    const std::string& text = "hello world again\nzz";
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (text[i == text.size() ? 0 : i] == '\n') continue;
        auto at = layout->position_for_index(i);
        ASSERT_TRUE(at.has_value()) << i;
        auto back = layout->index_for_point({at->x + 1, at->y + 10});
        // A caret position points into the character after it (or past the end of a line).
        const std::size_t got = back ? *back : back.error();
        if (i == 12 || i == text.size() || i == 17) continue;  // line ends map to the next line's start
        EXPECT_EQ(got, i) << "at " << at->x << "," << at->y;
    }
    EXPECT_EQ(*layout->position_for_index(12), (Point<float>{0, 20}));   // "again" starts line two
    EXPECT_EQ(*layout->position_for_index(19), (Point<float>{10, 40}));  // "z|z", third line
    EXPECT_FALSE(layout->position_for_index(99).has_value());
    // Off the text: the closest index, as the error.
    EXPECT_EQ(layout->index_for_point({500, 5}).error(), 11u);  // end of "hello world", before the space
    EXPECT_EQ(layout->index_for_point({-5, 25}).error(), 12u);  // start of "again"
    EXPECT_EQ(layout->index_for_point({5, 500}).error(), text.size());
    EXPECT_EQ(*layout->index_for_point({35, 25}), 15u);  // the "a" of "again"
}

// A view whose render is whatever the test says.
struct View {
    std::function<Element(Window&, Ctx<View>&)> build;
    Element render(Window& window, Ctx<View>& cx) { return build(window, cx); }
};

struct Harness {
    explicit Harness(std::function<Element(Window&, Ctx<View>&)> build) {
        t.app().set_text_system(fixed);
        WindowOptions options;
        options.title = "text";
        options.size = {400, 300};
        auto opened = t.app().open_window<View>(
            options, [&](Window&, App& app) { return app.create<View>([&](Ctx<View>&) { return View{build}; }); });
        id = opened->id();
        window = t.app().window(id);
        t.run_until_parked();
    }
    NullRenderer& renderer() { return static_cast<NullRenderer&>(window->renderer()); }
    void redraw() {
        window->request_frame();
        t.run_until_parked();
    }
    void send(const InputEvent& event) {
        t.platform().input(id, event);
        t.run_until_parked();
    }

    std::shared_ptr<FixedTextSystem> fixed = std::make_shared<FixedTextSystem>();
    TestApp t;
    WindowId id;
    Window* window = nullptr;
};

TEST_F(TextLayoutTest, ALineIsShapedOnceUntilTheFrameEnds) {
    EXPECT_EQ(lines(*lay("one two three", 60)), (std::vector<std::string>{"one ", "two ", "three"}));
    EXPECT_EQ(lines(*lay("one two three", 90)), (std::vector<std::string>{"one two ", "three"}));
    EXPECT_EQ(lines(*lay("one two three", std::nullopt)), (std::vector<std::string>{"one two three"}));
    EXPECT_EQ(fixed->lines_laid_out, 1u) << "three widths, one shaping";
    // Cut to fit, the line shapes its ellipsis and the part kept.
    EXPECT_EQ(lines(*lay("one two three", 60, true)), (std::vector<std::string>{"one t\u2026"}));
    EXPECT_EQ(fixed->lines_laid_out, 3u);
    system.forget_shaped_lines();
    EXPECT_EQ(lines(*lay("one two three", 60)), (std::vector<std::string>{"one ", "two ", "three"}));
    EXPECT_EQ(fixed->lines_laid_out, 4u) << "a new frame shapes again";
}

TEST_F(TextLayoutTest, TheCacheKeepsWhatAFrameUsedAndDropsWhatItDidNot) {
    TextLayoutCache cache;
    auto key = [](std::string text) {
        TextLayoutCache::Key k;
        k.text = std::move(text);
        k.font_size = 10;
        return k;
    };
    auto kept = lay("kept", std::nullopt), dropped = lay("dropped", std::nullopt);
    cache.put(key("kept"), kept);
    cache.put(key("dropped"), dropped);
    cache.finish_frame();
    // The next frame asks for one of them only.
    EXPECT_EQ(cache.get(key("kept")), kept);
    cache.finish_frame();
    EXPECT_EQ(cache.get(key("kept")), kept);
    EXPECT_EQ(cache.get(key("dropped")), nullptr);
    EXPECT_EQ(cache.size(), 1u);
    // A frame that asks for nothing leaves nothing.
    cache.finish_frame();
    cache.finish_frame();
    EXPECT_EQ(cache.size(), 0u);
}

TEST(TextElement, InheritsTheStylePaintsGlyphsAndRasterisesEachOnce) {
    TextLayoutHandle handle;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Text text("ab a");
        handle = text.layout_handle();
        return Box().id("root").text_size(px(20)).text_color({1, 0, 0, 1}).child(std::move(text));
    });
    const auto& sprites = h.window->frame().scene().monochrome_sprites();
    // Three visible glyphs ("a" twice, the space has no pixels), each 20 px apart.
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_FLOAT_EQ(sprites[0].bounds.origin.x, 0);
    EXPECT_FLOAT_EQ(sprites[1].bounds.origin.x, 20);
    EXPECT_FLOAT_EQ(sprites[2].bounds.origin.x, 60);
    EXPECT_FLOAT_EQ(sprites[0].bounds.size.height, 20);
    EXPECT_NEAR(sprites[0].color.a, 1, 1e-6);
    EXPECT_EQ(h.fixed->rasterized, 2u) << "a and b";
    EXPECT_EQ(handle.line_count(), 1u);
    EXPECT_FLOAT_EQ(handle.bounds().size.width, 80);

    // The next frame of the same text lays out from the cache and rasterises nothing.
    const std::size_t bounds_before = h.fixed->bounds_asked;
    h.redraw();
    EXPECT_EQ(h.fixed->rasterized, 2u);
    EXPECT_EQ(h.fixed->bounds_asked, bounds_before);
    EXPECT_EQ(h.window->frame().scene().monochrome_sprites().size(), 3u);
}

// Centred and right-aligned rows at fractions of a pixel, wrapped, and cut by a clip, and
// one text twice, a fraction of a pixel apart, so that the second takes the layout the
// first made: what prepaint tells the text system is exactly what paint then asks it for.
TEST(TextElement, PrepaintToldTheTextSystemOfEachGlyphPaintThenAskedFor) {
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Text centred("one two three four five six");
        centred.w(px(63)).text_size(px(10)).line_height(px(20)).text_align(TextAlign::Center);
        auto right = [](float margin) {
            Text text("xyz");
            text.w(px(47.3f)).ml(px(margin)).text_size(px(11)).text_align(TextAlign::Right);
            return text;
        };
        return Box()
            .flex_col()
            .items_start()
            .pl(px(10.6f))
            .child(Box().h(px(50)).overflow_hidden().child(std::move(centred)))
            .child(right(0.4f))
            .child(right(0.7f));
    });
    auto sorted = [](std::vector<RenderGlyphParams> v) {
        std::ranges::sort(v);
        v.erase(std::ranges::unique(v).begin(), v.end());
        return v;
    };
    const auto prepared = sorted(h.fixed->prepared);
    ASSERT_FALSE(prepared.empty());
    EXPECT_EQ(prepared, sorted(h.fixed->asked));
    std::set<std::uint8_t> variants;
    for (const RenderGlyphParams& p : prepared) variants.insert(p.subpixel_x);
    EXPECT_GT(variants.size(), 1u) << "the fractions reach the subpixel variants";
    bool hidden_row = false;  // "six" is on the sixth row, well below the clip
    for (const RenderGlyphParams& p : prepared) hidden_row |= p.glyph_id == 's';
    EXPECT_FALSE(hidden_row);

    // Glyphs drawn before are not told again.
    h.fixed->prepared.clear();
    h.redraw();
    EXPECT_TRUE(h.fixed->prepared.empty());
}

// The texts no earlier frame laid out are shaped together, each paragraph once, when the
// frame shapes its first line; a text kept from the frame before is not shaped again.
TEST(TextElement, TheNewTextsOfAFrameAreShapedInOneBatch) {
    std::string changing = "beta";
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Box column;
        column.flex_col().items_start();
        for (const std::string& words :
             {std::string("alpha"), changing, std::string("gamma\ndelta"), std::string("alpha")}) {
            Text text(words);
            text.text_size(px(10));
            column.child(std::move(text));
        }
        Text cut("a line too long to fit");
        cut.w(px(60)).text_size(px(10)).truncate();
        return std::move(column).child(std::move(cut));
    });
    using Batch = std::vector<std::string>;
    ASSERT_EQ(h.fixed->line_batches.size(), 1u);
    EXPECT_EQ(h.fixed->line_batches[0], (Batch{"alpha", "beta", "gamma", "delta", "a line too long to fit"}));
    // Besides the batch, only what truncation makes: the ellipsis and the part kept.
    EXPECT_EQ(h.fixed->lines_laid_out, 5u + 2u);

    h.redraw();
    EXPECT_EQ(h.fixed->line_batches.size(), 1u);
    EXPECT_EQ(h.fixed->lines_laid_out, 7u) << "every layout comes from the frame before";

    changing = "beta two";
    h.redraw();
    ASSERT_EQ(h.fixed->line_batches.size(), 2u);
    EXPECT_EQ(h.fixed->line_batches[1], (Batch{"beta two"}));
    EXPECT_EQ(h.fixed->lines_laid_out, 8u);
}

TEST(TextElement, WrapsToItsBoxAndAnswersPointsInWindowCoordinates) {
    TextLayoutHandle handle;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Text text("hello world");
        text.w(px(70)).ml(px(30)).text_size(px(10)).line_height(px(20));
        handle = text.layout_handle();
        return Box().flex_col().items_start().child(std::move(text));
    });
    EXPECT_EQ(handle.line_count(), 2u);
    EXPECT_FLOAT_EQ(handle.bounds().size.height, 40);
    EXPECT_EQ(*handle.index_for_point({30 + 15, 25}), 7u);  // "w|o|rld"
    EXPECT_EQ(*handle.position_for_index(7), (Point<float>{40, 20}));
}

TEST(TextElement, PointsAndCaretsOfACentredOrRightAlignedRowAreWhereTheRowIsPainted) {
    // "hello world" in 70 px wraps to "hello " and "world", each 50 px wide: painted
    // 20 px (right) or 10 px (centred) in from the left edge at 30.
    struct Case {
        TextAlign align;
        float shift;
    };
    for (const Case c : {Case{TextAlign::Left, 0}, Case{TextAlign::Center, 10}, Case{TextAlign::Right, 20}}) {
        TextLayoutHandle handle;
        Harness h([&](Window&, Ctx<View>&) -> Element {
            Text text("hello world");
            text.w(px(70)).ml(px(30)).text_size(px(10)).line_height(px(20)).text_align(c.align);
            handle = text.layout_handle();
            return Box().flex_col().items_start().child(std::move(text));
        });
        const int align = static_cast<int>(c.align);
        EXPECT_EQ(*handle.index_for_point({30 + c.shift + 15, 25}), 7u) << align;  // "w|o|rld"
        EXPECT_EQ(*handle.position_for_index(7), (Point<float>{40 + c.shift, 20})) << align;
        EXPECT_EQ(*handle.position_for_index(1), (Point<float>{40 + c.shift, 0})) << align;
        // Left of the shifted row is before its first character, not on it.
        if (c.shift > 0) {
            EXPECT_EQ(handle.index_for_point({31, 25}).error(), 6u) << align;
        }
    }
}

// An element laid out with the page that lays its child out again, as a tree of its own,
// before it paints it (as a scrolled box does).
class LaidOutAgain final : public ElementNode {
public:
    explicit LaidOutAgain(Element child) : child_(std::move(child)) {}
    LayoutId request_layout(LayoutCx& cx) override { return cx.request_layout(child_); }
    void prepaint(Bounds<float> bounds, PrepaintCx& cx) override {
        cx.layout_and_prepaint(child_, bounds.origin, {400, 300});
    }
    void paint(Bounds<float>, PaintCx& cx) override { cx.paint(child_); }

private:
    Element child_;
};

TEST(TextElement, LaidOutAgainInAFrameItTakesTheStyleItInheritsThere) {
    // With the page the text is 20 px; on its own it inherits the default 16 px, unless its
    // own tree sets 20 px again.
    for (const bool own_size : {false, true}) {
        SCOPED_TRACE(own_size);
        TextLayoutHandle handle;
        Harness h([&](Window&, Ctx<View>&) -> Element {
            Text text("ab");
            handle = text.layout_handle();
            Box inner;
            if (own_size) inner.text_size(px(20));
            inner.child(std::move(text));
            return Box().text_size(px(20)).child(Element(std::make_unique<LaidOutAgain>(Element(std::move(inner)))));
        });
        const float size = own_size ? 20 : 16;
        EXPECT_FLOAT_EQ(handle.bounds().size.width, 2 * size);
        const auto& sprites = h.window->frame().scene().monochrome_sprites();
        ASSERT_EQ(sprites.size(), 2u);
        EXPECT_FLOAT_EQ(sprites[1].bounds.origin.x - sprites[0].bounds.origin.x, size);
    }
}

// One letter a row, 20 px apart, in a box that shows 50 px of them: the row cut by the box's
// edge is drawn, and rows well below it are never rasterised.
TEST(TextElement, RowsOutsideTheirClipAreNotPaintedButOneItsEdgeCutsIs) {
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Text text("a b c d e f g h i j");
        text.w(px(10)).text_size(px(10)).line_height(px(20));
        return Box().flex_col().items_start().h(px(50)).overflow_hidden().child(std::move(text));
    });
    const auto& sprites = h.window->frame().scene().monochrome_sprites();
    ASSERT_EQ(sprites.size(), 3u) << "a and b whole, c cut by the edge";
    EXPECT_FLOAT_EQ(sprites[2].bounds.origin.y, 45) << "the third row, its glyph centred in it";
    EXPECT_LT(h.fixed->rasterized, 10u);
}

// A count, a space and a word keep the space's advance in every way a text is laid out:
// whole, wrapped, cut with "…", and with a highlight, in another font or colour, ending or
// starting at the space. Each row is one text; every character is 10 px wide.
TEST(TextElement, TheSpaceAfterACountKeepsItsAdvanceWhereverTheRunsAreCut) {
    HighlightStyle bold;
    bold.weight = 700;
    HighlightStyle coloured;
    coloured.color = Rgba{0, 0, 1, 1};
    using Highlights = std::vector<std::pair<ByteRange, HighlightStyle>>;
    struct Row {
        std::string text;
        Highlights highlights;
        std::optional<float> width;
        bool truncate = false;
        std::string drawn;  // what shows on the row
    };
    const std::vector<Row> rows = {
        {"1 folders", {}, std::nullopt, false, "1 folders"},
        {"Knowledge: 1 folders", {}, 200.0f, false, "Knowledge: 1 folders"},
        {"Knowledge: 1 folders", {{{11, 12}, bold}}, std::nullopt, false, "Knowledge: 1 folders"},
        {"Knowledge: 1 folders", {{{11, 13}, bold}, {{13, 20}, coloured}}, std::nullopt, false, "Knowledge: 1 folders"},
        {"12 folders", {{{2, 10}, coloured}}, std::nullopt, false, "12 folders"},
        {"Knowledge: 1 folders, ready", {}, 215.0f, true, "Knowledge: 1 folders\xE2\x80\xA6"},
    };
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Box column;
        column.flex_col().items_start().text_size(px(10)).line_height(px(20));
        for (const Row& row : rows) {
            Text text(row.text);
            text.highlights(row.highlights);
            if (row.width) text.w(px(*row.width));
            if (row.truncate) text.truncate();
            column.child(std::move(text));
        }
        return column;
    });
    std::vector<std::vector<float>> painted(rows.size());
    for (const scene::MonochromeSprite& s : h.window->frame().scene().monochrome_sprites()) {
        const auto row = static_cast<std::size_t>(s.bounds.origin.y / 20);
        if (row < painted.size()) painted[row].push_back(s.bounds.origin.x);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<float> want;
        const std::string& drawn = rows[i].drawn;
        for (std::size_t at = 0, column = 0; at < drawn.size(); ++column) {
            if (drawn[at] != ' ') want.push_back(10.0f * static_cast<float>(column));
            at += static_cast<unsigned char>(drawn[at]) >= 0xE0 ? 3 : 1;
        }
        std::ranges::sort(painted[i]);
        EXPECT_EQ(painted[i], want) << drawn;
    }
}

// A link whose looks under the pointer and pressed change its text colour. Its text was
// laid out in the base colour; the looks reach the glyphs and the underline drawn in that
// colour without the text being shaped again, and go when the pointer leaves. A highlighted
// match, a text with a colour of its own and a box inside with its own colour (the base
// one here) keep theirs.
TEST(TextElement, ALooksTextColourReachesTheGlyphsWithoutTheTextShapedAgain) {
    const Rgba base{0.2f, 0.2f, 0.2f, 1}, over{0, 0, 1, 1}, pressed{1, 0, 0, 1}, match{0, 0.5f, 0, 1},
        own{0.5f, 0, 0.5f, 1};
    Harness h([&](Window&, Ctx<View>&) -> Element {
        HighlightStyle underlined;
        underlined.underline = HighlightStyle::Underline{};
        HighlightStyle marked;
        marked.color = match;
        Text own_text("o");
        own_text.text_color(own);
        Box link;
        link.id("link")
            .flex_row()
            .w(px(200))
            .h(px(20))
            .hover([&](StylePatch& s) { s.text_color(over); })
            .active([&](StylePatch& s) { s.text_color(pressed); })
            .child(StyledText("ab cd", {{{0, 2}, underlined}, {{3, 5}, marked}}))
            .child(std::move(own_text))
            .child(Box().text_color(base).child(Text("k")));
        return Box().flex_col().items_start().text_size(px(10)).line_height(px(20)).text_color(base).child(
            std::move(link));
    });
    // Each character 10 px wide from the left edge: "ab cd" at 0 to 50, "o" at 50, "k" at 60.
    auto glyph_colours = [&] {
        std::vector<Hsla> out(7, Hsla{});
        for (const scene::MonochromeSprite& s : h.window->frame().scene().monochrome_sprites()) {
            const auto slot = static_cast<std::size_t>(s.bounds.origin.x / 10);
            if (slot < out.size()) out[slot] = s.color;
        }
        return out;
    };
    auto underline_colour = [&] {
        const auto lines = h.window->frame().scene().underlines();
        return lines.size() == 1 ? lines[0].color : Hsla{};
    };
    auto want = [&](Rgba link) {
        return std::vector<Hsla>{to_hsla(link),  to_hsla(link), Hsla{},       to_hsla(match),
                                 to_hsla(match), to_hsla(own),  to_hsla(base)};
    };
    const std::size_t shaped = h.fixed->lines_laid_out;
    EXPECT_EQ(glyph_colours(), want(base));
    EXPECT_EQ(underline_colour(), to_hsla(base));

    h.send(MouseMoveEvent{{5, 10}, {}, {}});
    EXPECT_EQ(glyph_colours(), want(over)) << "under the pointer";
    EXPECT_EQ(underline_colour(), to_hsla(over));
    h.send(MouseDownEvent{MouseButton::Left, {5, 10}, {}, 1});
    EXPECT_EQ(glyph_colours(), want(pressed)) << "pressed";
    h.send(MouseUpEvent{MouseButton::Left, {5, 10}, {}, 1});
    h.send(MouseMoveEvent{{300, 200}, {}, {}});
    EXPECT_EQ(glyph_colours(), want(base)) << "left";
    EXPECT_EQ(underline_colour(), to_hsla(base));
    EXPECT_EQ(h.fixed->lines_laid_out, shaped) << "no text was shaped again";
}

TEST(InteractiveText, ClicksCountWhenPressAndReleaseFallInOneRange) {
    std::vector<std::size_t> clicked;
    Harness h([&](Window&, Ctx<View>&) -> Element {
        Text text("see docs or faq");
        text.text_size(px(10));
        return InteractiveText("links", std::move(text)).on_click({{4, 8}, {12, 15}}, [&](std::size_t range, App&) {
            clicked.push_back(range);
        });
    });
    auto press = [&](float down, float up) {
        h.send(MouseDownEvent{MouseButton::Left, {down, 5}, {}, 1});
        h.send(MouseUpEvent{MouseButton::Left, {up, 5}, {}, 1});
    };
    press(45, 75);    // inside "docs"
    press(125, 135);  // inside "faq"
    press(45, 125);   // from "docs" to "faq"
    press(15, 15);    // "see" is no link
    EXPECT_EQ(clicked, (std::vector<std::size_t>{0, 1}));
}

// An input handler that records what the window sends it.
struct RecordingHandler : InputHandler {
    std::vector<std::string> calls;
    std::optional<Utf16Range> selected_range() override { return Utf16Range{2, 2}; }
    std::optional<Utf16Range> marked_range() override { return std::nullopt; }
    std::optional<std::string> text_for_range(Utf16Range) override { return std::nullopt; }
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view text) override {
        calls.push_back("replace:" + std::string(text));
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                        std::optional<Utf16Range> selection) override {
        calls.push_back("mark:" + std::string(text) + ":" + (selection ? std::to_string(selection->start) : "-"));
    }
    void unmark_text() override {}
    std::optional<Bounds<float>> bounds_for_range(Utf16Range range, Bounds<float> element) override {
        return Bounds<float>{{element.origin.x + 10.0f * static_cast<float>(range.start), element.origin.y},
                             {2, element.size.height}};
    }
    std::optional<std::size_t> character_index_for_point(Point<float>) override { return std::nullopt; }
};

TEST(InputHandlerBridge, TypedTextReachesTheFocusedFieldUnlessTheKeyWasStopped) {
    auto handler = std::make_shared<RecordingHandler>();
    FocusHandle focus;
    bool stop_escape = true;
    Harness h([&](Window&, Ctx<View>& cx) -> Element {
        if (!focus.is_valid()) focus = cx.app().focus_handle();
        return Box()
            .id("field")
            .w(px(200))
            .h(px(30))
            .track_focus(focus)
            .on_key_down([&](const KeyDownEvent& e, EventCx& ecx) {
                if (e.key == "escape" && stop_escape) ecx.stop_propagation();
            })
            .child(Canvas([&](Bounds<float> bounds, PaintCx& pcx) {
                       pcx.register_input_handler(focus, bounds, handler);
                   }).size_full());
    });
    // Not focused: no handler, no text input.
    EXPECT_FALSE(h.t.platform().text_input(h.id).has_value());
    h.send(KeyDownEvent{"a", {}, std::string("a"), false});
    EXPECT_TRUE(handler->calls.empty());

    h.window->focus(focus);
    h.redraw();
    ASSERT_TRUE(h.t.platform().text_input(h.id).has_value());
    EXPECT_FLOAT_EQ(h.t.platform().text_input(h.id)->origin.x, 20) << "the selection's bounds";

    h.send(KeyDownEvent{"1", {.shift = true}, std::string("!"), false});
    h.send(KeyDownEvent{"escape", {}, std::string("\x1b"), false});  // stopped: dropped
    h.send(KeyDownEvent{"left", {}, std::nullopt, false});
    h.send(TextEditingEvent{"ka", 1, 0});
    h.send(TextInputEvent{"\xE3\x81\x8B"});
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"replace:!", "mark:ka:1", "replace:\xE3\x81\x8B"}));

    h.window->blur();
    h.redraw();
    EXPECT_FALSE(h.t.platform().text_input(h.id).has_value()) << "text input is off without a handler";
}

}  // namespace
