// The message list inside the whole chat body, over a hub in a temp settings folder on
// the test clock with text 10 px per character: its rows by sender, the selections kept
// as long as the chat, the attachment chips, the answer card's parts, the parse cache
// across frames and the sideways scrolls emptied with the chat.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/answer_blocks.h"
#include "app/ai/chat_state.h"
#include "app/ai/tests/composer_world.h"
#include "app/ui/ai_panel/chat_view.h"
#include "app/ui/ai_panel/composer.h"
#include "app/ui/ai_panel/message_list.h"
#include "app/ui/ai_panel/selectable.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;

// A chat view drawing its whole body, with the chat set on the hub directly.
struct ListWorld : ai::testing::ComposerWorld {
    // Passes the size through to ComposerWorld and then swaps in its own draw, so the first redraw
    // here already shows the full chat body and a test can read bounds right after construction.
    // The lambda captures this, so the world must stay where it was built.
    explicit ListWorld(uikit::Size<float> size = {640, 480}) : ComposerWorld(std::nullopt, false, size) {
        draw = [this](ChatView& v, uikit::Window& w, ChatViewCx& cx) {
            ++frames;
            return ui::ai_panel::render_chat_view(v, w, cx);
        };
        redraw();
    }
    // Writes the chat straight into the hub, with no sending or provider involved, and draws at
    // once, so that checks after the call see the new rows.
    void set_chat(const store::Chat& chat) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.chat = chat; });
        redraw();
    }
    // Starts from the hub's current chat and replaces only its messages. The chat id stays the
    // same, so the view sees an edited chat and not a switch to another one.
    void set_messages(std::vector<store::ChatMessage> messages) {
        store::Chat chat = world.read().chat;
        chat.messages = std::move(messages);
        set_chat(chat);
    }
    // Whether `text` was laid out as one line since the batch `since`.
    bool laid_out(const std::string& line, std::size_t since = 0) const {
        // Batches pile up over the life of the world, so with `since` at 0 a line drawn in a much
        // earlier frame still counts. The match is on the whole line: a text that was wrapped or
        // cut is not found.
        for (std::size_t i = since; i < text->line_batches.size(); ++i)
            if (std::ranges::find(text->line_batches[i], line) != text->line_batches[i].end()) return true;
        return false;
    }
    // The view keeps its selections as untyped handles, one per message index, and the typed
    // handle is rebuilt from the store and id. An index without a selection throws from at()
    // instead of reading past the end.
    MessageSelectionHandle selection(std::size_t index) {
        const uikit::AnyHandle& any = read().selections.at(index);
        return MessageSelectionHandle(any.store(), any.id(), false);
    }
    static uikit::ElementId id(std::string name) { return uikit::ElementId(name); }
    // Raised by the draw function each time the view is drawn, so a test can tell whether a change
    // led to a new frame.
    std::size_t frames = 0;
};

store::ChatMessage message(store::ChatAuthor who, std::string text, bool streaming = false) {
    store::ChatMessage m;
    m.who = who;
    m.text = std::move(text);
    m.streaming = streaming;
    return m;
}
store::ChatMessage question(std::string text) {
    return message(store::ChatAuthor::User, std::move(text));
}
store::ChatMessage reply(std::string text, bool streaming = false) {
    return message(store::ChatAuthor::Assistant, std::move(text), streaming);
}

TEST(MessageList, RowsByWhoSentThem) {
    ListWorld w;
    store::ChatMessage notice = message(store::ChatAuthor::Notice, "Nothing to read here");
    w.set_messages({question("Where?"), reply("**There**"), notice});

    EXPECT_TRUE(w.has(ListWorld::id("ai-question-0")));
    EXPECT_TRUE(w.has(ListWorld::id("ai-answer-1")));
    // Block ids carry two numbers, the message's index in the chat and then the block's index in
    // that answer.
    EXPECT_TRUE(w.has(ListWorld::id("ai-block-1-0")));
    EXPECT_TRUE(w.has(ListWorld::id("ai-notice-2")));
    EXPECT_TRUE(w.laid_out("You"));
    EXPECT_TRUE(w.laid_out("Assistant"));
    EXPECT_TRUE(w.laid_out("There")) << "the answer is drawn from its Markdown";
    EXPECT_TRUE(w.laid_out("Nothing to read here"));
    // The question sits indented, the answer takes the width.
    EXPECT_GE(w.bounds(ListWorld::id("ai-question-0")).origin.x,
              w.bounds(ListWorld::id("ai-answer-1")).origin.x + 32 - 0.5f);

    // The question and the answer registered their texts as blocks; the notice none.
    EXPECT_EQ(w.app().read(w.selection(0)).blocks.size(), 1u);
    // One paragraph of Markdown makes one block, which is why the count is 1 here.
    EXPECT_EQ(w.app().read(w.selection(1)).blocks.size(), 1u);
    EXPECT_TRUE(w.app().read(w.selection(2)).blocks.empty()) << "a notice's text is not selectable";

    // A chat of a notice alone lays out no label line.
    ListWorld alone;
    // Taken after the constructor has drawn its empty chat, so the searches below cover only the
    // lines laid out for the notice.
    const std::size_t since = alone.text->line_batches.size();
    alone.set_messages({notice});
    EXPECT_TRUE(alone.laid_out("Nothing to read here", since));
    EXPECT_FALSE(alone.laid_out("Assistant", since));
    EXPECT_FALSE(alone.laid_out("You", since));
}

TEST(MessageList, ALastQuestionShowsNoKnowledgeButtons) {
    ListWorld w;
    store::ChatMessage ask = message(store::ChatAuthor::Notice, "Turn Knowledge on?");
    ask.knowledge_ask = true;
    // The card that asks is followed by another question, so it is no longer the last message when
    // the ids are looked up.
    w.set_messages({question("my notes?"), ask, question("and now?")});
    for (const char* id : {"ai-kb-ask-enable", "ai-kb-ask-setup", "ai-kb-ask-skip"})
        EXPECT_FALSE(w.has(ListWorld::id(id))) << id;
    EXPECT_TRUE(w.laid_out("Turn Knowledge on?")) << "the older card keeps its text";
}

TEST(MessageList, TruncatingTheChatDropsSurplusSelectionsInTheSameFrame) {
    ListWorld w;
    w.set_messages({question("one"), reply("two"), question("three"), reply("four")});
    ASSERT_EQ(w.read().selections.size(), 4u);
    // Taken before the chat is cut, so that the id compared below shows the same selection was
    // kept and not an equal one made anew.
    const MessageSelectionHandle kept = w.selection(1);
    w.app().update(w.selection(3), [](MessageSelection& s, uikit::Ctx<MessageSelection>&) {
        s.anchor = TextPoint{0, 0};
        s.focus = TextPoint{0, 2};
    });

    w.set_messages({question("one"), reply("two")});
    // Only the redraw inside set_messages has run since the cut, so the surplus must be gone by
    // then, in the scroll's item count as well.
    EXPECT_EQ(w.read().selections.size(), 2u);
    EXPECT_EQ(w.selection(1).id(), kept.id()) << "the messages that stay keep theirs";
    EXPECT_EQ(w.read().scroll.count(), 2u);

    w.set_messages({question("one"), reply("two"), question("again")});
    EXPECT_EQ(w.read().selections.size(), 3u);
    EXPECT_EQ(w.read().scroll.count(), 3u);
    EXPECT_FALSE(w.app().read(w.selection(2)).has_selection()) << "a removed message's selection does not survive";
}

TEST(MessageList, ASelectionChangeRedrawsTheView) {
    ListWorld w;
    w.set_messages({question("one two three")});
    // Read after the messages were drawn, so the only thing left that can raise it is the
    // selection change.
    const std::size_t frames = w.frames;
    w.app().update(w.selection(0), [](MessageSelection& s, uikit::Ctx<MessageSelection>& cx) {
        s.anchor = TextPoint{0, 0};
        s.focus = TextPoint{0, 3};
        // Changing the fields alone tells nobody; the notification is what the view has to react
        // to.
        cx.notify();
    });
    // Uses run and not redraw, because a frame asked for by the test would raise the count
    // whatever the view did.
    w.run();
    EXPECT_GT(w.frames, frames);
}

TEST(MessageList, AttachmentChipsSitRightAndWrap) {
    ListWorld w;
    store::ChatMessage q = question("Compare these");
    // Each name has 12 characters, 120 px at 10 px each, so the five names alone take 600 px of
    // the 640 px window and the chips cannot share one line.
    for (int k = 0; k < 5; ++k) q.files.push_back("/home/u/report-" + std::to_string(k) + ".txt");
    // The sixth file, so its chip has index 5 and is the one on the last line. It also stands for
    // a path whose file name part is empty.
    q.files.push_back("/");
    w.set_messages({q});

    const uikit::Bounds<float> bubble = w.bounds(ListWorld::id("ai-question-0"));
    const uikit::Bounds<float> first = w.bounds(ListWorld::id("ai-file-0-0"));
    const uikit::Bounds<float> last = w.bounds(ListWorld::id("ai-file-0-5"));
    EXPECT_TRUE(w.laid_out("report-0.txt"));
    EXPECT_TRUE(w.laid_out("/")) << "a path without a last component shows whole";
    EXPECT_GT(first.origin.y, bubble.bottom() - 0.5f) << "under the bubble";
    EXPECT_GT(last.origin.y, first.origin.y) << "the chips wrap onto a further line";
    EXPECT_NEAR(last.right(), bubble.right(), 0.5f) << "right-aligned";
    EXPECT_EQ(attachment_name("/"), "/");
    EXPECT_EQ(attachment_name("/a/b.txt"), "b.txt");
}

TEST(MessageList, AnAnswerWaitingForItsTextShowsNoBodyAndNoSources) {
    ListWorld w;
    store::ChatMessage waiting = reply("", true);
    // The source is there from the start, so its absence in the first two steps comes from the
    // answer still streaming and not from a lack of sources.
    waiting.sources = {store::Source{"/home/u/a.md", std::nullopt, {1}}};
    w.set_messages({question("q"), waiting});
    EXPECT_TRUE(w.has(ListWorld::id("ai-answer-1")));
    EXPECT_FALSE(w.has(ListWorld::id("ai-block-1-0")));
    EXPECT_FALSE(w.has(ListWorld::id("ai-sources-1")));

    // Its text arrives: a body at least 60 px high, still no sources.
    waiting.text = "Hi";
    w.set_messages({question("q"), waiting});
    ASSERT_TRUE(w.has(ListWorld::id("ai-block-1-0")));
    EXPECT_FALSE(w.has(ListWorld::id("ai-sources-1")));
    // It ends: the sources show.
    waiting.streaming = false;
    w.set_messages({question("q"), waiting});
    EXPECT_TRUE(w.has(ListWorld::id("ai-sources-1")));
}

TEST(MessageList, AFailedAnswerWithoutTextKeepsItsCardAndRedLine) {
    ListWorld w;
    // Neither text nor the streaming flag is set, so the failure line is all that the card has to
    // show.
    store::ChatMessage failed = reply("");
    failed.failed = "The provider refused the key";
    w.set_messages({question("q"), failed});
    ASSERT_TRUE(w.has(ListWorld::id("ai-answer-1")));
    ASSERT_TRUE(w.has(ListWorld::id("ai-failed-1")));
    EXPECT_TRUE(w.laid_out("The provider refused the key"));
    EXPECT_FALSE(w.has(ListWorld::id("ai-block-1-0")));
}

TEST(MessageList, AnUnchangedAnswerIsParsedOnceAndAStreamOncePerChange) {
    ListWorld w;
    w.set_messages({question("q"), reply("Some *answer*")});
    // The count is not reset between tests, so only differences between two readings mean
    // anything.
    const std::uint64_t before = markdown_parse_count();
    w.redraw();
    w.redraw();
    EXPECT_EQ(markdown_parse_count(), before) << "frames with the same text parse nothing";

    std::string text;
    const std::uint64_t streaming = markdown_parse_count();
    for (int frame = 0; frame < 50; ++frame) {
        text += "word ";
        // Each pass draws the same text at least twice, once in set_messages and once below, yet
        // adds one parse: 50 passes give 50. The question is set anew each time too, and the total
        // leaves no room for parsing it.
        w.set_messages({question("q"), reply(text, true)});
        w.redraw();
    }
    EXPECT_EQ(markdown_parse_count() - streaming, 50u);
}

TEST(MessageList, AResetOrAnotherChatEmptiesTheSidewaysScrolls) {
    ListWorld w;
    store::Chat chat;
    chat.id = "first";
    chat.messages = {question("q"), reply("```\ncode\n```")};
    w.set_chat(chat);
    // The number of scroll handles one drawing of this chat needs, used below as the expected
    // count after the view refills them.
    const std::size_t scrolls = w.read().markdown_scrolls.size();
    ASSERT_GT(scrolls, 0u) << "the code body scrolls sideways";

    w.in_view([](ChatView& v, ChatViewCx& cx) { reset_chat_view(v, cx); });
    EXPECT_EQ(w.read().markdown_scrolls.size(), 0u);

    w.redraw();
    ASSERT_EQ(w.read().markdown_scrolls.size(), scrolls);
    // The messages stay as they were, so the id alone marks this as another chat.
    chat.id = "second";
    // Written to the hub directly and not through set_chat, whose redraw would come before the
    // stray handle below is added.
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.chat = chat; });
    // Asking for a handle by a new id creates it. No message has this id, so it stands for a
    // leftover of the first chat; without it the count would be the same whether or not the
    // scrolls were emptied.
    w.in_view([](ChatView& v, ChatViewCx&) { (void)v.markdown_scrolls.handle("ai-code-9-9"); });
    w.redraw();
    EXPECT_EQ(w.read().markdown_scrolls.size(), scrolls) << "only the new chat's code body";
}

TEST(MessageList, ALongAnswerBuildsOnlyItsBlocksNearTheViewAndStillCopiesWhole) {
    ListWorld w;
    std::vector<std::string> paragraphs;
    std::string text;
    for (int n = 0; n < 200; ++n) {
        paragraphs.push_back("Paragraph " + std::to_string(n) + " of the answer");
        // A blank line between paragraphs makes each one its own block, so paragraph n is block n,
        // from 0 to 199.
        text += (n ? "\n\n" : "") + paragraphs.back();
    }
    w.set_messages({question("q"), reply(text, true)});  // streaming: it grows below
    ASSERT_TRUE(w.has(ListWorld::id("ai-block-1-150"))) << "the first frame knows no heights: every block";
    // Measured while every block was built, so it is the true height that the spaces must add up
    // to later.
    const float height = w.read().scroll.content_height();

    w.redraw();
    EXPECT_TRUE(w.has(ListWorld::id("ai-block-1-0")));
    EXPECT_TRUE(w.has(ListWorld::id("ai-block-1-5")));
    EXPECT_FALSE(w.has(ListWorld::id("ai-block-1-150"))) << "far below the view";
    EXPECT_NEAR(w.read().scroll.content_height(), height, 0.5f) << "left out as space of its height";

    // At the bottom: the blocks there, and block 0 with the message's listeners.
    const auto to_bottom = [&] {
        // Asks for 1 px more than the whole content height, which lies past the end whatever the
        // height of the window.
        w.in_view([](ChatView& v, ChatViewCx&) { v.scroll.set_offset(v.scroll.content_height() + 1); });
        // Which blocks are built is settled while drawing, so the new offset shows in the ids only
        // after another frame.
        w.redraw();
    };
    to_bottom();
    EXPECT_TRUE(w.has(ListWorld::id("ai-block-1-199")));
    EXPECT_TRUE(w.has(ListWorld::id("ai-block-1-0")));
    EXPECT_FALSE(w.has(ListWorld::id("ai-block-1-100")));

    // A press there selects in the block under it, numbered as when every block is built.
    w.press(w.centre_of(ListWorld::id("ai-block-1-197")));
    ASSERT_TRUE(w.app().read(w.selection(1)).anchor);
    // Numbering only the blocks that were built would give a much smaller index here.
    EXPECT_EQ(w.app().read(w.selection(1)).anchor->block, 197u);

    // A selection over the whole answer copies the blocks left out too.
    w.app().update(w.selection(1), [&](MessageSelection& s, uikit::Ctx<MessageSelection>&) {
        s.anchor = TextPoint{0, 0};
        // The offset is the length of the last paragraph, so the selection ends after its final
        // character.
        s.focus = TextPoint{199, paragraphs.back().size()};
    });
    // Emptied first, so that whatever is read back comes from this copy.
    w.world.test.platform().write_clipboard_text("");
    w.key("c", uikit::Modifiers{.ctrl = true});
    std::string whole;
    // Joined by a blank line, as in the Markdown source, so the copy must keep the breaks between
    // blocks.
    for (const std::string& p : paragraphs) whole += (whole.empty() ? "" : "\n\n") + p;
    EXPECT_EQ(w.world.test.platform().read_clipboard_text(), whole);

    // The answer grows at its end: the new block is built, the heights above are kept.
    w.set_messages({question("q"), reply(text + "\n\nThe end", true)});
    // If the new text had made the view forget its heights, every block would be built again, as
    // in the first frame, and this one would be found.
    EXPECT_FALSE(w.has(ListWorld::id("ai-block-1-100")));
    to_bottom();
    // The 200 paragraphs took 0 to 199, so the added one is block 200.
    EXPECT_TRUE(w.has(ListWorld::id("ai-block-1-200")));
    EXPECT_FALSE(w.has(ListWorld::id("ai-block-1-100")));
    EXPECT_GT(w.read().scroll.content_height(), height);
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
