// An answer's blocks drawn on the test platform with text one font size wide per
// character: the gaps and indents between blocks, the table's columns, the looks of
// inline spans, link clicks, the Copy button, copying a selection and sideways scrolling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/chat_state.h"
#include "app/settings/theme.h"
#include "app/tests/recording_text.h"
#include "app/ui/ai_panel/markdown.h"
#include "app/ui/ai_panel/selectable.h"
#include "app/ui/components/scroll_box.h"
#include "uikit/element/list.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"

namespace {

namespace uikit = quillon::uikit;
namespace settings = quillon::app::settings;
namespace components = quillon::app::ui::components;
using namespace quillon::app::ai;
using namespace quillon::app::ui::ai_panel;
using MB = uikit::Bounds<float>;

// Builds text with no spans and no links, so style_segments() returns nothing for it and it is
// drawn in the plain look of its block.
InlineText plain_text(std::string text) {
    return InlineText{std::move(text), {}, {}};
}

// Compares in HSLA, since painted colours are Hsla and palette slots are Rgba. The tolerance of
// 0.001 per channel absorbs the rounding of the conversion, which an exact comparison would trip
// over.
bool same_colour(uikit::Hsla a, uikit::Rgba b) {
    const uikit::Hsla h = uikit::to_hsla(b);
    return std::abs(a.h - h.h) < 1e-3 && std::abs(a.s - h.s) < 1e-3 && std::abs(a.l - h.l) < 1e-3 &&
           std::abs(a.a - h.a) < 1e-3;
}

// One answer, message 0, drawn every frame through `render_markdown` inside a list that
// scrolls up and down ("ai-messages", 560 px high), 400 px wide, as the message list does.
struct AnswerScene {
    // Opens the window and draws the first frame, so a test can read bounds as soon as the scene
    // exists. The window's build function captures `this`, so a scene must stay at the address
    // where it was constructed.
    explicit AnswerScene(std::vector<MarkdownBlock> answer, CitationCallback citations = {})
        : blocks(std::move(answer)), cite(std::move(citations)) {
        using View = uikit::testing::BuiltView;
        // Has to come before the window opens: the first frame is measured with this text system,
        // and the pixel values in the tests rest on its fixed character width.
        app().set_text_system(text);
        // The view is created before the window, because drawing the window calls build(), which
        // updates this view. Its focus handle is later shared with the selection.
        view = app().create<ChatView>([&](ChatViewCx& cx) {
            ChatView v;
            v.view_focus = cx.app().focus_handle();
            return v;
        });
        auto opened =
            app().open_window<View>({.title = "answer", .size = {600, 600}}, [this](uikit::Window&, uikit::App& a) {
                return a.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window&) { return build(); }}; });
            });
        id = opened->id();
        window = app().window(id);
        // Runs the pending work up to the first drawn frame. After this the frame holds elements
        // to find, and the selection entity made in build() exists.
        t.run_until_parked();
    }

    uikit::App& app() { return t.app(); }

    uikit::Element build() {
        return app().update(view, [&](ChatView& v, ChatViewCx& cx) {
            // The selection entity is made on the first build and reused by the later ones, so a
            // selection set by a test survives a redraw. It takes the view's focus handle, the one
            // that the outer box tracks for key presses.
            if (v.selections.empty())
                v.selections.push_back(cx.create<MessageSelection>([&](uikit::Ctx<MessageSelection>&) {
                    MessageSelection s;
                    s.focus_handle = v.view_focus;
                    return s;
                }));
            const MessageSelectionHandle entity = selection_handle();
            // The map of selectable blocks is filled again while the answer is rendered, so it is
            // emptied first. Otherwise the blocks of earlier frames would stay and shift the
            // numbers that text_bounds() and char_at() take.
            clear_block_map(cx.app(), entity);
            SelectionContext context{entity, 0, uikit::to_hsla(palette.slot(9)), 0};
            // `scrolls` belongs to the scene and not to the elements, which are built anew each
            // frame. That is how the sideways offsets of tables and code carry over from one frame
            // to the next.
            uikit::Box column = render_markdown(blocks, 0, palette, cite, context, scrolls);
            column.id("answer");
            uikit::Box content;
            content.flex_col().text_color(palette.slot(4)).child(std::move(column));
            components::ScrollBox list("ai-messages", list_scroll, std::move(content));
            // The fixed 400 px width is what the table's container is expected to span, and the
            // fixed height makes a long answer scroll up and down.
            list.w(uikit::px(400)).h(uikit::px(560));
            // The outer box holds the focus and the key handler. Ctrl+C reaches
            // on_selection_key_down only while this box has the focus, so a test clicks into the
            // answer before it copies.
            uikit::Box outer;
            outer.size_full()
                .track_focus(v.view_focus)
                .on_key_down(cx.listener(&on_selection_key_down))
                .child(std::move(list));
            return uikit::Element(std::move(outer));
        });
    }

    // Needed after a test changes `blocks` directly: nothing watches that vector, so the view is
    // told to notify and the frame is then drawn.
    void redraw() {
        app().update(view, [](ChatView&, ChatViewCx& cx) { cx.notify(); });
        t.run_until_parked();
    }

    // Turns the untyped handle kept in the view into a typed one with the same store and id. It
    // needs the entry that build() adds, so it can be used only once the first build has got that
    // far.
    MessageSelectionHandle selection_handle() {
        const uikit::AnyHandle& any = app().read(view).selections.at(0);
        return MessageSelectionHandle(any.store(), any.id(), false);
    }
    // The text of selectable block `n` as painted.
    MB text_bounds(std::size_t n) { return app().read(selection_handle()).blocks.at(n).layout.bounds(); }
    // Gives a point slightly inside the character, 3 px right and 5 px down from its top left
    // corner. Body characters are 13 px wide, so a click there hits this character and not its
    // neighbour.
    uikit::Point<float> char_at(std::size_t n, std::size_t index) {
        const auto p = app().read(selection_handle()).blocks.at(n).layout.position_for_index(index);
        EXPECT_TRUE(p);
        return {p->x + 3, p->y + 5};
    }
    // An element that is not found is reported as a failure with its id, and empty bounds are
    // returned so that the rest of the test still runs.
    MB bounds(const std::string& element) const {
        const uikit::FoundElement* f = window->frame().find(uikit::ElementId(element));
        EXPECT_NE(f, nullptr) << element;
        return f ? f->bounds : MB{};
    }
    // Takes the index in `blocks`. The 0 in the id is the message number, as the scene draws a
    // single answer as message 0.
    MB block(std::size_t b) const { return bounds("ai-block-0-" + std::to_string(b)); }
    // Needs `b` to be at least 1, because the gap is measured from the bottom of the block before
    // it.
    float gap_before(std::size_t b) const { return block(b).top() - block(b - 1).bottom(); }

    // Each event is followed by running all pending work, so the next line of a test sees the
    // frame and the state that the event led to.
    void send(const uikit::InputEvent& event) {
        t.platform().input(id, event);
        t.run_until_parked();
    }
    // Presses and releases at `p`, or drags from `p` to `release` when one is given. The pointer
    // is moved to `p` first, as a real mouse would arrive there before the press.
    void click(uikit::Point<float> p, std::optional<uikit::Point<float>> release = std::nullopt) {
        send(uikit::MouseMoveEvent{p, std::nullopt, {}});
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        const uikit::Point<float> up = release.value_or(p);
        // The move carries the held left button, so the view sees a drag and not a jump of the
        // pointer between press and release.
        if (release) send(uikit::MouseMoveEvent{up, uikit::MouseButton::Left, {}});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, up, {}, 1});
    }
    // Negative deltas scroll forward: a `dx` of -40 raises a sideways offset from 0 to 40, and a
    // `dy` of -30 raises the list's offset by 30.
    void wheel(uikit::Point<float> p, float dx, float dy) {
        send(uikit::MouseMoveEvent{p, std::nullopt, {}});
        send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {dx, dy}}, p, {}, uikit::TouchPhase::Moved});
    }

    settings::ExtendedPalette palette = settings::extended_palette(true);
    // Read again at every build, so a test can append a block to imitate an answer that grows, and
    // then call redraw().
    std::vector<MarkdownBlock> blocks;
    CitationCallback cite;
    // Keeps one scroll handle per table or code block, looked up by the element's id, such as
    // "ai-table-0-0".
    MarkdownScrolls scrolls;
    uikit::ScrollHandle list_scroll;
    // Besides measuring, it records the weight and family each text was laid out with, keyed by
    // the whole text. The tests look the styles up there instead of examining glyphs.
    std::shared_ptr<quillon::app::testing::RecordingText> text =
        std::make_shared<quillon::app::testing::RecordingText>();
    // Declared after the palette, blocks and scroll state that build() reads. Members are
    // destroyed in reverse order, so the app and its window go before the data their build
    // function refers to.
    uikit::TestApp t;
    ChatViewHandle view;
    uikit::WindowId id;
    // Not owned: the app owns the window, and this pointer is looked up once by id after opening.
    uikit::Window* window = nullptr;
};

// Every edge of a counting span cuts the text, and each piece lists the kinds that cover it.
// Strong over 0 to 10 with emphasis over 3 to 6 is cut at 3 and 6, which gives three pieces, the
// middle one with both kinds. Ends are exclusive.
TEST(MarkdownSegments, SpansSplitTheTextAtTheirEdgesAndOnlyCountingSpansStyleIt) {
    using K = SpanKind;
    struct Case {
        const char* name;
        InlineText text;
        std::vector<StyleSegment> expected;
    };
    // A span that reaches past the text is dropped whole and not shortened: in "abc" the strong
    // span 1 to 9 leaves no piece for 1 to 3. Offsets that equal the text's length are still valid
    // ends.
    const std::vector<Case> cases = {
        {"emphasis inside strong",
         {"0123456789", {{0, 10, K::Strong}, {3, 6, K::Emphasis}}, {}},
         {{0, 3, {K::Strong}}, {3, 6, {K::Strong, K::Emphasis}}, {6, 10, {K::Strong}}}},
        {"a link over inline code keeps both, in the span list's order",
         {"code", {{0, 4, K::Code}, {0, 4, K::Link}}, {}},
         {{0, 4, {K::Code, K::Link}}}},
        {"text no span covers is skipped",
         {"ab cd ef", {{0, 2, K::Code}, {6, 8, K::Strikethrough}}, {}},
         {{0, 2, {K::Code}}, {6, 8, {K::Strikethrough}}}},
        {"a span past the text's end, an empty and a reversed one do not count",
         {"abc", {{1, 9, K::Strong}, {2, 2, K::Emphasis}, {3, 1, K::Code}, {0, 1, K::Citation}}, {}},
         {{0, 1, {K::Citation}}}},
        {"a span up to the very end counts", {"abc", {{0, 3, K::Emphasis}}, {}}, {{0, 3, {K::Emphasis}}}},
        {"no spans", plain_text("abc"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(style_segments(c.text), c.expected) << c.name;
}

// A fixed column takes 7.2 px per character of its longest cell plus 28 px, and at least 52 px. So
// 16 characters give 16 * 7.2 + 28 = 143.2, while 2 characters give 42.4 and are raised to 52.
// From 17 characters on the column flexes and counts 120 px in the minimum width.
TEST(MarkdownTable, ColumnsAreFlexibleWhenLongElseSizedByTheirLongestCellAndNumericWhenEveryValueIsOne) {
    // The two lengths lie on either side of the limit: 17 characters make a column flexible, 16
    // still give it a fixed width.
    const std::string long17(17, 'x');
    const std::string long16(16, 'y');
    struct Case {
        const char* name;
        std::vector<InlineText> header;
        std::vector<std::vector<InlineText>> rows;
        std::vector<TableColumn> expected;
        float min_width;
    };
    auto cells = [](std::vector<std::string> texts) {
        std::vector<InlineText> out;
        for (std::string& t : texts) out.push_back(plain_text(std::move(t)));
        return out;
    };
    const TableColumn flexible{true, 0, false};
    // The minimum widths are sums over the columns: 120 + 52 = 172 and 120 + 143.2 = 263.2. A
    // first column that flexes only for want of a long one counts 120 as well, which is why two
    // short columns also need 172. Blank cells do not stop a column from being numeric, but at
    // least one cell must hold a number.
    const std::vector<Case> cases = {
        {"17 characters flex and count 120 px; 2 are raised to 52 px",
         cells({"name", "id"}),
         {cells({long17, "ab"})},
         {flexible, {false, 52, false}},
         172},
        {"16 characters give 143.2 px", cells({long17, long16}), {}, {flexible, {false, 143.2f, false}}, 263.2f},
        {"digits, a minus sign and currency are numbers",
         cells({long17, "n"}),
         {cells({"a", "12"}), cells({"b", "−3"}), cells({"c", "$4"}), cells({"d", " "})},
         {flexible, {false, 52, true}},
         172},
        {"one word among numbers is not",
         cells({long17, "n"}),
         {cells({"a", "12"}), cells({"b", "abc"})},
         {flexible, {false, 52, false}},
         172},
        {"only empty body cells are not numbers",
         cells({long17, "n"}),
         {cells({"a", ""}), cells({"b", "  "})},
         {flexible, {false, 52, false}},
         172},
        {"without a long column the first one flexes",
         cells({"a", "bb"}),
         {cells({"1", "2"})},
         {{true, 52, true}, {false, 52, true}},
         172},
        {"a header without cells gives one column", {}, {cells({"1", "ignored"})}, {{true, 52, true}}, 120},
        {"cells past the header's count are not measured",
         cells({long17, "n"}),
         {cells({"a", "1", std::string(40, 'z')})},
         {flexible, {false, 52, true}},
         172},
    };
    for (const Case& c : cases) {
        const TableColumns columns = table_columns(c.header, c.rows);
        // An assertion that ends the test, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(columns.columns.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(columns.columns[i].flexible, c.expected[i].flexible) << c.name << " column " << i;
            EXPECT_EQ(columns.columns[i].numeric, c.expected[i].numeric) << c.name << " column " << i;
            // The width of a flexible column is not compared; what it contributes shows in the
            // minimum width below.
            if (!c.expected[i].flexible) {
                EXPECT_NEAR(columns.columns[i].width, c.expected[i].width, 1e-3) << c.name << " column " << i;
            }
        }
        EXPECT_NEAR(columns.min_width, c.min_width, 1e-3) << c.name;
    }
}

// After the prefix there may be one plus sign, and then decimal digits must fill the rest of the
// URL. The largest 64-bit value is still accepted and the next number is refused, so an overflow
// does not wrap round to a small source number.
TEST(MarkdownLinks, OnlyACiteUrlWithDecimalDigitsNamesASource) {
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"cite:3", 3},
        {"cite:+3", 3},
        {"cite:0", 0},
        {"cite:18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"cite:18446744073709551616", std::nullopt},
        {"cite:x", std::nullopt},
        {"cite:", std::nullopt},
        {"cite:+", std::nullopt},
        {"cite:-3", std::nullopt},
        {"cite:3x", std::nullopt},
        {"cite: 3", std::nullopt},
        {"https://cite:3", std::nullopt},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(citation_index(url), expected) << url;
}

TEST(MarkdownRendering, BlocksAreSpacedByWhatComesBeforeThemAndItemsIndentedByDepth) {
    // The numbers at the right are block indices, for block() and gap_before(). Text indices match
    // them up to 8. The rule has no text, so the table's only cell is text 9 and the last heading
    // is text 10.
    AnswerScene s({
        Heading{plain_text("Title"), 1},               // 0
        Paragraph{plain_text("para")},                 // 1
        ListItem{1, plain_text("one"), 0},             // 2
        ListItem{std::nullopt, plain_text("sub"), 1},  // 3
        ListItem{2, plain_text("two"), 0},             // 4
        Paragraph{plain_text("after")},                // 5
        Heading{plain_text("Big"), 1},                 // 6
        Quote{plain_text("quoted")},                   // 7
        Heading{plain_text("Second"), 2},              // 8
        Rule{},                                        // 9
        Table{{plain_text("h")}, {}},                  // 10
        Heading{plain_text("deep"), 5},                // 11
    });
    EXPECT_EQ(s.block(0).top(), s.bounds("answer").top()) << "a first heading has no gap";
    EXPECT_EQ(s.gap_before(1), 6) << "after a heading";
    EXPECT_EQ(s.gap_before(2), 6) << "an item after a paragraph";
    EXPECT_EQ(s.gap_before(3), 3) << "a nested item after an item";
    EXPECT_EQ(s.gap_before(4), 5) << "a top-level item after an item";
    // A paragraph that ends a list gets the ordinary gap of 12 px, not the closer spacing that
    // applies on the way into a list or between its items.
    EXPECT_EQ(s.gap_before(5), 12);
    EXPECT_EQ(s.gap_before(6), 24) << "a level-1 heading";
    EXPECT_EQ(s.gap_before(7), 6) << "after a heading";
    EXPECT_EQ(s.gap_before(8), 20) << "a level-2 heading";
    // The 6 px after a heading applies to the rule too, as it does to the paragraph and the quote
    // above, whatever kind of block follows.
    EXPECT_EQ(s.gap_before(9), 6);
    EXPECT_EQ(s.gap_before(10), 10) << "a table";
    EXPECT_EQ(s.gap_before(11), 20) << "a level-5 heading after a table";

    // Selectable blocks in drawing order: headings, paragraphs, item texts, quote, cell.
    const float left = s.block(0).left();
    EXPECT_EQ(s.text_bounds(2).left(), left + 26 + 8) << "\"1.\" is 26 px wide, then the 8 px gap";
    EXPECT_EQ(s.text_bounds(3).left(), left + 16 + 14 + 8) << "16 px of indent, the bullet's 14 px, the gap";
    EXPECT_EQ(s.text->weight_of.at("1."), 600);
    EXPECT_EQ(s.text->weight_of.at("•"), 400);
    EXPECT_EQ(s.text->family_of.at("para"), "Inter");

    EXPECT_NEAR(s.text_bounds(0).size.height, 24, 1e-3) << "level 1 lines";
    EXPECT_NEAR(s.block(0).size.height, 24 + 4 + 1, 1e-3) << "with its padding and underline";
    EXPECT_NEAR(s.text_bounds(1).size.height, 22, 1e-3) << "body lines";
    EXPECT_NEAR(s.text_bounds(8).size.height, 22, 1e-3) << "level 2 lines";
    EXPECT_NEAR(s.text_bounds(10).size.height, 20, 1e-3) << "a level-5 heading is drawn as level 3";
    EXPECT_EQ(s.text->weight_of.at("deep"), 700);
    EXPECT_EQ(s.block(9).size.height, 1) << "a rule";

    // Level 1 and 2 headings in the main text colour, deeper ones muted; the level-1 line.
    auto colour_of = [&](std::size_t n) {
        // Takes the colour of the first glyph whose origin lies in the text's bounds. The point
        // tested is moved 1 px inwards, so that a glyph placed on the edge by rounding is still
        // found.
        const MB b = s.text_bounds(n);
        for (const auto& sprite : s.window->frame().scene().monochrome_sprites())
            if (b.contains({sprite.bounds.origin.x + 1, sprite.bounds.origin.y + 1})) return sprite.color;
        ADD_FAILURE() << "no glyph in block " << n;
        return uikit::Hsla{};
    };
    // Slot 4 is the text colour that build() sets on the content around the answer, and slot 5 is
    // the muted one.
    EXPECT_TRUE(same_colour(colour_of(0), s.palette.slot(4)));
    EXPECT_TRUE(same_colour(colour_of(8), s.palette.slot(4)));
    EXPECT_TRUE(same_colour(colour_of(10), s.palette.slot(5)));
    EXPECT_TRUE(same_colour(colour_of(7), s.palette.slot(5))) << "a quote is muted";
    bool underlined = false;
    // The quad must start exactly at the top of block 0 as well as have the 1 px bottom border, so
    // the borders of other blocks, such as the table, cannot satisfy this.
    for (const auto& q : s.window->frame().scene().quads())
        underlined = underlined || (q.border_widths.bottom == 1 && q.bounds.origin.y == s.block(0).top() &&
                                    same_colour(q.border_color, s.palette.slot(6)));
    EXPECT_TRUE(underlined) << "a level-1 heading has a bottom line";
}

TEST(MarkdownRendering, InlineSpansStyleTheirRangesAndALinkInCodeIsAccentedUnderlinedOnCodeBackground) {
    using K = SpanKind;
    // The first paragraph has two spans over characters 4 to 8, the word "code". The link's URL
    // sits in a list of its own with the same range, apart from the span that styles it.
    AnswerScene s(
        {Paragraph{InlineText{"see code here", {{4, 8, K::Code}, {4, 8, K::Link}}, {{4, 8, "https://a.org"}}}},
         Paragraph{InlineText{"struck", {{0, 6, K::Strikethrough}}, {}}},
         Paragraph{InlineText{"bold", {{0, 4, K::Strong}}, {}}},
         Paragraph{InlineText{"[3]", {{0, 3, K::Citation}}, {{0, 3, "cite:3"}}}}});
    EXPECT_EQ(s.text->weight_of.at("bold"), 700);
    EXPECT_EQ(s.text->weight_of.at("[3]"), 600) << "a citation mark";
    const uikit::Rgba accent = s.palette.slot(8);
    // The wash behind a citation is the accent colour with its alpha scaled to 12 percent, so the
    // expected value follows the palette's own alpha.
    const uikit::Rgba wash = settings::with_alpha(accent, accent.a * 0.12f);
    bool washed = false;
    // Searches from the top of the citation's paragraph downwards for a quad as wide as the three
    // characters of "[3]", 3 * 13 = 39 px.
    for (const auto& q : s.window->frame().scene().quads())
        washed = washed || (same_colour(q.background.solid, wash) && q.bounds.origin.y >= s.text_bounds(3).top() &&
                            std::abs(q.bounds.size.width - 3 * 13) < 0.5f);
    EXPECT_TRUE(washed) << "behind a citation mark";
    const MB text = s.text_bounds(0);
    // At 13 px per character, "code" runs from 52 px to 104 px from the left of the text.
    const float x0 = text.left() + 4 * 13, x1 = text.left() + 8 * 13;
    bool background = false;
    for (const auto& q : s.window->frame().scene().quads())
        background = background ||
                     (same_colour(q.background.solid, s.palette.slot(13)) && std::abs(q.bounds.origin.x - x0) < 0.5f &&
                      std::abs(q.bounds.origin.x + q.bounds.size.width - x1) < 0.5f);
    EXPECT_TRUE(background) << "the code's background over the link's text";
    std::size_t accented = 0;
    // Counts over the whole first paragraph, so a result of exactly four also shows that the words
    // on either side of the link keep their own colour.
    for (const auto& sprite : s.window->frame().scene().monochrome_sprites())
        if (text.contains({sprite.bounds.origin.x + 1, sprite.bounds.origin.y + 1}) &&
            same_colour(sprite.color, s.palette.slot(8)))
            ++accented;
    EXPECT_EQ(accented, 4u) << "the four letters of the link in the accent colour";
    // The link's underline under its text, the strikethrough across the other block.
    std::size_t link_lines = 0, struck_lines = 0;
    // Strikethroughs arrive in the same list as underlines. The two are told apart by the block
    // they lie in and by their width: 4 * 13 = 52 px for the link and 6 * 13 = 78 px for the
    // struck word.
    for (const auto& u : s.window->frame().scene().underlines()) {
        EXPECT_EQ(u.thickness, 1);
        const float y = u.bounds.origin.y;
        if (y >= text.top() && y < text.bottom() && std::abs(u.bounds.origin.x - x0) < 0.5f &&
            std::abs(u.bounds.size.width - (x1 - x0)) < 0.5f)
            ++link_lines;
        const MB struck = s.text_bounds(1);
        if (y >= struck.top() && y < struck.bottom() && std::abs(u.bounds.size.width - 6 * 13) < 0.5f) ++struck_lines;
    }
    EXPECT_EQ(link_lines, 1u);
    EXPECT_EQ(struck_lines, 1u);
}

TEST(MarkdownRendering, LinkClicksCallTheCitationCallbackOrOpenWebLinksAndNothingElse) {
    std::vector<std::uint64_t> cited;
    const std::vector<std::string> urls = {"cite:3", "cite:+3",           "cite:x",
                                           "cite:",  "ftp://files.org/a", "https://a.org"};
    // Link number i covers the single character at 2 * i, and the spaces at odd positions belong
    // to no link. The loop below builds both lists this way, so char_at(0, 2 * i) points at URL i.
    InlineText links{"a b c d e f", {}, {}};
    for (std::size_t i = 0; i < urls.size(); ++i) {
        links.spans.push_back({2 * i, 2 * i + 1, SpanKind::Link});
        links.links.push_back({2 * i, 2 * i + 1, urls[i]});
    }
    AnswerScene s({Paragraph{links}}, [&](std::uint64_t source, uikit::App&) { cited.push_back(source); });
    for (std::size_t i = 0; i < urls.size(); ++i) s.click(s.char_at(0, 2 * i));
    // Both forms of source 3 reach the callback. The two malformed citations and the ftp link do
    // nothing at all, and only the web link is handed to the platform.
    EXPECT_EQ(cited, (std::vector<std::uint64_t>{3, 3}));
    EXPECT_EQ(s.t.platform().opened_urls(), (std::vector<std::string>{"https://a.org"}));

    // Pressed on a link and released off it: nothing.
    s.click(s.char_at(0, 0), s.char_at(0, 1));
    // Presses on the web link at 10 and releases on the space before it, while the line above does
    // the same with the first citation. A link acts only when press and release both fall on it.
    s.click(s.char_at(0, 10), s.char_at(0, 9));
    EXPECT_EQ(cited.size(), 2u);
    EXPECT_EQ(s.t.platform().opened_urls().size(), 1u);

    // Without a callback a citation does nothing, and is not opened either.
    AnswerScene bare({Paragraph{links}});
    // The first link is "cite:3", which is valid, so the click does nothing here only because the
    // scene was built with an empty callback.
    bare.click(bare.char_at(0, 0));
    EXPECT_TRUE(bare.t.platform().opened_urls().empty());
}

TEST(MarkdownRendering, TheCopyButtonCopiesTheCodeAsStoredAndTheLanguageIsAnUpperCaseLabel) {
    // Trailing spaces, the line break and the indent are there to show that the clipboard gets the
    // code unchanged, without any trimming.
    const std::string code = "let x = 1;   \n  y();  ";
    AnswerScene s({Paragraph{plain_text("intro")}, CodeBlock{"rust", code}});
    const MB button = s.bounds("ai-code-copy-0-1");
    EXPECT_EQ(s.window->frame().find(uikit::ElementId("ai-code-copy-0-1"))->accessible_name, "Copy");
    s.click({button.left() + 2, button.top() + 2});
    EXPECT_EQ(s.t.platform().read_clipboard_text(), code);
    EXPECT_EQ(s.text->family_of.at("RUST"), "Inter");
    // Each code line is laid out as a text of its own, so the key is the first line alone, with
    // its trailing spaces.
    EXPECT_EQ(s.text->family_of.at("let x = 1;   "), "DejaVu Sans Mono");
    EXPECT_EQ(s.text_bounds(1).size.height, 32) << "two code lines of 16 px";
    // The code is text 1, straight after the paragraph: neither the language label nor the button
    // takes a number among the selectable texts. The code starts 12 px inside its box.
    EXPECT_EQ(s.text_bounds(1).left(), s.bounds("ai-code-0-1").left() + 12);
}

TEST(MarkdownRendering, ASelectionOverAParagraphAListAndATableCopiesWithLineBreaksAndTabs) {
    // The texts are numbered as follows: 0 to 2 are the paragraph and the items, 3 to 6 the first
    // table, 7 to 12 the second with its filled-in empty cell at 10, and 13 and 14 the last table.
    AnswerScene s({Paragraph{plain_text("p")}, ListItem{std::nullopt, plain_text("item 1"), 0},
                   ListItem{std::nullopt, plain_text("item 2"), 0},
                   Table{{plain_text("h1"), plain_text("h2")}, {{plain_text("c1"), plain_text("c2")}}},
                   Table{{plain_text("a"), plain_text("b")},
                         {{plain_text("short")}, {plain_text("x"), plain_text("y"), plain_text("extra")}}},
                   Table{{}, {{plain_text("r")}}}});
    // Sets both ends of the selection directly, without a mouse drag, then presses Ctrl+C through
    // the window. A TextPoint is the number of a text and an offset in it, so {6, 2} is the end of
    // "c2".
    auto copy = [&](TextPoint from, TextPoint to) {
        s.app().update(s.selection_handle(), [&](MessageSelection& sel, uikit::Ctx<MessageSelection>& cx) {
            sel.anchor = from;
            sel.focus = to;
            cx.notify();
        });
        s.t.run_until_parked();
        uikit::Modifiers ctrl;
        ctrl.ctrl = true;
        s.send(uikit::KeyDownEvent{"c", ctrl, std::nullopt, false});
        return s.t.platform().read_clipboard_text().value_or("");
    };
    s.click(s.char_at(0, 0));  // focuses the message list
    // Items follow the paragraph and each other with one line break, while a blank line separates
    // the list from the table. In a table, tabs separate cells and line breaks separate rows.
    EXPECT_EQ(copy({0, 0}, {6, 2}), "p\nitem 1\nitem 2\n\nh1\th2\nc1\tc2");
    // A short row gets an empty cell; an extra cell is not drawn.
    EXPECT_EQ(copy({7, 0}, {12, 1}), "a\tb\nshort\t\nx\ty");
    // A header without cells still has its one empty cell.
    EXPECT_EQ(copy({13, 0}, {14, 1}), "\nr");
    // The total shows that the drawn empty cells are counted, the extra cell is not, and that
    // several redraws have not added the same texts again.
    EXPECT_EQ(s.app().read(s.selection_handle()).blocks.size(), 15u);
}

TEST(MarkdownRendering, WideTablesAndLongCodeScrollSidewaysKeepTheirOffsetsAndLeaveVerticalWheelsToTheList) {
    std::vector<MarkdownBlock> blocks;
    std::vector<InlineText> header, row;
    // Each header has 13 characters, which is 13 * 7.2 + 28 = 121.6 px for a fixed column. With
    // the flexible first column at 120 px the table needs at least 728 px, so it overflows the 400
    // px list and can scroll.
    for (int c = 0; c < 6; ++c) {
        header.push_back(plain_text("column " + std::to_string(c) + " head"));
        row.push_back(plain_text(std::to_string(c)));
    }
    blocks.emplace_back(Table{header, {row}});
    blocks.emplace_back(CodeBlock{"", std::string(60, 'c')});
    // The paragraphs make the answer taller than the 560 px list. Without them the vertical wheels
    // below would have nothing to scroll.
    for (int i = 0; i < 24; ++i) blocks.emplace_back(Paragraph{plain_text("line " + std::to_string(i))});
    AnswerScene s(std::move(blocks));

    const MB table = s.bounds("ai-table-0-0");
    EXPECT_EQ(table.size.width, 400) << "the container spans the column";
    // Kept from before any scrolling, as the reference for the later positions. The cell's text
    // starts after 1 px of border and 12 px of padding.
    const MB first_cell = s.text_bounds(0);
    EXPECT_EQ(first_cell.left(), table.left() + 1 + 12);
    // The distance between two neighbouring cells is the width of the left one. Columns 1 and 2
    // are used because column 0 is the flexible one.
    EXPECT_NEAR(s.text_bounds(2).left() - s.text_bounds(1).left(), 13 * 7.2f + 28, 1e-3)
        << "a fixed column of 13 characters";
    EXPECT_GT(s.text_bounds(5).left(), table.right()) << "the table is wider than its container";
    // The digit's glyph sits at the right end of its cell's text.
    const MB digit_cell = s.text_bounds(7);
    std::optional<float> digit_x;
    for (const auto& sprite : s.window->frame().scene().monochrome_sprites())
        if (digit_cell.contains({sprite.bounds.origin.x + 1, sprite.bounds.origin.y + 1}))
            digit_x = sprite.bounds.origin.x;
    ASSERT_TRUE(digit_x);
    // A character is 13 px wide, so a digit aligned right starts 13 px before the cell's right
    // edge. One pixel of slack allows for the rounding of glyph positions.
    EXPECT_NEAR(*digit_x, digit_cell.right() - 13, 1) << "a column of numbers is aligned right";
    EXPECT_EQ(s.text_bounds(12).left(), s.bounds("ai-code-0-1").left() + 12);

    // A horizontal wheel moves the table's content, not the list.
    s.wheel({table.left() + 50, table.top() + 10}, -40, 0);
    EXPECT_EQ(s.scrolls.handle("ai-table-0-0").offset(), 40);
    EXPECT_EQ(s.text_bounds(0).left(), first_cell.left() - 40);
    EXPECT_EQ(s.list_scroll.offset(), 0);
    const MB code = s.bounds("ai-code-0-1");
    s.wheel({code.left() + 50, code.top() + 5}, -100, 0);
    EXPECT_EQ(s.scrolls.handle("ai-code-0-1").offset(), 100);
    EXPECT_EQ(s.text_bounds(12).left(), code.left() + 12 - 100);

    // A vertical wheel over them scrolls the list.
    s.wheel({table.left() + 50, table.top() + 10}, 0, -30);
    EXPECT_EQ(s.list_scroll.offset(), 30);
    EXPECT_EQ(s.scrolls.handle("ai-table-0-0").offset(), 40);
    // The code's bounds were read before the list scrolled by 30 px, so the pointer goes 30 px
    // higher to land on the block where it is now.
    s.wheel({code.left() + 50, code.top() - 30 + 5}, 0, -20);
    EXPECT_EQ(s.list_scroll.offset(), 50);
    EXPECT_EQ(s.scrolls.handle("ai-code-0-1").offset(), 100);

    // The answer grows by a block: both keep their offsets.
    s.blocks.emplace_back(Paragraph{plain_text("streamed")});
    s.redraw();
    // Still two handles after several frames: a redraw finds the existing ones by id and does not
    // add more, and the new paragraph needs none.
    EXPECT_EQ(s.scrolls.size(), 2u);
    EXPECT_EQ(s.text_bounds(0).left(), first_cell.left() - 40);
    EXPECT_EQ(s.text_bounds(12).left(), code.left() + 12 - 100);
}

}  // namespace
