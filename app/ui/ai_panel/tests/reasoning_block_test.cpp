// An answer's reasoning block in the whole chat body over a hub in a temp settings folder
// on the test platform, with the program's icons and text measured by hand: its header
// and word count, opening one answer's box alone, the selection it clears and the box
// that scrolls on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/ai/tests/composer_world.h"
#include "app/ui/ai_panel/chat_view.h"
#include "app/ui/ai_panel/reasoning_block.h"
#include "app/ui/ai_panel/selectable.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace store = ::quillon::ai;
using uikit::ElementId;

// A chat view drawing its whole body; the chat is set on the hub directly.
struct ReasoningWorld : ai::testing::ComposerWorld {
    // The whole-body draw function is installed after the base class is built, so the redraw here
    // is what makes the first lookups see the full chat body.
    explicit ReasoningWorld(uikit::Size<float> size = {640, 600}) : ComposerWorld(std::nullopt, false, size) {
        draw = [](ChatView& v, uikit::Window& w, ChatViewCx& cx) { return ui::ai_panel::render_chat_view(v, w, cx); };
        redraw();
    }
    // Replaces the hub's message list outright, with no sending or streaming involved. The redraw
    // matters because the lookups that follow read the last drawn frame.
    void show(std::vector<store::ChatMessage> messages) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.chat.messages = std::move(messages); });
        redraw();
    }
    // Looks for one complete laid-out line, so a part of a line does not match and a text that
    // wraps has to be asked for line by line.
    bool laid_out(const std::string& line) const {
        for (const auto& batch : text->line_batches)
            if (std::ranges::find(batch, line) != batch.end()) return true;
        return false;
    }
    // The view stores its selection entities as untyped handles, so the typed one is rebuilt from
    // the store and id. `at` throws if no entity exists for that message index.
    MessageSelectionHandle selection(std::size_t index) {
        const uikit::AnyHandle& any = read().selections.at(index);
        return MessageSelectionHandle(any.store(), any.id(), false);
    }
    // Takes the rightmost sprite in the header as the caret and returns the first entry of its
    // rotation matrix, the cosine of its angle. An unturned icon gives 1 and a quarter turn gives
    // 0, in either direction, so the sign of the turn is not seen.
    float caret_turn(const ElementId& header) const {
        const auto sprites = sprites_in(header);
        if (sprites.empty()) throw std::runtime_error("nothing drawn in " + header.name);
        const auto last = std::ranges::max_element(
            sprites, {}, [](const uikit::scene::MonochromeSprite& s) { return s.bounds.origin.x; });
        return last->transformation.rotation_scale[0];
    }
    // The pointer is moved onto the element first, so that the wheel event arrives over something
    // already hovered. A negative `dy` scrolls towards the end: -60 moves the offset from 0 to 60.
    void wheel_over(const ElementId& element, float dy) {
        const uikit::Point<float> at = centre_of(element);
        move(at);
        send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, dy}}, at, {}, uikit::TouchPhase::Moved});
    }
};

store::ChatMessage asked(std::string text) {
    store::ChatMessage m;
    m.who = store::ChatAuthor::User;
    m.text = std::move(text);
    return m;
}

// An empty `reasoning` stands for an answer without any; a text of white space alone still counts
// as reasoning.
store::ChatMessage reasoned(std::string text, std::string reasoning) {
    store::ChatMessage m;
    m.who = store::ChatAuthor::Assistant;
    m.text = std::move(text);
    m.reasoning = std::move(reasoning);
    return m;
}

// Numbered words keep the text countable and distinct: `words(3)` gives "w0 w1 w2", and `words(0)`
// gives an empty string.
std::string words(std::size_t count) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) text += (k ? " w" : "w") + std::to_string(k);
    return text;
}

TEST(ReasoningBlock, WordsAreTheRunsBetweenWhiteSpace) {
    struct Case {
        std::string reasoning;
        std::size_t count;
    };
    // The counter has to cope with repeated, leading and trailing separators, and with white space
    // that takes several bytes in UTF-8, so splitting on ASCII spaces would fail the fifth case.
    const std::vector<Case> cases = {
        {"one", 1},
        {"one   two", 2},
        {"one \n\n\t two\n", 2},
        {"  \n \t ", 0},
        {"one\u00a0two\u2003three", 3},  // no-break and em spaces
        {words(42), 42},
    };
    for (const Case& c : cases) EXPECT_EQ(reasoning_word_count(c.reasoning), c.count) << c.reasoning;
}

TEST(ReasoningBlock, TheHeaderCountsTheWordsAndOnlyAReasonedAnswerHasIt) {
    // Tall enough that the list builds all six messages with the actions under each answer.
    ReasoningWorld w({640, 1400});
    // Element ids carry the message's index in this list, questions included, so the three answers
    // are 1, 3 and 5.
    w.show({asked("q"), reasoned("Plain.", ""), asked("q2"), reasoned("Thought.", words(42)), asked("q3"),
            reasoned("Blank.", " \n  ")});
    EXPECT_FALSE(w.has(ElementId("ai-reasoning-1"))) << "no reasoning, no block";
    ASSERT_TRUE(w.has(ElementId("ai-reasoning-3")));
    EXPECT_TRUE(w.laid_out("Reasoned · 42 words"));
    ASSERT_TRUE(w.has(ElementId("ai-reasoning-5"))) << "white space is reasoning too";
    EXPECT_TRUE(w.laid_out("Reasoned · 0 words"));
    EXPECT_LT(w.bounds(ElementId("ai-reasoning-3")).origin.y, w.bounds(ElementId("ai-block-3-0")).origin.y)
        << "above the answer";
    EXPECT_FALSE(w.has(ElementId("ai-reasoning-text-3"))) << "closed unless opened";
}

TEST(ReasoningBlock, OpeningOneAnswersBoxOpensNoOtherAndTakesTheFirstBlock) {
    ReasoningWorld w;
    w.show({asked("q"), reasoned("First answer", "first thoughts"), asked("q2"),
            reasoned("Second answer", "second thoughts")});
    const ElementId header("ai-reasoning-1");
    EXPECT_NEAR(w.caret_turn(header), 0, 1e-4) << "closed: pointing right";

    // One click on the header opens the box; the same click further down closes it again. The
    // other answer's box is looked up too, because open state is kept per message.
    w.click(header);
    ASSERT_TRUE(w.has(ElementId("ai-reasoning-text-1")));
    EXPECT_FALSE(w.has(ElementId("ai-reasoning-text-3")));
    EXPECT_NEAR(w.caret_turn(header), 1, 1e-4) << "open: pointing down";
    EXPECT_TRUE(w.laid_out("first thoughts"));
    // The reasoning is the message's block 0, the body comes after it.
    const auto& blocks = w.app().read(w.selection(1)).blocks;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(*blocks.at(0).text, "first thoughts");
    EXPECT_EQ(*blocks.at(1).text, "First answer");
    EXPECT_LT(w.bounds(ElementId("ai-reasoning-text-1")).bottom(), w.bounds(ElementId("ai-block-1-0")).origin.y + 0.5f);

    // With the box closed the reasoning leaves the block map, so the body moves back from block 1
    // to block 0. A stored text point would then name a different block.
    w.click(header);
    EXPECT_FALSE(w.has(ElementId("ai-reasoning-text-1")));
    EXPECT_EQ(w.app().read(w.selection(1)).blocks.size(), 1u);
}

TEST(ReasoningBlock, TogglingClearsTheSelectionOfThatMessageOnly) {
    ReasoningWorld w;
    w.show({asked("q"), reasoned("An answer to select", "some thoughts"), asked("another question")});
    // Both messages get a selection over bytes 0 to 4 of block 0, set directly on the entities.
    // The second one shows whether the clearing reaches past the toggled message.
    for (std::size_t i : {1u, 2u})
        w.app().update(w.selection(i), [](MessageSelection& s, uikit::Ctx<MessageSelection>&) {
            s.anchor = TextPoint{0, 0};
            s.focus = TextPoint{0, 4};
        });
    ASSERT_TRUE(w.app().read(w.selection(1)).has_selection());
    // Through the handler, since a press on the header ends every selection on its own.
    w.in_view([](ChatView& v, ChatViewCx& cx) { toggle_reasoning(v, cx, 1); });
    w.redraw();
    EXPECT_TRUE(w.has(ElementId("ai-reasoning-text-1")));
    EXPECT_FALSE(w.app().read(w.selection(1)).has_selection()) << "its blocks are numbered anew";
    EXPECT_TRUE(w.app().read(w.selection(2)).has_selection()) << "another message keeps its selection";
    // Closing must take the message out of `open_reasoning` altogether, since the set is expected
    // to be empty afterwards.
    w.in_view([](ChatView& v, ChatViewCx& cx) { toggle_reasoning(v, cx, 1); });
    w.redraw();
    EXPECT_FALSE(w.has(ElementId("ai-reasoning-text-1")));
    EXPECT_TRUE(w.read().open_reasoning.empty());
}

TEST(ReasoningBlock, ALongReasoningScrollsInItsBoxWhileTheHeaderStaysOnOneLine) {
    ReasoningWorld w({260, 600});
    std::string reasoning;
    // Forty short lines plus a last one of thirty words, which is far more than the box's 200 px
    // can show, so there is something to scroll even in this narrow window.
    for (int line = 0; line < 40; ++line) reasoning += "line " + std::to_string(line) + "\n";
    w.show({asked("q"), reasoned("Answer.", reasoning + words(30))});
    const ElementId header("ai-reasoning-1"), box("ai-reasoning-text-1");
    EXPECT_LE(w.bounds(header).size.height, 14 + 0.5f) << "one line of 0.875 rem, cut with an ellipsis";

    w.click(header);
    ASSERT_TRUE(w.has(box));
    // The box stops growing at 200 px; the rest of the reasoning is reached through its own scroll
    // handle.
    EXPECT_NEAR(w.bounds(box).size.height, 200, 0.5f);
    const uikit::ScrollHandle& scroll = w.read().message_cache.at(1).reasoning_scroll;
    EXPECT_GT(scroll.max_offset(), 0);
    // Noted before the wheel event: if the message list took the scroll instead of the box, the
    // answer below would move up with it.
    const float answer_top = w.bounds(ElementId("ai-block-1-0")).origin.y;
    w.wheel_over(box, -60);
    EXPECT_FLOAT_EQ(w.read().message_cache.at(1).reasoning_scroll.offset(), 60);
    EXPECT_FLOAT_EQ(w.bounds(ElementId("ai-block-1-0")).origin.y, answer_top) << "only the box scrolled";
    EXPECT_LE(w.bounds(header).size.height, 14 + 0.5f);
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
