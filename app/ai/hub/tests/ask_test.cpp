// Asking a question: what joins the chat, the refusals, the knowledge question card and
// its two choices, the settings block, retrying and the models that take no tools,
// against the scripted server.
#include "app/ai/hub/ask.h"
#include "app/ai/knowledge/hookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/chats/store.h"
#include "app/ai/hub/one_shot.h"
#include "app/ai/hub/setting_proposals.h"
#include "app/ai/tests/answer_world.h"
#include "app/settings/copy.h"
#include "lumenforge-core/lf-agent/grounding.h"

namespace {

using namespace quillon::app::ai;
using namespace quillon::app::ai::testing;
namespace store = ::quillon::ai;
namespace stdfs = std::filesystem;
using lumenforge::providers::ProviderKind;

const std::string kKnowledgeAsk =
    "This looks like a question about your own notes and files, and Knowledge is off. Turn it on so the answer can "
    "use them?";
const std::string kKnowledgeAskNone =
    "This looks like a question about your own notes and files, but no Knowledge folders are set up yet. Set them up "
    "so the answer can use them?";

TEST(AskWords, TheKnowledgeQuestionTest) {
    struct Case {
        const char* question;
        bool fires;
    };
    for (const Case& c : {
             Case{"What did I write about the lease?", true},
             Case{"Find my old invoices", true},
             Case{"Find my very old invoices", false},
             Case{"Rename my photos", false},
             Case{"Move my notes to the archive", false},
             Case{"What\u2019s in my notes", false},
             Case{"What is in my notes", true},
             Case{"my notes", false},
             Case{"WHERE IS MY R\u00c9SUM\u00c9", true},
             Case{"Is the knowledge base up to date", true},
         }) {
        EXPECT_EQ(hub::is_knowledge_question(c.question), c.fires) << c.question;
    }
}

TEST(AskWords, TheSettingsTest) {
    EXPECT_TRUE(hub::is_settings_question("Switch to dark mode"));
    EXPECT_TRUE(hub::is_settings_question("Use the grid view"));
    EXPECT_TRUE(hub::is_settings_question("Where are the settings?"));
    EXPECT_TRUE(hub::is_settings_question("Show times in 24-hour form"));
    EXPECT_FALSE(hub::is_settings_question("Make it darker"));
    EXPECT_FALSE(hub::is_settings_question("Which themed folders are there?"));
}

class AskTest : public ::testing::Test {
protected:
    void SetUp() override { recording_key_store().reset(); }
};

TEST_F(AskTest, AnAnswerInFlightOrTheAssistantOffLeavesTheChatUnchanged) {
    AnswerWorld a;
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat = chat_with_question("First", true);
        h.answer_control = hub::StopControl::create();
    });
    const store::Chat before = a.chat();
    a.ask_question("Second");
    EXPECT_EQ(a.chat(), before);

    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.answer_control.reset();
        h.ai_enabled = false;
    });
    const std::size_t redraws = a.world.redraws();
    a.ask_question("Third");
    EXPECT_EQ(a.chat(), before);
    EXPECT_EQ(a.world.redraws(), redraws);
    EXPECT_EQ(a.server.request_count(), 0u);
}

TEST_F(AskTest, TheQuestionCarriesTheAttachedFilesThenTheGivenOnes) {
    AnswerWorld a;
    a.server.push(plain_answer("Done."));
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.attached = {"/tmp/q/a.txt"}; });
    ASSERT_TRUE(a.answer("Compare them", {"/tmp/q//a.txt", "/tmp/q/b.txt"}));
    EXPECT_EQ(a.chat().messages[0].files, (std::vector<stdfs::path>{"/tmp/q/a.txt", "/tmp/q/b.txt"}));
    EXPECT_EQ(a.chat().attached, (std::vector<stdfs::path>{"/tmp/q/a.txt"}));
    EXPECT_EQ(a.last().text, "Done.");
    EXPECT_FALSE(a.last().streaming);
    EXPECT_EQ(a.world.read().answer_model_key, "local/m");
}

TEST_F(AskTest, RefusalsKeepTheQuestionWithItsNoticeAndSave) {
    AnswerWorld a([](const std::string&) { return settings_with({}); });
    // A card still open is answered with no, even though the question is then refused.
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat = chat_with_question("Dark?", false);
        store::ChatMessage answer;
        answer.who = store::ChatAuthor::Assistant;
        answer.settings = store::SettingProposal{.changes = {}, .state = store::ProposalState::Pending};
        h.chat.messages.push_back(answer);
    });
    a.ask_question("Hello");
    const auto& messages = a.chat().messages;
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1].settings->state, store::ProposalState::Declined);
    EXPECT_EQ(messages[2].text, "Hello");
    EXPECT_EQ(messages[3].who, store::ChatAuthor::Notice);
    EXPECT_EQ(messages[3].text, "Add a provider in Settings \u203a AI to get answers.");
    EXPECT_EQ(a.world.read().answer_control, nullptr);
    EXPECT_TRUE(store::chat_file_path(a.world.chats(), a.chat().id).has_value());
    EXPECT_TRUE(stdfs::exists(*store::chat_file_path(a.world.chats(), a.chat().id)));

    AnswerWorld online(
        [](const std::string& v1) { return settings_with({provider("cloud", ProviderKind::OpenAi, v1)}, true); });
    online.ask_question("Hello");
    EXPECT_EQ(online.last().text,
              "Privacy mode is on and the default provider is online. Choose a provider on this computer in Settings "
              "\u203a AI.");
    EXPECT_EQ(online.server.request_count(), 0u);
}

TEST_F(AskTest, ThePrivacyRefusalNamesTheProviderTheChatChose) {
    // The default is local; the chat chose the online one.
    AnswerWorld a([](const std::string& v1) {
        return settings_with({provider("local", ProviderKind::Ollama, v1), provider("cloud", ProviderKind::OpenAi, v1)},
                             true);
    });
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.provider = "cloud"; });
    a.ask_question("Hello");
    const std::string chosen(quillon::app::settings::copy_str(HubWorld::catalog(), "ai", "privacy_blocks_chosen"));
    EXPECT_EQ(a.last().text, quillon::app::settings::fill_placeholder(chosen, "{provider}", "OpenAI"));
    EXPECT_EQ(a.server.request_count(), 0u);

    // A one-shot request of the same chat is refused in the same words.
    const auto one_shot =
        a.world.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::prepare_one_shot_request(h, ask_text("x")); });
    ASSERT_FALSE(one_shot);
    EXPECT_EQ(one_shot.error(), quillon::app::settings::fill_placeholder(chosen, "{provider}", "OpenAI"));
}

TEST_F(AskTest, AKnowledgeQuestionGetsTheCardInsteadOfAnAnswer) {
    AnswerWorld a;
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.knowledge->knowledge_pending = true; });
    a.ask_question("What did I write about the lease?");
    ASSERT_EQ(a.chat().messages.size(), 2u);
    EXPECT_EQ(a.last().text, kKnowledgeAsk);
    EXPECT_TRUE(a.last().knowledge_ask);
    EXPECT_EQ(a.world.read().answer_control, nullptr);

    // Knowledge on, but nothing to search: the card for setting it up.
    AnswerWorld none;
    none.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.knowledge = true; });
    none.ask_question("What did I write about the lease?");
    EXPECT_EQ(none.last().text, kKnowledgeAskNone);
    EXPECT_TRUE(none.last().knowledge_ask);
    EXPECT_EQ(none.server.request_count(), 0u);
}

TEST_F(AskTest, AnsweringWithoutKnowledgeSkipsTheTestOnceOnly) {
    AnswerWorld a;
    a.server.push(plain_answer("From what I know."));
    a.ask_question("What did I write about the lease?");
    a.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::continue_after_knowledge_ask(h, cx, false, ""); });
    ASSERT_TRUE(a.wait_for_end());
    ASSERT_EQ(a.chat().messages.size(), 2u);
    EXPECT_EQ(a.chat().messages[0].text, "What did I write about the lease?");
    EXPECT_EQ(a.last().text, "From what I know.");
    EXPECT_FALSE(a.world.read().skip_knowledge_check);

    a.ask_question("What did I save about the car?");
    EXPECT_TRUE(a.last().knowledge_ask);
    EXPECT_EQ(a.server.request_count(), 1u);
}

TEST_F(AskTest, TurningKnowledgeOnWhereTheDefaultIsOnFollowsTheDefault) {
    AnswerWorld a([](const std::string& v1) {
        store::AiSettings settings = settings_with({provider("local", ProviderKind::Ollama, v1)});
        settings.knowledge_default = true;
        return settings;
    });
    a.server.push(plain_answer("From your notes."));
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.knowledge->knowledge_pending = true;
        h.chat.knowledge = false;
    });
    a.ask_question("What did I write about the lease?");
    ASSERT_TRUE(a.last().knowledge_ask);
    EXPECT_EQ(a.last().text, kKnowledgeAsk);
    a.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::continue_after_knowledge_ask(h, cx, true, ""); });
    EXPECT_EQ(a.chat().knowledge, std::nullopt);
    ASSERT_TRUE(a.wait_for_end());
    EXPECT_EQ(a.last().text, "From your notes.");
    // Answered with knowledge: the grounding of no passages is in the context.
    EXPECT_NE(a.system_of(0).find(lumenforge::agent::knowledge_grounding_prompt({})), std::string::npos);
}

TEST_F(AskTest, SettingsQuestionsCarryTheSettingsBlock) {
    AnswerWorld a;
    const std::vector<std::pair<std::string, bool>> questions = {
        {"Switch to dark mode", true},
        {"Use the grid view", true},
        {"Where are the settings?", true},
        {"Make it darker", false},
    };
    for (std::size_t i = 0; i < questions.size(); ++i) {
        a.server.push(plain_answer("Sure."));
        ASSERT_TRUE(a.answer(questions[i].first));
        const bool carried = a.system_of(i).find(hub::settings_prompt_block()) != std::string::npos;
        EXPECT_EQ(carried, questions[i].second) << questions[i].first;
    }
}

TEST_F(AskTest, RetryRemovesTheQuestionAndAllAfterItAndAsksAgain) {
    AnswerWorld a;
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat = chat_with_question("Sum it up", false);
        h.chat.titled = true;
        h.chat.messages[0].files = {"/tmp/q/a.txt"};
        store::ChatMessage answer;
        answer.who = store::ChatAuthor::Assistant;
        answer.text = "Old answer";
        h.chat.messages.push_back(answer);
        hub::push_notice(h, "one");
        hub::push_notice(h, "two");
    });
    a.server.push(plain_answer("New answer"));
    a.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::retry_last_question(h, cx, ""); });
    ASSERT_TRUE(a.wait_for_end());
    // The file is not there: its notice stands between the question and the new answer.
    const auto& messages = a.chat().messages;
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "Sum it up");
    EXPECT_EQ(messages[0].files, (std::vector<stdfs::path>{"/tmp/q/a.txt"}));
    EXPECT_EQ(messages[1].who, store::ChatAuthor::Notice);
    EXPECT_EQ(messages[2].text, "New answer");
}

TEST_F(AskTest, AModelThatRefusedToolsIsAskedWithoutThemAndAnotherWithThem) {
    AnswerWorld a;
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.no_tool_models.insert("local/m"); });
    a.server.push(plain_answer("One turn."));
    ASSERT_TRUE(a.answer("Hello"));
    EXPECT_FALSE(a.body(0).contains("tools"));

    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.model = "m2"; });
    a.server.push(plain_answer("With tools."));
    ASSERT_TRUE(a.answer("Hello again"));
    EXPECT_TRUE(a.body(1).contains("tools"));
    EXPECT_EQ(a.body(1)["model"], "m2");
    EXPECT_EQ(a.last().text, "With tools.");
}

}  // namespace
