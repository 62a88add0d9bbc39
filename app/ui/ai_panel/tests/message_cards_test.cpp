// What sits under the chat's messages, drawn from a hub in a temp settings folder on the
// test platform's clock with text 10 px per character: the knowledge question's buttons,
// the setting-change card, the actions under an answer with the clipboard, the copied
// mark's timing and the text files saved beside a picture, and the follow-up chips.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/tags/answer_tags.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/tests/composer_world.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_view.h"
#include "app/ui/ai_panel/message_cards.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace ev = chat_view_event;
using namespace std::chrono_literals;
using ai::testing::ComposerWorld;

// A chat view drawing, for each message of the open chat, what the message list places
// under it: the knowledge question's buttons under a notice; the setting card, the
// actions and the follow-up chips under an answer.
struct CardsWorld : ComposerWorld {
    // Replaces what the base world draws and then redraws, so the first frame a test looks at
    // already comes from this function.
    CardsWorld() : ComposerWorld(std::nullopt, false, {640, 600}) {
        draw = [](ChatView& v, uikit::Window& w, ChatViewCx& cx) {
            const settings::ExtendedPalette palette = settings::extended_palette(v.dark);
            // A copy, not a reference into the hub, because the render functions below take the
            // mutable context while the loop is still reading the messages.
            const std::vector<store::ChatMessage> messages = cx.read(v.hub).chat.messages;
            uikit::Box column;
            column.flex_col().w(uikit::px(400)).gap(uikit::px(4));
            for (std::size_t i = 0; i < messages.size(); ++i) {
                const store::ChatMessage& m = messages[i];
                // Passed on because buttons such as Retry and Apply depend on being under the
                // final message. The chips get no such flag, so their function has to work out for
                // itself whether the answer is the last one.
                const bool last = i + 1 == messages.size();
                // A render function returns nothing when its part does not apply to the message.
                // Parts are added to the column in the order they are pushed, which fixes what
                // stands above what.
                std::vector<std::optional<uikit::Element>> parts;
                if (m.who == store::ChatAuthor::Notice)
                    parts.push_back(render_knowledge_ask(v, i, last, m, palette, w, cx));
                if (m.who == store::ChatAuthor::Assistant) {
                    parts.push_back(render_setting_card(v, i, last, m, palette, w, cx));
                    parts.push_back(render_message_actions(v, i, last, m, palette, w, cx));
                    parts.push_back(render_follow_up_chips(v, i, m, palette, w, cx));
                }
                for (std::optional<uikit::Element>& part : parts)
                    if (part) column.child(std::move(*part));
            }
            return uikit::Element(std::move(column));
        };
        redraw();
    }
    // Replaces the whole conversation, so a test can go to an unrelated state in one step. Events
    // emitted earlier stay recorded, and so do the lines laid out earlier.
    void set_messages(std::vector<store::ChatMessage> messages) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            h.chat.messages = std::move(messages);
            cx.notify();
        });
        redraw();
    }
    // Changes one message where it stands and leaves the others alone. This is how a test lets a
    // streaming answer end or a finished one fail.
    void edit_message(std::size_t index, const std::function<void(store::ChatMessage&)>& edit) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            edit(h.chat.messages.at(index));
            cx.notify();
        });
        redraw();
    }
    // An answer counts as running while the hub holds a stop control, so setting or clearing it is
    // enough and the messages stay as they are.
    void set_answering(bool answering) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            h.answer_control = answering ? hub::StopControl::create() : nullptr;
            cx.notify();
        });
        redraw();
    }
    bool has(std::string_view id) const { return ComposerWorld::has(uikit::ElementId(id)); }
    std::string label(std::string_view id) const { return found(uikit::ElementId(id)).accessible_name; }
    void click(std::string_view id) { ComposerWorld::click(uikit::ElementId(id)); }
    // Whether any frame so far laid out `line`.
    bool shows(const std::string& line) const {
        // Lines pile up over all frames of a world and must match in full. A text that was drawn
        // once is found for good, so checking that something is not shown works only for text this
        // world has never drawn.
        for (const std::vector<std::string>& batch : text->line_batches)
            for (const std::string& l : batch)
                if (l == line) return true;
        return false;
    }
};

store::ChatMessage message(store::ChatAuthor who, std::string text) {
    store::ChatMessage m;
    m.who = who;
    m.text = std::move(text);
    return m;
}
store::ChatMessage question(std::string text) {
    return message(store::ChatAuthor::User, std::move(text));
}
store::ChatMessage answer(std::string text) {
    return message(store::ChatAuthor::Assistant, std::move(text));
}
// The flag, and not the wording, is what makes a notice ask about knowledge. A notice built with
// message() alone gets no buttons.
store::ChatMessage knowledge_notice() {
    store::ChatMessage m = message(store::ChatAuthor::Notice, "This looks like a question about your notes.");
    m.knowledge_ask = true;
    return m;
}

// ---- The knowledge question.

TEST(KnowledgeAskCard, ButtonsShowOnlyUnderTheLastNoticeWithNoAnswerInFlight) {
    CardsWorld w;
    // The notice is the second and final message, with no answer running: both conditions for the
    // buttons hold.
    w.set_messages({question("What did I write about tides?"), knowledge_notice()});
    EXPECT_TRUE(w.has("ai-kb-ask-setup"));
    EXPECT_TRUE(w.has("ai-kb-ask-skip"));

    w.set_answering(true);
    // The id belongs to the element that holds both buttons, so its absence covers the two of them
    // at once.
    EXPECT_FALSE(w.has("ai-kb-ask")) << "hidden while an answer runs";
    w.set_answering(false);
    EXPECT_TRUE(w.has("ai-kb-ask")) << "back once it ended and the notice is still last";

    // Another question after it leaves the notice as text.
    w.set_messages({question("What did I write about tides?"), knowledge_notice(), question("Hello"), answer("Hi")});
    EXPECT_FALSE(w.has("ai-kb-ask"));
    // A plain notice has no buttons.
    w.set_messages({question("Q"), message(store::ChatAuthor::Notice, "Saved.")});
    EXPECT_FALSE(w.has("ai-kb-ask"));
}

// The first button has two forms with different ids, "ai-kb-ask-setup" and "ai-kb-ask-enable".
// Looking for one of them to be absent therefore also shows which form is drawn.
TEST(KnowledgeAskCard, SetUpLeadsToTheSetUpAndTurnsIntoTurnOnOnceKnowledgeCanBeUsed) {
    CardsWorld w;
    w.set_messages({question("What did I write about tides?"), knowledge_notice()});
    EXPECT_EQ(w.label("ai-kb-ask-setup"), "Set up Knowledge");
    EXPECT_FALSE(w.has("ai-kb-ask-enable"));
    w.click("ai-kb-ask-setup");
    // Stops the test when no event arrived, since the next line indexes the list.
    ASSERT_EQ(w.events().size(), 1u);
    EXPECT_EQ(w.events()[0], ChatViewEvent(ev::KnowledgeSetup{}));
    EXPECT_EQ(w.world.read().chat.messages.size(), 2u) << "nothing is asked again";

    // A knowledge folder set up elsewhere: the local index is being opened.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.knowledge->knowledge_pending = true; });
    // A pending index is enough to swap the button, before the index is ready for use. The flag is
    // set without notifying the hub, so the redraw that follows is needed to show it.
    w.redraw();
    EXPECT_FALSE(w.has("ai-kb-ask-setup"));
    EXPECT_EQ(w.label("ai-kb-ask-enable"), "Turn on Knowledge and ask");
    w.click("ai-kb-ask-enable");
    EXPECT_EQ(w.label("ai-kb-ask-skip"), "Answer without it");
    w.click("ai-kb-ask-skip");
    // The list holds the events of the whole test in order. Both later choices are the same kind
    // of event and differ only in the flag.
    EXPECT_EQ(w.events(), (std::vector<ChatViewEvent>{ev::KnowledgeSetup{}, ev::KnowledgeChoice{.enable = true},
                                                      ev::KnowledgeChoice{.enable = false}}));
}

// ---- The setting-change card.

store::ChatMessage proposing_answer(store::ProposalState state) {
    // The two changes cover both forms of a row. The theme has a known old value and is drawn as
    // "dark → light"; the second has an empty `from`, so its row shows the new value alone.
    store::ChatMessage m = answer("Switching the look.");
    m.settings = store::SettingProposal{
        .changes = {{.id = "theme", .value = "light", .label = "Theme", .from = "dark", .to = "light"},
                    {.id = "show_hidden", .value = "true", .label = "Hidden files", .from = "", .to = "Show"}},
        .state = state,
    };
    return m;
}

TEST(SettingChangeCard, ShowsItsChangesOnceTheAnswerEndsWithTheArrowOnlyWhereTheOldValueIsKnown) {
    CardsWorld w;
    // The proposal is already complete and pending here; only the streaming flag keeps the card
    // away. Clearing that flag below, with nothing else changed, brings the card up.
    store::ChatMessage streaming = proposing_answer(store::ProposalState::Pending);
    streaming.streaming = true;
    w.set_messages({question("Light please"), streaming});
    EXPECT_FALSE(w.has("ai-setting-card"));

    w.edit_message(1, [](store::ChatMessage& m) { m.streaming = false; });
    ASSERT_TRUE(w.has("ai-setting-card"));
    EXPECT_TRUE(w.shows("PROPOSED CHANGE"));
    EXPECT_TRUE(w.shows("Theme"));
    EXPECT_TRUE(w.shows("dark \u2192 light"));
    EXPECT_TRUE(w.shows("Hidden files"));
    EXPECT_TRUE(w.shows("Show"));
    // This is the exact line that would be laid out if the arrow were drawn in spite of an empty
    // old value.
    EXPECT_FALSE(w.shows(" \u2192 Show"));
}

TEST(SettingChangeCard, TheFooterFollowsTheProposalAndItsButtonsOnlyTheLastMessage) {
    CardsWorld w;
    w.set_messages({question("Light please"), proposing_answer(store::ProposalState::Pending)});
    EXPECT_EQ(w.label("ai-setting-apply"), "Apply");
    EXPECT_EQ(w.label("ai-setting-decline"), "Not now");
    // The buttons only emit events, and nothing in this world acts on them. The proposal stays
    // pending, which is why Not now can still be clicked after Apply.
    w.click("ai-setting-apply");
    w.click("ai-setting-decline");
    EXPECT_EQ(w.events(), (std::vector<ChatViewEvent>{ev::AcceptSettingChange{}, ev::DeclineSettingChange{}}));

    // With an answer in flight, and on an older message: the rows without buttons.
    w.set_answering(true);
    // A running answer takes the buttons away but leaves the card with its rows, so the user can
    // still read what was proposed.
    EXPECT_TRUE(w.has("ai-setting-card"));
    EXPECT_FALSE(w.has("ai-setting-apply"));
    w.set_answering(false);
    {
        CardsWorld older;  // a world of its own: its texts are laid out anew
        // The proposal is still pending but now stands in message 1 of 4, so its rows are drawn
        // without the footer's buttons.
        older.set_messages({question("Light please"), proposing_answer(store::ProposalState::Pending), question("And?"),
                            answer("Nothing.")});
        EXPECT_TRUE(older.has("ai-setting-card"));
        EXPECT_TRUE(older.shows("dark \u2192 light"));
        EXPECT_FALSE(older.has("ai-setting-apply"));
        EXPECT_FALSE(older.has("ai-setting-decline"));
    }

    // The same proposal in its next state: the footer tells the result and offers Undo in place of
    // the two earlier buttons.
    w.set_messages({question("Light please"), proposing_answer(store::ProposalState::Applied)});
    EXPECT_TRUE(w.shows("Changed"));
    EXPECT_FALSE(w.has("ai-setting-apply"));
    EXPECT_EQ(w.label("ai-setting-undo"), "Undo");
    w.click("ai-setting-undo");
    // Looks at the last event only, as the two from the pending card are still in the list.
    EXPECT_EQ(w.events().back(), ChatViewEvent(ev::UndoSettingChange{}));
    {
        CardsWorld older;
        older.set_messages(
            {question("Light please"), proposing_answer(store::ProposalState::Applied), question("And?")});
        EXPECT_TRUE(older.shows("Changed"));
        EXPECT_FALSE(older.has("ai-setting-undo")) << "Undo only while the answer is last";
    }

    // A declined proposal leaves nothing to do: the card keeps its text, and none of the three
    // buttons remains even though the answer is last.
    w.set_messages({question("Light please"), proposing_answer(store::ProposalState::Declined)});
    EXPECT_TRUE(w.shows("Left as it was"));
    EXPECT_FALSE(w.has("ai-setting-apply"));
    EXPECT_FALSE(w.has("ai-setting-undo"));
    EXPECT_FALSE(w.has("ai-setting-decline"));
}

// ---- The actions under an answer.

TEST(MessageActions, CopyPutsTheAnswerWithoutItsTagsOnTheClipboard) {
    CardsWorld w;
    // The body contains markdown so that the test can tell the stored source from the text as
    // drawn: the asterisks and dashes must reach the clipboard.
    const std::string body = "Use **dark** mode.\n\n- one\n- two";
    w.set_messages(
        {question("How?"),
         answer(body + "\n<follow_ups>[\"More\"]</follow_ups>\n<setting_change>{\"changes\":[{\"id\":\"theme\","
                       "\"value\":\"dark\"}]}</setting_change>")});
    EXPECT_EQ(w.label("ai-copy-1"), "Copy");
    // The set remembers every icon asked for so far. The check mark must therefore be absent
    // before the click for its presence afterwards to mean anything.
    EXPECT_TRUE(w.assets->asked.contains("icons/Copy-Regular.svg"));
    EXPECT_TRUE(w.assets->asked.contains("icons/ArrowClockwise-Regular.svg"));
    EXPECT_FALSE(w.assets->asked.contains("icons/Check-Regular.svg"));
    w.click("ai-copy-1");
    // The expected text is computed from the stored answer with the function that strips the tags.
    // The checks below do not rely on that function: no "<" may be left and the text must begin
    // with the body.
    EXPECT_EQ(w.world.test.platform().read_clipboard_text(),
              store::visible_answer_text(w.world.read().chat.messages[1].text));
    const std::optional<std::string> copied = w.world.test.platform().read_clipboard_text();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->find("<"), std::string::npos) << *copied;
    EXPECT_TRUE(copied->starts_with(body)) << *copied;
    EXPECT_EQ(w.label("ai-copy-1"), "Copied");
    EXPECT_TRUE(w.assets->asked.contains("icons/Check-Regular.svg"));
}

// The mark belongs to one answer at a time and lasts 1.5 s from the latest click, so the end of an
// earlier click's time must not clear it.
TEST(MessageActions, CopyingAnotherAnswerMovesTheMarkAtOnceAndItLastsFromThatClick) {
    CardsWorld w;
    w.set_messages({question("a"), answer("one"), question("b"), answer("two"), question("c"), answer("three")});
    w.click("ai-copy-3");
    EXPECT_EQ(w.label("ai-copy-3"), "Copied");
    // The second click comes 1.0 s after the first, while the first mark is still showing.
    w.after(1000ms);
    w.click("ai-copy-5");
    EXPECT_EQ(w.label("ai-copy-3"), "Copy") << "the mark moves at once";
    EXPECT_EQ(w.label("ai-copy-5"), "Copied");
    EXPECT_EQ(w.world.test.platform().read_clipboard_text(), "three");
    // Now 2.4 s after the first click and 1.4 s after the second. The first click's 1.5 s ran out
    // in between, and the mark on answer 5 has to outlast that.
    w.after(1400ms);
    EXPECT_EQ(w.label("ai-copy-5"), "Copied") << "1.5 s from its own click";
    // 1.55 s after the second click, just past the limit, so the label goes back to Copy.
    w.after(150ms);
    EXPECT_EQ(w.label("ai-copy-5"), "Copy");
    EXPECT_EQ(w.label("ai-copy-3"), "Copy");
}

TEST(MessageActions, RetryShowsOnlyUnderTheLastAnswerAndMovesWithANewOne) {
    CardsWorld w;
    w.set_messages({question("a"), answer("one")});
    EXPECT_TRUE(w.has("ai-retry-1"));
    EXPECT_EQ(w.label("ai-retry-1"), "Retry");
    w.click("ai-retry-1");
    EXPECT_EQ(w.events(), std::vector<ChatViewEvent>{ev::Retry{}});

    // The number in an action's id is the index of its message, so the second answer has
    // "ai-retry-3". The older answer loses Retry but keeps Copy.
    w.set_messages({question("a"), answer("one"), question("b"), answer("two")});
    EXPECT_FALSE(w.has("ai-retry-1"));
    EXPECT_TRUE(w.has("ai-copy-1"));
    EXPECT_TRUE(w.has("ai-retry-3"));
    // An answer still arriving has no actions at all.
    store::ChatMessage arriving = answer("thr");
    arriving.streaming = true;
    // Retry is missing under both answers: the new one is still streaming, and the earlier one is
    // no longer last.
    w.set_messages({question("a"), answer("one"), question("c"), arriving});
    EXPECT_FALSE(w.has("ai-copy-3"));
    EXPECT_FALSE(w.has("ai-retry-3"));
    EXPECT_FALSE(w.has("ai-retry-1"));
}

TEST(MessageActions, APictureTextAnswerOffersSavingAndNoRetryAndAFailedOneOnlyCopy) {
    CardsWorld w;
    store::ChatMessage read = answer("TOTAL 12.40");
    // A picture path in `ocr` is what marks the answer as text read from a picture. The file need
    // not exist for the buttons to be drawn.
    read.ocr = "/pictures/receipt.png";
    w.set_messages({question("Read it"), read});
    EXPECT_TRUE(w.has("ai-copy-1"));
    EXPECT_EQ(w.label("ai-save-text-1"), "Save as Text");
    EXPECT_TRUE(w.assets->asked.contains("icons/DownloadSimple-Regular.svg"));
    EXPECT_FALSE(w.has("ai-retry-1"));

    // The picture path is still set, so it is the failure that removes the save button. Retry
    // stays away as before.
    w.edit_message(1, [](store::ChatMessage& m) { m.failed = "could not read the picture"; });
    EXPECT_TRUE(w.has("ai-copy-1"));
    EXPECT_FALSE(w.has("ai-save-text-1"));
    EXPECT_FALSE(w.has("ai-retry-1"));
}

// A file that is missing or cannot be opened reads as an empty string, so a save that did not
// happen shows up as a failed comparison of the text.
std::string file_text(const stdfs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MessageActions, SavingTwiceBesideAPictureWritesTwoFilesAndTellsEachName) {
    CardsWorld w;
    const stdfs::path photo = w.world.dir.path() / "photo.png";
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before anything else uses it.
    std::ofstream(photo) << "png";
    store::ChatMessage read = answer("HARBOUR 1921");
    read.ocr = photo;
    w.set_messages({question("Read it"), read});

    w.click("ai-save-text-1");
    // The first save has added a notice, so the answer is no longer the last message. Its save
    // button has to remain for this second click to find it.
    w.click("ai-save-text-1");
    EXPECT_EQ(file_text(w.world.dir.path() / "photo.txt"), "HARBOUR 1921");
    // The name photo.txt is taken by then, so the second save picks "photo 2.txt" and does not
    // overwrite the first file.
    EXPECT_EQ(file_text(w.world.dir.path() / "photo 2.txt"), "HARBOUR 1921");
    const std::vector<store::ChatMessage>& messages = w.world.read().chat.messages;
    // The question, the answer and one notice for each save. The asserted count also guards the
    // two indexed reads that follow.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2].who, store::ChatAuthor::Notice);
    EXPECT_EQ(messages[2].text, "Saved photo.txt beside the picture.");
    EXPECT_EQ(messages[3].text, "Saved photo 2.txt beside the picture.");
    // Saving writes beside the picture and leaves the picture's own content alone.
    EXPECT_EQ(file_text(photo), "png");

    // A picture whose name starts with its only dot keeps the whole name.
    const stdfs::path hidden = w.world.dir.path() / ".hidden";
    std::ofstream(hidden) << "png";
    store::ChatMessage dotted = answer("NOTE");
    dotted.ocr = hidden;
    w.set_messages({question("Read it"), dotted});
    w.click("ai-save-text-1");
    // A leading dot does not begin an extension, so ".txt" is added to the whole name and does not
    // replace it.
    EXPECT_EQ(file_text(w.world.dir.path() / ".hidden.txt"), "NOTE");
    EXPECT_EQ(w.world.read().chat.messages.back().text, "Saved .hidden.txt beside the picture.");
}

// ---- The follow-up chips.

TEST(FollowUpChips, OnlyTheLastAnswerShowsItsChipsAndEachChipAsksOrStartsItsTask) {
    CardsWorld w;
    store::ChatMessage older = answer("one");
    // The older answer has a suggestion of its own, so its chip is missing because of its place in
    // the chat and not for lack of content.
    older.suggestions = {{.label = "Older idea", .kind = store::FollowUpKind::Ask, .target = std::nullopt}};
    store::ChatMessage newest = answer("two");
    // One chip of each kind, with a target folder on the cleanup chip only. The folder decides
    // which of the two task events a chip sends.
    newest.suggestions = {
        {.label = "What else?", .kind = store::FollowUpKind::Ask, .target = std::nullopt},
        {.label = "Clean up Downloads",
         .kind = store::FollowUpKind::Cleanup,
         .target = stdfs::path("/home/ada/Downloads")},
        {.label = "Tidy here", .kind = store::FollowUpKind::Tidy, .target = std::nullopt},
        {.label = "Organize here", .kind = store::FollowUpKind::Organize, .target = std::nullopt},
    };
    w.set_messages({question("a"), older, question("b"), newest});
    EXPECT_FALSE(w.shows("Older idea"));
    EXPECT_EQ(w.label("ai-follow-0"), "What else?");
    EXPECT_EQ(w.label("ai-follow-1"), "Clean up Downloads");
    // Chips are numbered from 0 within their answer, so four suggestions end at "ai-follow-3".
    EXPECT_FALSE(w.has("ai-follow-4"));
    // Under the action row.
    EXPECT_GT(w.bounds(uikit::ElementId("ai-follow-0")).origin.y, w.bounds(uikit::ElementId("ai-copy-3")).origin.y);

    for (const char* chip : {"ai-follow-0", "ai-follow-1", "ai-follow-2", "ai-follow-3"}) w.click(chip);
    // An Ask chip sends its label as the question. The cleanup chip has a folder and starts its
    // task there with kind 4, while tidy and organize have none and start kinds 2 and 1 without
    // naming a folder.
    EXPECT_EQ(w.events(), (std::vector<ChatViewEvent>{
                              ev::Ask{.text = "What else?", .paths = {}},
                              ev::StartTaskIn{.folder = "/home/ada/Downloads", .kind = 4},
                              ev::StartTask{.kind = 2},
                              ev::StartTask{.kind = 1},
                          }));

    // A question after it: the chips go.
    w.set_messages({question("a"), older, question("b"), newest, question("c")});
    EXPECT_FALSE(w.has("ai-follow-0"));
}

TEST(FollowUpChips, ManyChipsWrapWithinTheRow) {
    CardsWorld w;
    store::ChatMessage newest = answer("two");
    // Each label has 12 characters, 120 px of text, so six of them need 720 px and cannot fit on
    // one line of the 400 px column.
    for (int k = 0; k < 6; ++k)
        newest.suggestions.push_back(
            {.label = "Suggestion " + std::to_string(k), .kind = store::FollowUpKind::Ask, .target = std::nullopt});
    w.set_messages({question("a"), newest});
    const uikit::Bounds<float> row = w.bounds(uikit::ElementId("ai-follow-ups"));
    const uikit::Bounds<float> last = w.bounds(uikit::ElementId("ai-follow-5"));
    EXPECT_LE(last.origin.x + last.size.width, row.origin.x + row.size.width);
    // The last chip must lie lower than the first. Staying inside the right edge alone could also
    // be met by squeezing the chips into one line.
    EXPECT_GT(last.origin.y, w.bounds(uikit::ElementId("ai-follow-0")).origin.y);
}

// ---- In the message list.

TEST(MessageCardsInTheList, TheChatPlacesEachPartUnderItsMessage) {
    CardsWorld w;
    // Swaps the reduced drawing of this file for the real chat view. The next set_messages()
    // redraws, so its frame already comes from there.
    w.draw = [](ChatView& v, uikit::Window& window, ChatViewCx& cx) {
        return ui::ai_panel::render_chat_view(v, window, cx);
    };
    // One answer that has a card, actions and chips all at once, so their order can be checked
    // within a single frame.
    store::ChatMessage proposing = proposing_answer(store::ProposalState::Pending);
    proposing.suggestions = {{.label = "More", .kind = store::FollowUpKind::Ask, .target = std::nullopt}};
    w.set_messages({question("Light please"), proposing});
    ASSERT_TRUE(w.has("ai-answer-1"));
    const auto top = [&](std::string_view id) { return w.bounds(uikit::ElementId(id)).origin.y; };
    // The answer card, then the setting card, the actions and the chips.
    EXPECT_LT(top("ai-answer-1"), top("ai-setting-card"));
    EXPECT_LT(top("ai-setting-card"), top("ai-setting-apply"));
    EXPECT_LT(top("ai-setting-apply"), top("ai-copy-1"));
    // Copy and Retry share a row, so their tops are equal, while the other parts are compared as
    // strictly lower than the one before.
    EXPECT_FLOAT_EQ(top("ai-copy-1"), top("ai-retry-1"));
    EXPECT_LT(top("ai-copy-1"), top("ai-follow-0"));

    w.set_messages({question("What did I write about tides?"), knowledge_notice()});
    ASSERT_TRUE(w.has("ai-notice-1"));
    EXPECT_LT(top("ai-notice-1"), top("ai-kb-ask-setup"));
    // Clicking inside the full view shows that the button is wired up there too and not merely
    // drawn in the right place.
    w.click("ai-kb-ask-skip");
    EXPECT_EQ(w.events().back(), ChatViewEvent(ev::KnowledgeChoice{.enable = false}));
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
