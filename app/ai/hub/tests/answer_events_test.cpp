// The events of a streamed answer applied to the open chat, and its finish: tool steps
// and their labels, sources, failures, closing notices, the emoji filter's last pass and
// the one title request of a chat.
#include "app/ai/hub/answer_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/chats/store.h"
#include "app/ai/tests/answer_world.h"
#include "core/log.h"

namespace {

using namespace std::chrono_literals;
using namespace quillon::app::ai;
using namespace quillon::app::ai::testing;
namespace store = ::quillon::ai;
namespace stdfs = std::filesystem;
namespace uikit = quillon::uikit;
using lumenforge::providers::ProviderError;

hub::AnswerEvent started(std::string id, std::string name, std::string subject) {
    return hub::AnswerEvent{hub::AnswerEvent::ToolStarted{std::move(id), std::move(name), std::move(subject)}};
}
// The helper takes ok before error, while the event lists error second and ok last. The defaults
// describe a step that succeeded and found no sources.
hub::AnswerEvent finished(std::string id, std::vector<lumenforge::agent::ToolSource> sources = {}, bool ok = true,
                          std::string error = {}) {
    return hub::AnswerEvent{hub::AnswerEvent::ToolFinished{std::move(id), std::move(error), std::move(sources), ok}};
}
hub::AnswerEvent failed(ProviderError error) {
    return hub::AnswerEvent{hub::AnswerEvent::Failed{std::move(error)}};
}

// A hub with a question and its answer in flight, fed events directly.
class AnswerEventsTest : public ::testing::Test {
protected:
    // Builds the state of an answer under way by hand, without sending a request. The model key is
    // the one a refusal of tools is recorded under, and the emptied text lets the tests compare
    // exactly what their events added.
    AnswerEventsTest() {
        world.in_hub([](hub::AiHub& h, hub::HubCx&) {
            h.chat = chat_with_question("Where is it?", true);
            h.chat.messages.back().text.clear();
            h.answer_control = hub::StopControl::create();
            h.answer_started = uikit::TimePoint{};
            h.answer_model_key = "local/m";
        });
    }
    // Hands on the result of on_answer_event: true while further events are welcome, Done
    // included, and false once the answer has failed or was stopped.
    bool feed(hub::AnswerEvent event) {
        return world.in_hub(
            [&](hub::AiHub& h, hub::HubCx& cx) { return hub::on_answer_event(h, cx, std::move(event)); });
    }
    // Ends the answer directly, without a closing event, so that a test can choose the notice and
    // the meta line itself.
    void finish(std::optional<std::string_view> notice, std::optional<std::string> meta) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::finish_answer(h, cx, notice, std::move(meta)); });
    }
    // A reference into the hub's own chat, read anew on each call. To compare with an earlier
    // state, a test has to copy it first.
    const store::ChatMessage& answer() { return world.read().chat.messages.back(); }

    HubWorld world;
};

TEST_F(AnswerEventsTest, ToolStepLabels) {
    struct Case {
        const char* tool;
        std::string target;
        std::string label;
    };
    // Longer than a label allows. The 60 characters are cut to 48: the first 32, which are 30 a
    // and 2 z, then an ellipsis and the last 15.
    const std::string sixty = std::string(30, 'a') + std::string(30, 'z');
    // Targets are reduced to their last path part, with a trailing slash ignored, and this holds
    // for a search text with a slash as well. "/" and ".." have no such part to offer and stay
    // whole. A tool without a phrase of its own is shown by name, without its target.
    for (const Case& c : {
             Case{"list_folder", "/home/u/Documents/", "Looking in Documents"},
             Case{"read_file", "/home/u/" + sixty,
                  "Reading " + std::string(30, 'a') + "zz\u2026" + std::string(15, 'z')},
             Case{"find_by_name", "invoice", "Finding \u201cinvoice\u201d"},
             Case{"search_files", "lease/terms", "Searching your knowledge: \u201cterms\u201d"},
             Case{"file_info", "/", "Checking /"},
             Case{"file_info", "..", "Checking .."},
             Case{"fetch_page", "x", "Using fetch_page"},
         }) {
        EXPECT_EQ(hub::tool_step_label(world.read(), c.tool, c.target), c.label) << c.tool << " " << c.target;
    }
}

TEST_F(AnswerEventsTest, StepsEndByTheirFirstIdAndRecordTheirSources) {
    EXPECT_TRUE(feed(started("1", "read_file", "/d/a.txt")));
    EXPECT_TRUE(feed(started("1", "read_file", "/d/b.txt")));
    EXPECT_TRUE(feed(finished("1", {{.path = "/d/a.txt", .heading = std::nullopt}}, false, "no such file")));
    // Both steps carry the id "1", so one finish event closes the earlier of them and the later
    // one keeps running until another finish arrives.
    EXPECT_EQ(answer().tools[0].state, store::ToolStepState::Failed);
    EXPECT_EQ(answer().tools[0].detail, "no such file");
    EXPECT_EQ(answer().tools[1].state, store::ToolStepState::Running);

    // An unknown id leaves the steps alone; its sources still count, a path once.
    const std::vector<store::ToolStep> steps = answer().tools;
    EXPECT_TRUE(feed(finished(
        "9", {{.path = "/d/a.txt/", .heading = std::nullopt}, {.path = "/d/c.md", .heading = std::string("Terms")}})));
    // `steps` is a copy taken before the event; a reference from answer() would be compared with
    // itself and could not fail.
    EXPECT_EQ(answer().tools, steps);
    // "/d/a.txt/" counts as the "/d/a.txt" recorded before, so three reported sources give two
    // paths, in the order they were first seen. The first came from a failed step, which does not
    // keep its source out.
    EXPECT_EQ(answer().used, (std::vector<stdfs::path>{"/d/a.txt", "/d/c.md"}));
    ASSERT_EQ(answer().sources.size(), 2u);
    EXPECT_EQ(answer().sources[1].heading, "Terms");
    // A tool result names the file and its heading but leaves the cites empty.
    EXPECT_TRUE(answer().sources[1].cites.empty());
}

TEST_F(AnswerEventsTest, TextAndReasoningAreThrottledOtherEventsRedrawAtOnce) {
    const std::size_t before = world.redraws();
    EXPECT_TRUE(feed(hub::AnswerEvent{hub::AnswerEvent::Text{"Here "}}));
    EXPECT_TRUE(feed(hub::AnswerEvent{hub::AnswerEvent::Text{"it is \U0001F600."}}));
    EXPECT_TRUE(feed(hub::AnswerEvent{hub::AnswerEvent::Reasoning{"thinking"}}));
    // The clock has not moved: the first text redraws at once, and the second text and the
    // reasoning share one delayed redraw.
    EXPECT_EQ(world.redraws(), before + 1) << "one redraw, the next 33 ms later";
    // The emoji is taken out while streaming, and the space in front of it stays, hence the gap
    // before the full stop.
    EXPECT_EQ(answer().text, "Here it is .");
    EXPECT_EQ(answer().reasoning, "thinking");
    EXPECT_TRUE(feed(hub::AnswerEvent{hub::AnswerEvent::Usage{1, 2}}));
    EXPECT_TRUE(feed(hub::AnswerEvent{hub::AnswerEvent::Done{}}));
    // Usage and Done redraw at once, one each, which makes 1 + 2 = 3. They do not replace the
    // delayed redraw, which is still to come.
    EXPECT_EQ(world.redraws(), before + 3);
    // 40 ms pass the 33 ms limit, so the pending redraw of the text arrives as the fourth.
    world.test.advance(40ms);
    EXPECT_EQ(world.redraws(), before + 4);
}

TEST_F(AnswerEventsTest, AfterAStopEventsChangeNothingButRefusedToolsAreRemembered) {
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::stop_answer(h, cx); });
    // Copied after the stop, so whatever stopping itself does to the chat is not mistaken for the
    // effect of a late event.
    const store::Chat before = world.read().chat;
    const std::size_t redraws = world.redraws();
    EXPECT_FALSE(feed(hub::AnswerEvent{hub::AnswerEvent::Text{"late"}}));
    EXPECT_FALSE(feed(started("1", "read_file", "/d/a")));
    EXPECT_FALSE(feed(hub::AnswerEvent{hub::AnswerEvent::ToolsRefused{}}));
    EXPECT_EQ(world.read().chat, before);
    EXPECT_EQ(world.redraws(), redraws);
    // A refusal tells something about the model and not about this answer, so it is kept under the
    // model key although the event returned false and the chat did not change.
    EXPECT_TRUE(world.read().no_tool_models.contains("local/m"));
}

TEST_F(AnswerEventsTest, AFailureEndsTheAnswerWithItsText) {
    // Has to exist before the failure is fed, since it is the lines logged from then on that are
    // checked below.
    quillon::log::ScopedLogCapture captured;
    EXPECT_TRUE(feed(hub::AnswerEvent{hub::AnswerEvent::Text{"Partial <follow_ups>"}}));
    EXPECT_FALSE(feed(failed(ProviderError::ToolCallsAsText{})));
    EXPECT_EQ(answer().failed, "The model answered with tool markup instead of text. Try asking again.");
    EXPECT_FALSE(answer().streaming);
    // A failed answer is cut like a finished one: the unclosed tag goes with the rest.
    EXPECT_EQ(answer().text, "Partial");
    // With the control and the start instant cleared, the hub no longer counts an answer as
    // running.
    EXPECT_EQ(world.read().answer_control, nullptr);
    EXPECT_EQ(world.read().answer_started, std::nullopt);
    EXPECT_TRUE(captured.contains("ai: the answer failed: ", "quillon::ai::hub"));
    // The chat is written to disk on a failure too, so the question and the partial text are kept.
    EXPECT_TRUE(stdfs::exists(*store::chat_file_path(world.chats(), world.read().chat.id)));
}

TEST_F(AnswerEventsTest, AStopErrorIsNotLoggedAndAnEarlyEndShowsItsPhrase) {
    quillon::log::ScopedLogCapture captured;
    // Stopping is the user's own doing, so it ends the answer like other errors but leaves no log
    // line.
    EXPECT_FALSE(feed(failed(ProviderError::Stopped{})));
    EXPECT_FALSE(captured.contains("the answer failed"));

    // The first failure has ended the answer, so the message is set back to streaming without a
    // failure before the second error is tried.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat.messages.back().streaming = true;
        h.chat.messages.back().failed.reset();
    });
    EXPECT_FALSE(feed(failed(ProviderError::Unexpected{std::string(hub::kAnswerEndedEarly)})));
    // The phrase follows the general prefix of an unexpected answer, so the reader sees both
    // parts.
    EXPECT_EQ(answer().failed, "unexpected answer: the answer ended early");
}

TEST_F(AnswerEventsTest, AClosingNoticeKeepsAnEarlierFailureButTakesTheMeta) {
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // Stands for a failure recorded before the closing call, with a meta line that the call is
        // expected to replace.
        h.chat.messages.back().failed = "network error: reset";
        h.chat.messages.back().meta = "old";
    });
    finish("cut_short", "m \u00b7 1.0 s");
    // The notice "cut_short" does not overwrite the network error, which tells more about why the
    // answer broke off.
    EXPECT_EQ(answer().failed, "network error: reset");
    EXPECT_EQ(answer().meta, "m \u00b7 1.0 s");
    EXPECT_FALSE(answer().streaming);
    EXPECT_EQ(world.read().answer_control, nullptr);
}

TEST_F(AnswerEventsTest, APictureTextAnswerLosesItsEmojiAtTheFinish) {
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // Set directly, so the filter that works on streamed text never saw it and the pass at the
        // finish has to do the work.
        h.chat.messages.back().text = "Sunny \U0001F600 day `\U0001F600`";
        h.chat.messages.back().ocr = stdfs::path("/d/p.png");
    });
    finish(std::nullopt, std::nullopt);
    // The emoji in running text goes and leaves its two spaces behind; the one between backticks
    // is code and stays.
    EXPECT_EQ(answer().text, "Sunny  day `\U0001F600`");
}

// The title request goes to the scripted server as a one-shot request.
class AnswerTitleTest : public ::testing::Test {
protected:
    void SetUp() override { recording_key_store().reset(); }

    // A chat of `messages`, the last one an answer in flight, finished without a notice.
    void finish_chat(AnswerWorld& a, std::vector<store::ChatMessage> messages, bool titled = false) {
        a.world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            h.chat.messages = std::move(messages);
            h.chat.titled = titled;
            // Set after the messages are moved in, since it is the new last message that must look
            // unfinished to finish_answer.
            h.chat.messages.back().streaming = true;
            h.answer_control = hub::StopControl::create();
            hub::finish_answer(h, cx, std::nullopt, std::nullopt);
        });
        // Gives the title request time to reach the server and be answered. Where no title is
        // wanted, it gives a mistaken request time to show up in the count.
        drain(a.world, 200ms);
    }
    // A message with `failed` set carries a fixed error text, which keeps it from counting as a
    // good answer.
    static store::ChatMessage message(store::ChatAuthor who, std::string text, bool failed = false) {
        store::ChatMessage m;
        m.who = who;
        m.text = std::move(text);
        if (failed) m.failed = "network error: down";
        return m;
    }
};

TEST_F(AnswerTitleTest, TheFirstGoodAnswerAsksForATitleOnce) {
    AnswerWorld a;
    // Queued before the chat is finished, because the request goes out while finish_chat is still
    // draining.
    a.server.push(plain_answer("Lease Terms Summary"));
    const std::string long_question(800, 'q');
    finish_chat(a, {message(store::ChatAuthor::User, long_question), message(store::ChatAuthor::Assistant, "Fine.")});
    // The title arrives asynchronously, so the test waits for the flag and gives up here if it
    // never comes, as the checks below depend on the request.
    ASSERT_TRUE(settle(a.world, [&] { return a.chat().titled; }));
    EXPECT_EQ(a.chat().title, "Lease Terms Summary");
    const nlohmann::json body = a.body(0);
    // The question is cut from 800 to 500 characters for the request; the short answer goes in
    // whole.
    EXPECT_EQ(body["messages"].back()["content"], "Question:\n" + std::string(500, 'q') + "\n\nAnswer (start):\nFine.");
    // The JSON value is a float widened to double, so the F suffix is needed: 0.3 as a double is a
    // slightly different number and would not compare equal.
    EXPECT_EQ(body["temperature"], 0.3F);
}

TEST_F(AnswerTitleTest, NoTitleWhenNotWanted) {
    struct Case {
        const char* what;
        std::vector<store::ChatMessage> messages;
        bool titled = false;
    };
    store::ChatMessage picture = message(store::ChatAuthor::Assistant, "Text of it");
    picture.ocr = stdfs::path("/d/p.png");
    // Each case breaks one condition. In the third the chat is still untitled, so it is the
    // earlier good answer alone that rules out a request.
    const std::vector<Case> cases = {
        {"a picture text", {message(store::ChatAuthor::User, "Read"), picture}},
        {"every answer failed",
         {message(store::ChatAuthor::User, "Q"), message(store::ChatAuthor::Assistant, "", true),
          message(store::ChatAuthor::User, "Q"), message(store::ChatAuthor::Assistant, "", true)}},
        {"a second good answer",
         {message(store::ChatAuthor::User, "Q"), message(store::ChatAuthor::Assistant, "A"),
          message(store::ChatAuthor::User, "Q"), message(store::ChatAuthor::Assistant, "B")}},
        {"already titled", {message(store::ChatAuthor::User, "Q"), message(store::ChatAuthor::Assistant, "A")}, true},
    };
    for (const Case& c : cases) {
        // A fresh world for each case starts the request count at zero and the activity list
        // empty.
        AnswerWorld a;
        finish_chat(a, c.messages, c.titled);
        EXPECT_EQ(a.server.request_count(), 0u) << c.what;
        // Not even the line that announces the naming of a chat may appear when no request is
        // made.
        EXPECT_TRUE(a.world.read().activities.entries.empty()) << c.what;
    }
}

}  // namespace
