// Selectable message text on the test platform, with text 10 px per character and 10 px
// per line: drags, double and triple clicks and shift-clicks injected as the platform
// delivers them, the highlight read back from the scene, Ctrl+C read back from the
// clipboard, Escape and the raw toggle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/ai/chat_state.h"
#include "app/ui/ai_panel/selectable.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::ai_panel {
// Lives in the namespace of `TextPoint` so that gtest finds it by argument-dependent lookup; a
// failed comparison then prints a point as "(1, 23)", block first and byte offset second.
void PrintTo(const TextPoint& p, std::ostream* out) {
    *out << "(" << p.block << ", " << p.offset << ")";
}
}  // namespace quillon::app::ui::ai_panel

namespace {

namespace uikit = quillon::uikit;
using namespace quillon::app::ai;
using namespace quillon::app::ui::ai_panel;
using B = uikit::Bounds<float>;

// The kind picks how `build` draws a block. Styled text has its first three bytes in bold, so it
// consists of more than one run; Code takes the plain-text path, and a Cell shares a row with its
// neighbours.
enum class BlockKind { Plain, Styled, Code, Cell };

// `join` belongs to the later of two blocks: it says what a copy puts between the block before and
// this one. A Code block's `join` is not passed on by `build`, so setting it there has no effect.
struct BlockSpec {
    std::string text;
    JoinMode join = JoinMode::NewParagraph;
    BlockKind kind = BlockKind::Plain;
};
using MessageSpec = std::vector<BlockSpec>;

// Also the key by which `highlights` finds selection rectangles in the scene, so nothing else
// drawn here may use this colour.
const uikit::Hsla kSelectionColour = uikit::to_hsla(uikit::rgb8(0x3366ff));

// Collects what the chat view tells its holder.
struct HolderLog {
    std::vector<ChatViewEvent> events;
    uikit::Subscription seen;
};

// A window drawing the chat view's messages as the message list does: every frame each
// message's entity loses its blocks, then its texts are drawn through `make_selectable`
// (code through `selectable_plain_text`), table cells side by side in rows. Blocks are
// 200 px wide, 10 px apart, messages 20 px apart; every text has the id "b{m}-{i}".
struct SelectionScene {
    // The order counts: the fixed text system is set before anything is laid out, the view exists
    // before the holder subscribes to it, and the window comes last because drawing it reads the
    // view. The final run leaves a finished frame, so bounds can be read straight after
    // construction.
    explicit SelectionScene(std::vector<MessageSpec> spec) : messages(std::move(spec)) {
        using View = uikit::testing::BuiltView;
        app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        view = app().create<ChatView>([&](ChatViewCx& cx) {
            ChatView v;
            v.view_focus = cx.app().focus_handle();
            return v;
        });
        holder = app().create<HolderLog>([&](uikit::Ctx<HolderLog>& cx) {
            HolderLog log;
            log.seen = cx.subscribe<ChatViewEvent>(view, [](HolderLog& l, const ChatViewHandle&, const ChatViewEvent& e,
                                                            uikit::Ctx<HolderLog>&) { l.events.push_back(e); });
            return log;
        });
        auto opened =
            app().open_window<View>({.title = "messages", .size = {400, 400}}, [this](uikit::Window&, uikit::App& a) {
                // The drawing callback keeps `this`, so the scene has to stay at one address for
                // as long as its window can draw.
                return a.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window&) { return build(); }}; });
            });
        id = opened->id();
        window = app().window(id);
        t.run_until_parked();
    }

    uikit::App& app() { return t.app(); }

    // Runs for each frame inside an update of the view, which lets it create missing selection
    // entities while it builds the elements.
    uikit::Element build() {
        return app().update(view, [&](ChatView& v, ChatViewCx& cx) {
            uikit::Box list;
            list.id("ai-messages")
                .size_full()
                .flex_col()
                .gap(uikit::px(20))
                .text_size(uikit::px(10))
                .line_height(uikit::px(10))
                .track_focus(v.view_focus)
                .on_key_down(cx.listener(&on_selection_key_down));
            for (std::size_t m = 0; m < messages.size(); ++m) {
                // An entity is made once, on the first frame that has its message, and kept in the
                // view. That is why anchor and focus survive a redraw although the blocks are
                // collected anew.
                if (v.selections.size() <= m)
                    v.selections.push_back(cx.create<MessageSelection>([&](uikit::Ctx<MessageSelection>&) {
                        MessageSelection s;
                        s.focus_handle = v.view_focus;
                        return s;
                    }));
                const MessageSelectionHandle entity = selection_handle(m);
                // Must come before the message's texts are made selectable. Otherwise blocks of
                // the previous frame would stay in the map beside the new ones and points could
                // resolve against outdated text.
                clear_block_map(cx.app(), entity);
                // A fresh context for each message makes block numbers start at 0 again, so the
                // block of a `TextPoint` equals the index in that message's spec.
                SelectionContext context{entity, m, kSelectionColour, 0};
                uikit::Box message;
                message.flex_col().gap(uikit::px(10)).w(uikit::px(200));
                std::optional<uikit::Box> row;
                auto end_row = [&] {
                    // Moving out of an optional leaves it engaged, so the reset is needed for the
                    // next cell to see that no row is open.
                    if (row) message.child(std::move(*row));
                    row.reset();
                };
                for (std::size_t i = 0; i < messages[m].size(); ++i) {
                    const BlockSpec& block = messages[m][i];
                    const std::string name = "b" + std::to_string(m) + "-" + std::to_string(i);
                    // Only a cell joined with SameLine continues the open row. A NewLine cell
                    // closes it and starts another, so r1a, r1b, r2a, r2b become two rows of two.
                    if (block.kind != BlockKind::Cell || block.join != JoinMode::SameLine) end_row();
                    uikit::Text text =
                        block.kind == BlockKind::Styled
                            ? uikit::StyledText(block.text, {{{0, 3}, uikit::HighlightStyle{.weight = 700}}})
                            : uikit::Text(block.text);
                    text.id(uikit::ElementId(name));
                    if (block.kind == BlockKind::Cell) text.w(uikit::px(50));
                    // The layout handle has to be taken here, because the text itself is moved
                    // away in the calls below.
                    const uikit::TextLayoutHandle layout = text.layout_handle();
                    if (block.kind == BlockKind::Code) {
                        message.child(selectable_plain_text(context, std::move(text), layout, block.text));
                    } else if (block.kind == BlockKind::Cell) {
                        if (!row) row.emplace().flex_row();
                        make_selectable(*row, std::move(text), block.text, layout, context, block.join);
                    } else {
                        make_selectable(message, std::move(text), block.text, layout, context, block.join);
                    }
                }
                // A table at the end of a message has no later block to close its row, so without
                // this call its last row would not be drawn.
                end_row();
                list.child(std::move(message));
            }
            uikit::Box outer;
            // Sits outside the list that holds the selection's key handler, so it records just the
            // keys which that handler let through. An empty `keys_passed` after a key means the
            // key was stopped.
            outer.size_full().child(std::move(list)).on_key_down([this](const uikit::KeyDownEvent& e, uikit::EventCx&) {
                keys_passed.push_back(e.key);
            });
            return uikit::Element(std::move(outer));
        });
    }

    MessageSelectionHandle selection_handle(std::size_t m) {
        const uikit::AnyHandle& any = app().read(view).selections.at(m);
        return MessageSelectionHandle(any.store(), any.id(), false);
    }
    const MessageSelection& selection(std::size_t m) { return app().read(selection_handle(m)); }
    // Sets the points without any mouse events, which allows offsets a click could not produce,
    // such as one inside a character. Passing nullopt clears a point, and the notify is what
    // brings the new highlight onto the screen.
    void set_points(std::size_t m, std::optional<TextPoint> anchor, std::optional<TextPoint> focus) {
        app().update(selection_handle(m), [&](MessageSelection& s, uikit::Ctx<MessageSelection>& cx) {
            s.anchor = anchor;
            s.focus = focus;
            cx.notify();
        });
        t.run_until_parked();
    }

    // A missing element fails the test and yields empty bounds, so the caller goes on without
    // following a null pointer.
    B bounds(std::size_t m, std::size_t i) const {
        const uikit::FoundElement* f =
            window->frame().find(uikit::ElementId("b" + std::to_string(m) + "-" + std::to_string(i)));
        EXPECT_NE(f, nullptr);
        return f ? f->bounds : B{};
    }
    // A point on character `column` of line `line` of a block.
    uikit::Point<float> at(std::size_t m, std::size_t i, float column, float line = 0) const {
        const B b = bounds(m, i);
        return {b.left() + 10 * column + 2, b.top() + 10 * line + 5};
    }

    // Runs the app until it is idle after the event, so the next event or check meets the state
    // and frame this one led to.
    void send(const uikit::InputEvent& event) {
        t.platform().input(id, event);
        t.run_until_parked();
    }
    // `clicks` is the count the platform reports with a press, so a double click is a single press
    // with 2 here and not two calls. The move before it has no button held and puts the pointer in
    // place.
    void press(uikit::Point<float> p, int clicks = 1, bool shift = false,
               uikit::MouseButton button = uikit::MouseButton::Left) {
        uikit::Modifiers held;
        held.shift = shift;
        send(uikit::MouseMoveEvent{p, std::nullopt, {}});
        send(uikit::MouseDownEvent{button, p, held, clicks});
        send(uikit::MouseUpEvent{button, p, held, clicks});
    }
    // Goes through the midpoint before the end, so the focus is moved more than once during a
    // drag. The moves carry the held left button, which tells a drag from plain hovering.
    void drag(uikit::Point<float> from, uikit::Point<float> to) {
        send(uikit::MouseMoveEvent{from, std::nullopt, {}});
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, from, {}, 1});
        send(uikit::MouseMoveEvent{{(from.x + to.x) / 2, (from.y + to.y) / 2}, uikit::MouseButton::Left, {}});
        send(uikit::MouseMoveEvent{to, uikit::MouseButton::Left, {}});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, to, {}, 1});
    }
    void key(std::string name, bool ctrl = false, bool shift = false) {
        uikit::Modifiers held;
        held.ctrl = ctrl;
        held.shift = shift;
        send(uikit::KeyDownEvent{std::move(name), held, std::nullopt, false});
    }
    std::optional<std::string> clipboard() { return t.platform().read_clipboard_text(); }
    const std::vector<ChatViewEvent>& events() { return app().read(holder).events; }

    // The highlight rectangles of the frame, in paint order.
    std::vector<B> highlights() const {
        std::vector<B> out;
        for (const auto& q : window->frame().scene().quads()) {
            const uikit::Hsla c = q.background.solid;
            if (std::abs(c.h - kSelectionColour.h) < 1e-4 && std::abs(c.s - kSelectionColour.s) < 1e-4 &&
                std::abs(c.l - kSelectionColour.l) < 1e-4)
                out.push_back({{q.bounds.origin.x, q.bounds.origin.y}, {q.bounds.size.width, q.bounds.size.height}});
        }
        return out;
    }

    // Declared first and therefore destroyed last: the handles and the holder below are released
    // while the app they belong to still exists.
    uikit::TestApp t;
    std::vector<MessageSpec> messages;
    ChatViewHandle view;
    uikit::Handle<HolderLog> holder;
    uikit::WindowId id;
    uikit::Window* window = nullptr;
    std::vector<std::string> keys_passed;
};

// Returns an optional so that it compares directly with `anchor` and `focus`, which are empty when
// nothing is selected.
std::optional<TextPoint> point(std::size_t block, std::size_t offset) {
    return TextPoint{block, offset};
}

TEST(SelectableText, ADragAcrossBlocksHighlightsEachAndCopiesWithTheJoinOfTheBlockAfter) {
    SelectionScene s({{{"alpha beta"}, {"gamma delta"}, {"item one", JoinMode::NewLine}}, {{"other"}}});
    // From before the "b" of "beta" to after "item", passing over the whole middle block.
    s.drag(s.at(0, 0, 6), s.at(0, 2, 4));
    EXPECT_EQ(s.selection(0).anchor, point(0, 6));
    EXPECT_EQ(s.selection(0).focus, point(2, 4));
    EXPECT_FALSE(s.selection(0).dragging);
    const B b0 = s.bounds(0, 0), b1 = s.bounds(0, 1), b2 = s.bounds(0, 2);
    // At 10 px per character the three rectangles are 4, 11 and 4 characters wide. Where the
    // selection goes on into another block, the highlight ends with the text and not at the
    // block's 200 px.
    EXPECT_EQ(s.highlights(), (std::vector<B>{{{b0.left() + 60, b0.top()}, {40, 10}},
                                              {{b1.left(), b1.top()}, {110, 10}},
                                              {{b2.left(), b2.top()}, {40, 10}}}));
    EXPECT_FALSE(s.selection(1).anchor);
    EXPECT_EQ(s.window->frame().cursor_at(s.at(1, 0, 2)), uikit::CursorStyle::IBeam);

    s.key("c", true);
    // The blank line comes from the second block's NewParagraph and the single line feed from the
    // third block's NewLine. The join of the first selected block is not used.
    EXPECT_EQ(s.clipboard(), "beta\n\ngamma delta\nitem");
    EXPECT_TRUE(s.keys_passed.empty()) << "a copy stops the key";
    // Other modifiers are not looked at; a dragged-back selection copies the same.
    s.t.platform().write_clipboard_text("");
    s.drag(s.at(0, 2, 4), s.at(0, 0, 6));
    s.key("c", true, true);
    EXPECT_EQ(s.clipboard(), "beta\n\ngamma delta\nitem");
}

TEST(SelectableText, DraggingBelowOrBesideTheBlocksTakesTheNearestLineAtThePointersX) {
    SelectionScene s({{{"first"}, {"aaaa bbbb cccc dddd eeee ffff"}}});
    const B wrapped = s.bounds(0, 1);
    ASSERT_EQ(wrapped.size.height, 20) << "the long block wraps onto two lines";
    // Below the last block: its last line ("eeee ffff" from byte 20) at the pointer's x.
    s.drag(s.at(0, 1, 2), {wrapped.left() + 32, wrapped.bottom() + 60});
    EXPECT_EQ(s.selection(0).anchor, point(1, 2));
    // 32 px is 3.2 characters into the last line, which rounds to 3, and that line starts at byte
    // 20, hence 23.
    EXPECT_EQ(s.selection(0).focus, point(1, 23));
    EXPECT_EQ(s.highlights(), (std::vector<B>{{{wrapped.left() + 20, wrapped.top()}, {180, 10}},
                                              {{wrapped.left(), wrapped.top() + 10}, {30, 10}}}))
        << "one rectangle per line: from the start's x, then to the end's x";

    // Beside the block, level with its first line: that line's end.
    s.drag(s.at(0, 1, 2), {wrapped.right() + 100, wrapped.top() + 4});
    // The line ends at 19, before the space at which it wraps. Offset 20 would already be the
    // start of the second line.
    EXPECT_EQ(s.selection(0).focus, point(1, 19));
    // Left of the first block, level with it: its start.
    s.drag(s.at(0, 1, 2), {s.bounds(0, 0).left() - 5, s.bounds(0, 0).top() + 5});
    // The focus now lies before the anchor. The points are kept in the order they were made, so
    // the anchor stays where the press was.
    EXPECT_EQ(s.selection(0).focus, point(0, 0));
    EXPECT_EQ(s.selection(0).anchor, point(1, 2));
}

TEST(SelectableText, EachLineARangeTouchesGetsOneRectangleFullWidthBetweenItsEnds) {
    // Three wrapped lines (from bytes 0, 20 and 40), and code of three lines with a
    // two-byte "é" (bytes 5 and 6) before the second line feed.
    SelectionScene s(
        {{{"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk"}, {"ab\ncdé\nef", {}, BlockKind::Code}}});
    const B text = s.bounds(0, 0), code = s.bounds(0, 1);
    ASSERT_EQ(text.size.height, 30);
    struct Case {
        TextPoint anchor, focus;
        std::vector<B> rects;
    };
    // A line the range continues past is filled to the block's 200 px; the last one stops at the
    // focus. In the first case offset 45 is 5 characters into the line from byte 40, so the last
    // rectangle is 50 px wide.
    const std::vector<Case> cases = {
        {{0, 2},
         {0, 45},
         {{{text.left() + 20, text.top()}, {180, 10}},
          {{text.left(), text.top() + 10}, {200, 10}},
          {{text.left(), text.top() + 20}, {50, 10}}}},
        {{1, 1},
         {1, 9},
         {{{code.left() + 10, code.top()}, {190, 10}},
          {{code.left(), code.top() + 10}, {200, 10}},
          {{code.left(), code.top() + 20}, {10, 10}}}},
        // To the end of the second line: its line feed ends the range there.
        {{1, 1}, {1, 7}, {{{code.left() + 10, code.top()}, {190, 10}}, {{code.left(), code.top() + 10}, {30, 10}}}},
        // From inside "é" to the start of the third line: the line feed's row only.
        {{1, 6}, {1, 8}, {{{code.left() + 20, code.top() + 10}, {180, 10}}}},
    };
    for (const Case& c : cases) {
        s.set_points(0, c.anchor, c.focus);
        EXPECT_EQ(s.highlights(), c.rects) << c.anchor.block << ":" << c.anchor.offset << " to " << c.focus.offset;
    }
}

TEST(SelectableText, DoubleClickSelectsTheRunOfOneClassAndTripleClickTheWholeBlock) {
    SelectionScene s({{{"foo_bar baz"},
                       {"a   b", JoinMode::NewParagraph, BlockKind::Styled},
                       {"end word"},
                       {"a...b"},
                       {"int x;\nint y;", JoinMode::NewParagraph, BlockKind::Code}}});
    struct Case {
        const char* what;
        std::size_t block;
        float column;
        float line;
        int clicks;
        std::size_t first, last;
    };
    // Columns are characters under the pointer, `first` and `last` are byte offsets with the end
    // excluded. An underscore counts as part of a word, so "foo_bar" is taken as 0 to 7, and the
    // run of spaces is taken whole although the bold style ends inside it. A click past the text
    // takes the last run.
    const Case cases[] = {
        {"second half of joined words", 0, 5, 0, 2, 0, 7},
        {"a run of spaces", 1, 2, 0, 2, 1, 4},
        {"after the last character", 2, 15, 0, 2, 4, 8},
        {"a dot among dots", 3, 2, 0, 2, 1, 4},
        {"a whole block", 0, 9, 0, 3, 0, 11},
        {"a whole code body", 4, 1, 1, 3, 0, 13},
        {"more clicks than three", 2, 1, 0, 4, 0, 8},
    };
    for (const Case& c : cases) {
        // Neither press holds shift, so each case replaces both points and does not depend on the
        // selection left by the one before.
        s.press(s.at(0, c.block, c.column, c.line), c.clicks);
        EXPECT_EQ(s.selection(0).anchor, point(c.block, c.first)) << c.what;
        EXPECT_EQ(s.selection(0).focus, point(c.block, c.last)) << c.what;
        EXPECT_FALSE(s.selection(0).dragging) << c.what;
    }
    s.press(s.at(0, 0, 5), 2);
    s.key("c", true);
    EXPECT_EQ(s.clipboard(), "foo_bar");
}

TEST(SelectableText, ShiftClickMovesOnlyTheFocusAndAPressWithoutBlocksChangesNothing) {
    SelectionScene s({{{"alpha beta"}, {"gamma delta"}}});
    s.press(s.at(0, 1, 3), 1, true);
    EXPECT_EQ(s.selection(0).anchor, point(1, 3)) << "with no anchor, a plain click";
    EXPECT_EQ(s.selection(0).focus, point(1, 3));
    EXPECT_TRUE(s.highlights().empty());
    // A shift-click before the anchor leaves the anchor at (1, 3) and makes a backward selection.
    s.press(s.at(0, 0, 2), 1, true);
    EXPECT_EQ(s.selection(0).anchor, point(1, 3));
    EXPECT_EQ(s.selection(0).focus, point(0, 2));
    s.press(s.at(0, 0, 4));
    EXPECT_EQ(s.selection(0).anchor, point(0, 4));
    EXPECT_EQ(s.selection(0).focus, point(0, 4));

    // A selection that has no blocks gives no point at all, instead of falling back to the start
    // of the message.
    EXPECT_FALSE(message_hit_test({5, 5}, MessageSelection{}));
    // The frame on screen still listens, but the message has no painted blocks.
    s.set_points(0, point(0, 1), point(1, 2));
    // The map is emptied without a new frame being drawn, so the press that follows reaches a
    // listener whose hit test finds nothing. Both points must then stay as they were.
    clear_block_map(s.app(), s.selection_handle(0));
    s.send(uikit::MouseDownEvent{uikit::MouseButton::Left, s.at(0, 0, 5), {}, 1});
    EXPECT_EQ(s.selection(0).anchor, point(0, 1));
    EXPECT_EQ(s.selection(0).focus, point(1, 2));
}

TEST(SelectableText, CtrlCCopiesOnlyText) {
    SelectionScene s({{{"alpha"}, {"beta"}},
                      {{"r1a", JoinMode::NewLine, BlockKind::Cell},
                       {"r1b", JoinMode::SameLine, BlockKind::Cell},
                       {"r2a", JoinMode::NewLine, BlockKind::Cell},
                       {"r2b", JoinMode::SameLine, BlockKind::Cell}}});
    // A marker in the clipboard: a copy that wrongly wrote an empty text would replace it.
    s.t.platform().write_clipboard_text("kept");
    s.press(s.at(0, 0, 1));  // the view takes the focus; nothing is selected
    s.key("c", true);
    EXPECT_EQ(s.clipboard(), "kept");
    EXPECT_EQ(s.keys_passed, std::vector<std::string>{"c"}) << "nothing selected: the key goes on";

    // Slices without text: the end of one block to the start of the next.
    s.set_points(0, point(0, 5), point(1, 0));
    s.key("c", true);
    EXPECT_EQ(s.clipboard(), "kept");
    EXPECT_EQ(s.keys_passed.size(), 2u);

    s.drag(s.at(1, 0, 0), s.at(1, 3, 3));
    EXPECT_EQ(s.selection(1).anchor, point(0, 0));
    EXPECT_EQ(s.selection(1).focus, point(3, 3));
    EXPECT_FALSE(s.selection(0).anchor) << "the press in another message cleared this one";
    s.key("c", true);
    // SameLine puts a tab between cells and NewLine a line feed between rows, so the table can be
    // pasted as tab-separated text.
    EXPECT_EQ(s.clipboard(), "r1a\tr1b\nr2a\tr2b");
    EXPECT_EQ(s.keys_passed.size(), 2u);

    // The first message with text wins.
    s.set_points(0, point(0, 1), point(0, 3));
    s.key("c", true);
    EXPECT_EQ(s.clipboard(), "lp");
    s.key("x", true);
    EXPECT_EQ(s.keys_passed.back(), "x");
}

TEST(SelectableText, EscapeClearsEverySelectionOrWithoutOneTellsTheHolder) {
    SelectionScene s({{{"alpha beta"}}, {{"gamma delta"}}});
    // The press gives the view the focus, without which the key events below would not reach its
    // handler. The points it leaves are replaced right after.
    s.press(s.at(0, 0, 1));
    s.set_points(0, point(0, 0), point(0, 3));
    // Two messages selected at once, which presses alone would not leave behind, since a press in
    // one message clears the others.
    s.set_points(1, point(0, 2), point(0, 5));
    ASSERT_EQ(s.highlights().size(), 2u);
    s.key("escape");
    EXPECT_FALSE(s.selection(0).anchor);
    EXPECT_FALSE(s.selection(0).focus);
    EXPECT_FALSE(s.selection(1).anchor);
    EXPECT_TRUE(s.highlights().empty());
    // Escape is used up by clearing: the holder hears nothing and the key goes no further. It
    // takes another Escape, with nothing selected, to reach the holder.
    EXPECT_TRUE(s.events().empty());
    EXPECT_TRUE(s.keys_passed.empty());

    // Anchor and focus at one place are no selection.
    s.set_points(0, point(0, 4), point(0, 4));
    s.key("escape");
    ASSERT_EQ(s.events().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<chat_view_event::Escape>(s.events().front()));
}

TEST(SelectableText, APressOnAnotherMessageClearsTheFirstAndOtherButtonsChangeNothing) {
    SelectionScene s({{{"alpha beta"}, {"second"}}, {{"gamma delta"}}});
    // A double click on "alpha" selects bytes 0 to 5, which gives the other buttons a real
    // selection to leave alone.
    s.press(s.at(0, 0, 1), 2);
    const std::optional<TextPoint> anchor = s.selection(0).anchor, focus = s.selection(0).focus;
    ASSERT_TRUE(s.selection(0).has_selection());
    // Tried on another message, on another block of the same message with three clicks, and on the
    // empty part of the list, the places where a left press would change the selection.
    for (const auto button : {uikit::MouseButton::Right, uikit::MouseButton::Middle}) {
        s.press(s.at(1, 0, 3), 1, false, button);
        s.press(s.at(0, 1, 3), 3, false, button);
        s.press({390, 390}, 1, false, button);
        EXPECT_EQ(s.selection(0).anchor, anchor);
        EXPECT_EQ(s.selection(0).focus, focus);
        EXPECT_FALSE(s.selection(1).anchor);
    }
    // Another block of the same message keeps it a one-message affair.
    s.press(s.at(0, 1, 2), 1, true);
    EXPECT_EQ(s.selection(0).anchor, anchor);
    EXPECT_EQ(s.selection(0).focus, point(1, 2));

    s.press(s.at(1, 0, 3));
    EXPECT_FALSE(s.selection(0).anchor);
    EXPECT_FALSE(s.selection(0).focus);
    EXPECT_EQ(s.selection(1).anchor, point(0, 3));
    // A press away from every message's text clears it too.
    s.set_points(1, point(0, 0), point(0, 5));
    // The messages are 200 px wide and sit at the top, so this point is inside the list but
    // outside any text.
    s.press({390, 390});
    EXPECT_FALSE(s.selection(1).anchor);
}

TEST(SelectableText, PointsLeftPastAShorterStreamedTextAreCutToACharacterBoundary) {
    SelectionScene s({{{"wörld and more"}, {"next"}}});
    s.drag(s.at(0, 0, 0), s.at(0, 1, 2));
    EXPECT_EQ(s.selection(0).focus, point(1, 2));
    // The answer grows differently: both blocks are shorter now, the focus in the first
    // falls inside "ö" (bytes 1 and 2).
    s.set_points(0, point(0, 0), point(0, 2));
    // The texts are a plain field of the scene that the view knows nothing about, so the change
    // shows up only once a frame is asked for.
    s.messages = {{{"wö"}, {"n"}}};
    s.window->request_frame();
    s.t.run_until_parked();
    const B b0 = s.bounds(0, 0);
    // "wö" has its character boundaries at 0, 1 and 3. The focus at 2 is cut back to 1, which
    // leaves the "w" alone, 10 px wide; the copy below is cut the same way.
    EXPECT_EQ(s.highlights(), (std::vector<B>{{{b0.left(), b0.top()}, {10, 10}}}));
    s.key("c", true);
    EXPECT_EQ(s.clipboard(), "w");

    // Offset 40 is far past the one byte of "n" and is cut to its end. From byte 1 on, the copy is
    // then "ö", the paragraph break and "n".
    s.set_points(0, point(0, 1), point(1, 40));
    EXPECT_EQ(s.highlights().size(), 2u);
    s.key("c", true);
    EXPECT_EQ(s.clipboard(), "ö\n\nn");
}

TEST(SelectableText, TheRawToggleFlipsItsMessageAndClearsOnlyItsSelection) {
    SelectionScene s({{{"alpha"}}, {{"beta"}}});
    s.set_points(0, point(0, 0), point(0, 2));
    s.set_points(1, point(0, 1), point(0, 3));
    // Goes through the view's own update, as a click handler would, and draws again so that later
    // reads see the settled state.
    auto toggle = [&](std::size_t index) {
        s.app().update(s.view, [&](ChatView& v, ChatViewCx& cx) { toggle_raw_and_clear(v, index, cx); });
        s.t.run_until_parked();
    };
    toggle(1);
    EXPECT_TRUE(s.app().read(s.view).raw_selection.contains(1));
    EXPECT_FALSE(s.selection(1).anchor);
    EXPECT_EQ(s.selection(0).anchor, point(0, 0));
    EXPECT_EQ(s.selection(0).focus, point(0, 2));
    // A second toggle takes the index out of `raw_selection` again, so being in the set is what
    // marks a message as shown raw.
    toggle(1);
    EXPECT_FALSE(s.app().read(s.view).raw_selection.contains(1));
    toggle(7);  // a message without a selection entity yet
    // The flag is stored by index and needs no entity, while `selections` has just two entries
    // here. The clearing therefore has to check the range before it looks one up.
    EXPECT_TRUE(s.app().read(s.view).raw_selection.contains(7));
    EXPECT_EQ(s.selection(0).anchor, point(0, 0));
}

}  // namespace
