// A chat's title from the model's reply: the cleaning, and the title reaching the chat.
#include "app/ai/hub/chat_title.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ai/chats/store.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/one_shot.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/recording_key_store.h"
#include "app/ai/tests/request_support.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace {

using namespace quillon::app::ai;
using namespace quillon::app::ai::testing;
namespace uikit = quillon::uikit;
using lumenforge::providers::ProviderKind;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
namespace store = quillon::ai;

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ChatTitleCleaning, RepliesBecomeTitlesOrNothing) {
    const std::string sixty = "Notes on the quarterly budget  review for the northern sales";
    ASSERT_EQ(sixty.size(), 60u);
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Title: “Quarterly budget review”", "Quarterly budget review"},
        {"\n\n**Budget review**.\nHere is why…", "Budget review"},
        {"TITLE: Trip plans!", "Trip plans"},
        {"Title - Photo archive", "Photo archive"},
        {"«Notes on the move»?", "Notes on the move"},
        {"title: `Tax papers`", "Tax papers"},
        {"  # Garden ideas…  ", "Garden ideas"},
        {"Moving house\r\nsecond line", "Moving house"},
        {" \t\r\n  \nTrip to Oslo", "Trip to Oslo"},
        {"Titles of songs", "Titles of songs"},  // a label needs its colon or dash
        {"\"**“”…!?«»'", std::nullopt},
        {"\n  \n\r\n", std::nullopt},
        {"", std::nullopt},
        {"Title:", std::nullopt},
        // 70 characters of words: the last whole word within 60.
        {"Planning the quarterly budget review for the northern sales team today",
         "Planning the quarterly budget review for the northern sales"},
        {repeated("a", 70), std::nullopt},
        {sixty, sixty},  // inner spacing kept
        {repeated("é", 60), repeated("é", 60)},
        {repeated("é", 61), std::nullopt},
        {repeated("é", 58) + " ab", repeated("é", 58)},
    };
    for (const auto& [reply, title] : cases) EXPECT_EQ(hub::clean_chat_title(reply), title) << reply;
}

class ChatTitleTask : public ::testing::Test {
protected:
    void SetUp() override { recording_key_store().reset(); }

    // Asks for the title of the open chat as the end of an answer does.
    void name_open_chat(HubWorld& world) {
        uikit::Task<void> task = world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
            hub::RequestTask reply = hub::begin_labelled_request(h, cx, hub::ActivityKind::ChatTitle,
                                                                 "Naming this chat…", ask_text("title?"));
            return cx.spawn([id = h.chat.id, dir = h.chats_dir, reply = std::move(reply)](
                                uikit::WeakHandle<hub::AiHub> weak, uikit::AsyncCtx acx) mutable {
                return hub::chat_title_task(id, dir, std::move(reply), std::move(weak), acx);
            });
        });
        auto awaited = await_task(world.app(), ended(std::move(task)));
        ASSERT_TRUE(settle(world, [&] { return awaited->result.has_value(); }));
    }

    FakeHttpServer server;
};

TEST_F(ChatTitleTask, TheCleanedReplyNamesTheChatAndItsFile) {
    server.push(answer_stream({"Title: “Quarterly ", "budget review”\nBecause it is."}));
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, server.base_url() + "/v1")}));
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat = chat_with_question("How do I plan a budget?", false);
        hub::save_open_chat(h);
    });
    name_open_chat(world);
    EXPECT_EQ(world.read().chat.title, "Quarterly budget review");
    EXPECT_TRUE(world.read().chat.titled);
    EXPECT_TRUE(world.read().activities.entries.empty());
    const std::optional<store::Chat> stored = store::load_chat(world.read().chats_dir, world.read().chat.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->title, "Quarterly budget review");
}

TEST_F(ChatTitleTask, ATitleTheUserGaveStays) {
    server.push(answer_stream({"Budget review"}));
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, server.base_url() + "/v1")}));
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat = chat_with_question("How do I plan a budget?", false);
        hub::save_open_chat(h);
    });
    hub::on_rename_chat(world.app(), *world.hub, world.read().chat.id, "  My money  ");
    name_open_chat(world);
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(world.read().chat.title, "My money");
    EXPECT_EQ(store::load_chat(world.read().chats_dir, world.read().chat.id)->title, "My money");
}

TEST_F(ChatTitleTask, AFailedOrUnusableReplyLeavesTheTitle) {
    server.push(FakeAnswer::text(500, R"({"error":{"message":"down"}})"));
    server.push(answer_stream({"“…”"}));
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, server.base_url() + "/v1")}));
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat = chat_with_question("Where are my photos?", false); });
    const std::string provisional = world.read().chat.title;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::size_t redraws = world.redraws();
        name_open_chat(world);
        EXPECT_EQ(world.read().chat.title, provisional);
        EXPECT_FALSE(world.read().chat.titled);
        EXPECT_TRUE(world.read().activities.entries.empty()) << "a title request leaves no failure line";
        EXPECT_GT(world.redraws(), redraws);
    }
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(ChatTitleTask, TitlesTheProviderNeverAnswersHoldNoQuestionBack) {
    server.set_responder([](const lumenforge::test_support::RecordedRequest& request) {
        if (request.body.find("title?") == std::string::npos) return answer_stream({"Here."});
        FakeAnswer stalled;
        stalled.silent = true;
        return stalled;
    });
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, server.base_url() + "/v1")}));
    // Two chats' title requests, neither of which ever gets an answer.
    std::vector<hub::RequestTask> titles;
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        for (int i = 0; i < 2; ++i)
            titles.push_back(hub::begin_labelled_request(h, cx, hub::ActivityKind::ChatTitle, "Naming this chat…",
                                                         ask_text("title?")));
    });
    ASSERT_TRUE(settle(world, [&] { return server.request_count() == 1; }));
    for (int i = 0; i < 3; ++i) {
        hub::RequestTask asked = world.in_hub(
            [](hub::AiHub& h, hub::HubCx& cx) { return hub::start_ai_request(h, cx, ask_text("question")); });
        ASSERT_EQ(result_of(world, std::move(asked)), hub::RequestResult("Here.")) << i;
    }
}

}  // namespace
