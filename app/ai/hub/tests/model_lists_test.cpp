// The providers' model lists on the test clock against scripted servers, which models see
// pictures, and the switcher's reads.
#include "app/ai/hub/model_lists.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/ai/hub/activity.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/recording_key_store.h"
#include "app/ai/tests/request_support.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace {

using namespace std::chrono_literals;
using namespace quillon::app::ai;
using namespace quillon::app::ai::testing;
namespace uikit = quillon::uikit;
using lumenforge::providers::ProviderKind;
using lumenforge::providers::ProviderSpec;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::RecordedRequest;

// Builds the inside of a JSON array: the names a and b give {"id":"a"},{"id":"b"}, and no names
// give an empty text. Names are not escaped, so they must hold no quotes. The extra text goes in
// after the id as it is and has to bring its own leading comma.
std::string json_names(const std::vector<std::string>& names, std::string_view extra = "") {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ",";
        text += R"({"id":")" + name + R"(")" + std::string(extra) + "}";
    }
    return text;
}

// A model server: its listing, which of its models see pictures, and how often each
// endpoint was asked.
class ModelServer {
public:
    // The responder keeps a pointer to this object and is called from the server's threads, which
    // is why the setters and the answers share a lock.
    ModelServer() {
        server.set_responder([this](const RecordedRequest& request) { return answer(request); });
    }

    // Setting a list also ends an earlier failure, so the server can recover in the middle of a
    // test.
    void list(std::vector<std::string> names) {
        std::lock_guard lock(mutex_);
        names_ = std::move(names);
        failure_.reset();
    }
    // The failure affects the listing endpoint alone and lasts until a new list is set. The names
    // are kept meanwhile, and the other endpoints go on answering.
    void fail_listing(int status) {
        std::lock_guard lock(mutex_);
        failure_ = status;
    }
    void see_pictures(std::set<std::string> names) {
        std::lock_guard lock(mutex_);
        vision_ = std::move(names);
    }
    void delay_listing(std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        delay_ = delay;
    }
    // Counts from the server's own record of requests and compares the whole target, so
    // "/v1/models" does not count "/api/v0/models". None of the fields under the lock are read
    // here.
    std::size_t asked(std::string_view target) const {
        std::size_t count = 0;
        for (const RecordedRequest& request : server.requests()) count += request.target == target ? 1 : 0;
        return count;
    }
    std::string v1() const { return server.base_url() + "/v1"; }

private:
    FakeAnswer answer(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        if (request.target == "/v1/models") {
            if (failure_) return FakeAnswer::text(*failure_, R"({"error":{"message":"no"}})");
            FakeAnswer listed = FakeAnswer::text(200, R"({"data":[)" + json_names(names_) + "]}");
            // The delay is handed to the server with the answer and is not slept here, so the lock
            // is not held while the client waits.
            listed.head_delay = delay_;
            return listed;
        }
        // This endpoint is asked about one model at a time. The name is looked for in the request
        // body together with its quotes, so "a" does not match inside "ab". A model that was not
        // named as seeing gets an answer without vision.
        if (request.target == "/api/show") {
            bool sees = false;
            for (const std::string& name : vision_)
                sees = sees || request.body.find('"' + name + '"') != std::string::npos;
            return FakeAnswer::text(
                200, sees ? R"({"capabilities":["completion","vision"]})" : R"({"capabilities":["completion"]})");
        }
        // Here one request covers the whole list, and the type tells the models apart: vlm for
        // those that see pictures, llm for the rest.
        if (request.target == "/api/v0/models") {
            std::string data;
            for (const std::string& name : names_) {
                if (!data.empty()) data += ",";
                data += R"({"id":")" + name + R"(","type":")" + (vision_.contains(name) ? "vlm" : "llm") + R"("})";
            }
            return FakeAnswer::text(200, R"({"data":[)" + data + "]}");
        }
        return FakeAnswer::text(404, "{}");
    }

    std::mutex mutex_;
    std::vector<std::string> names_;
    std::set<std::string> vision_;
    // Holds the status to answer with. While it is empty the listing works.
    std::optional<int> failure_;
    std::chrono::milliseconds delay_{0};

public:
    FakeHttpServer server;  // last: its threads end before what they read
};

class ModelListsTest : public ::testing::Test {
protected:
    // The key store is shared by the tests in this program, so it is emptied before each one.
    // Otherwise keys and read counts from an earlier test would carry over.
    void SetUp() override { keys().reset(); }
    static RecordingKeyStore& keys() { return recording_key_store(); }

    static void refresh(HubWorld& world) {
        world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::refresh_model_lists(h, cx); });
    }
    // An id without an entry throws here, so a refresh that should have made the entry must come
    // first.
    static const hub::ModelListEntry& entry(HubWorld& world, const std::string& id) {
        return world.read().model_lists.at(id);
    }
    // Refreshes and waits until no list loads and the capability answers are in.
    [[nodiscard]] static ::testing::AssertionResult refresh_and_wait(HubWorld& world, std::size_t requests,
                                                                     ModelServer& server) {
        // The number of requests is the server's total since it was made, not the number this
        // refresh should add. A refresh that should fetch nothing is therefore given the old
        // total.
        refresh(world);
        const bool settled = settle(world, [&] {
            for (const auto& [id, e] : world.read().model_lists)
                if (e.loading) return false;
            // A list can stop loading before its capability questions have been sent, so the end
            // of loading alone is not enough and the request count is awaited too.
            return server.server.request_count() >= requests;
        });
        if (!settled) return ::testing::AssertionFailure() << "the lists never ended loading";
        drain(world);  // the capability answers, which nothing waits on
        return ::testing::AssertionSuccess();
    }
};

// Both providers use the same server. One round makes four requests: a listing for each provider,
// and a capability question for each of the local provider's two models. The online provider's
// models are not asked about.
TEST_F(ModelListsTest, EachProviderIsFetchedOnceInTenMinutes) {
    ModelServer server;
    server.list({"llava:7b", "qwen2:1b"});
    keys().set("cloud", "sk-cloud");
    HubWorld world(settings_with(
        {provider("local", ProviderKind::Ollama, server.v1()), provider("cloud", ProviderKind::OpenAi, server.v1())}));
    refresh(world);
    ASSERT_EQ(world.read().activities.entries.size(), 2u) << "a line for each provider that loads";
    EXPECT_EQ(world.read().activities.entries[0].text, "Loading models…");
    EXPECT_EQ(world.read().activities.entries[0].kind, hub::ActivityKind::Models);
    ASSERT_TRUE(refresh_and_wait(world, 4, server));

    EXPECT_EQ(server.asked("/v1/models"), 2u);
    EXPECT_EQ(server.asked("/api/show"), 2u) << "capabilities of the local server's two models only";
    EXPECT_EQ(entry(world, "local").models, (std::vector<std::string>{"llava:7b", "qwen2:1b"}));
    EXPECT_EQ(entry(world, "cloud").models, entry(world, "local").models);
    EXPECT_FALSE(entry(world, "local").error.has_value());
    EXPECT_EQ(entry(world, "local").capabilities.size(), 2u);
    EXPECT_TRUE(entry(world, "cloud").capabilities.empty());
    EXPECT_TRUE(world.read().activities.entries.empty()) << "a listing that worked leaves no line";

    // Only the online provider's key was read, and it went with its listing alone.
    EXPECT_EQ(keys().reads(), 1u);
    std::size_t with_key = 0;
    // Looks at all four requests of the first round. The key must be in exactly one, so neither
    // the local listing nor the capability questions carried it.
    for (const RecordedRequest& request : server.server.requests())
        with_key += request.header("Authorization") == std::optional<std::string>("Bearer sk-cloud") ? 1 : 0;
    EXPECT_EQ(with_key, 1u);

    // At 599 seconds the lists still count as fresh and the total stays at 4. One second more
    // makes exactly 600, which is already old enough, and a second full round brings the total to
    // 8.
    world.test.advance(599s);
    ASSERT_TRUE(refresh_and_wait(world, 4, server));
    EXPECT_EQ(server.asked("/v1/models"), 2u);
    world.test.advance(1s);
    ASSERT_TRUE(refresh_and_wait(world, 8, server));
    EXPECT_EQ(server.asked("/v1/models"), 4u);
}

TEST_F(ModelListsTest, AnOpeningWhileAListLoadsStartsNoSecondFetch) {
    ModelServer server;
    server.list({"a"});
    // The listing is held back for 300 ms so that it is still loading when the second opening
    // comes.
    server.delay_listing(300ms);
    HubWorld world(settings_with({provider("local", ProviderKind::LmStudio, server.v1())}));
    refresh(world);
    // Waits until the request has reached the server. Its answer is still delayed then, so the
    // entry has to be marked as loading.
    ASSERT_TRUE(settle(world, [&] { return server.server.request_count() >= 1; }));
    EXPECT_TRUE(entry(world, "local").loading);
    refresh(world);
    EXPECT_EQ(world.read().activities.entries.size(), 1u);
    // This refreshes a third time. The two requests expected are the one listing and the one
    // question about capabilities, so neither of the later openings added a fetch.
    ASSERT_TRUE(refresh_and_wait(world, 2, server));
    EXPECT_EQ(server.asked("/v1/models"), 1u);
    EXPECT_EQ(keys().reads(), 0u);
}

TEST_F(ModelListsTest, WithTheAssistantOffNothingIsFetched) {
    ModelServer server;
    HubWorld world(settings_with(
        {provider("local", ProviderKind::Ollama, server.v1()), provider("cloud", ProviderKind::Mistral, server.v1())}));
    // Sets the flag directly, without the work that switching off does elsewhere, so the refresh
    // has to look at the flag itself.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.ai_enabled = false; });
    refresh(world);
    drain(world);
    // Both providers still get an entry, so readers find one for each, but it is empty and has no
    // fetch time. With no fetch there is also no reason to create the runtime.
    ASSERT_EQ(world.read().model_lists.size(), 2u);
    for (const auto& [id, e] : world.read().model_lists) {
        EXPECT_TRUE(e.models.empty()) << id;
        EXPECT_FALSE(e.fetched_at.has_value()) << id;
        EXPECT_FALSE(e.loading) << id;
    }
    EXPECT_TRUE(world.read().activities.entries.empty());
    EXPECT_EQ(world.read().provider_runtime, nullptr);
    EXPECT_EQ(server.server.request_count(), 0u);
}

TEST_F(ModelListsTest, AFailedListingKeepsTheLastModelsAndSaysWhyForNineSeconds) {
    ModelServer server;
    server.list({"a", "b"});
    HubWorld world(settings_with({provider("cloud", ProviderKind::DeepSeek, server.v1())}));
    ASSERT_TRUE(refresh_and_wait(world, 1, server));
    ASSERT_EQ(entry(world, "cloud").models, (std::vector<std::string>{"a", "b"}));
    // The store is asked for the key even when it holds none, and the request then goes out
    // without the header.
    EXPECT_EQ(keys().reads(), 1u);
    EXPECT_FALSE(server.server.requests()[0].header("Authorization").has_value()) << "no key stored, none sent";

    world.test.advance(600s);
    // The first list is 600 seconds old and due again, and this time the server refuses. The
    // earlier models must stay usable, with the reason kept beside them.
    server.fail_listing(503);
    ASSERT_TRUE(refresh_and_wait(world, 2, server));
    EXPECT_EQ(entry(world, "cloud").models, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(entry(world, "cloud").error, "the provider is unavailable");
    const std::vector<hub::ActivityEntry> lines = hub::live_activity(world.read().activities, world.test.now());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Could not load models: the provider is unavailable");
    EXPECT_EQ(lines[0].state, hub::ActivityState::Failed);

    world.test.advance(8999ms);
    EXPECT_EQ(hub::live_activity(world.read().activities, world.test.now()).size(), 1u);
    // A refresh just before the line runs out must neither fetch again nor make the line last
    // longer: one millisecond later, at 9 seconds, it is gone.
    ASSERT_TRUE(refresh_and_wait(world, 2, server));
    world.test.advance(1ms);
    EXPECT_TRUE(hub::live_activity(world.read().activities, world.test.now()).empty());
    // 9 and 590 seconds make 599 since the failure, one short of the ten minutes. A failed fetch
    // thus starts the same wait as one that worked, and opening the list often does not press a
    // server that is down.
    world.test.advance(590s);
    ASSERT_TRUE(refresh_and_wait(world, 2, server));
    EXPECT_EQ(server.asked("/v1/models"), 2u) << "a failure is not fetched again for ten minutes";
}

TEST_F(ModelListsTest, AnEmptyListingAsksForNoCapabilities) {
    ModelServer server;
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, server.v1())}));
    // An empty list is a valid result: the fetch time is set and no error is needed. With no
    // models there is nothing to ask about, so the listing stays the only request.
    ASSERT_TRUE(refresh_and_wait(world, 1, server));
    EXPECT_TRUE(entry(world, "local").fetched_at.has_value());
    EXPECT_TRUE(entry(world, "local").models.empty());
    EXPECT_EQ(server.server.request_count(), 1u);
}

TEST_F(ModelListsTest, AClockBeforeTheLastFetchCountsAsNoTimePassed) {
    ModelServer server;
    server.list({"a"});
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, server.v1())}));
    ASSERT_TRUE(refresh_and_wait(world, 2, server));
    // Puts the last fetch an hour ahead of the clock. After 700 seconds it is still 2900 seconds
    // ahead, so the age counts as zero and the list stays fresh.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { h.model_lists.at("local").fetched_at = cx.app().now() + 1h; });
    world.test.advance(700s);
    ASSERT_TRUE(refresh_and_wait(world, 2, server));
    EXPECT_EQ(server.asked("/v1/models"), 1u);
}

TEST_F(ModelListsTest, AnotherAddressUnderTheSameIdIsFetchedAtOnceAndTheOldAnswersStopCounting) {
    ModelServer first;
    ModelServer second;
    first.list({"llava:7b"});  // a name the rules count as seeing, which this server denies
    second.list({"llava:7b"});
    second.see_pictures({"llava:7b"});
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, first.v1(), "llava:7b")}));
    ASSERT_TRUE(refresh_and_wait(world, 2, first));
    const ProviderSpec at_first{first.v1(), "llava:7b", std::nullopt, ProviderKind::Ollama};
    const ProviderSpec at_second{second.v1(), "llava:7b", std::nullopt, ProviderKind::Ollama};
    // The name alone would say yes. The server's stored no wins over it.
    EXPECT_FALSE(hub::model_sees_pictures(world.read(), "local", at_first));

    // Removed and added back as it was: the entry is still good.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { hub::ensure_ai_settings(h).providers.clear(); });
    // The refresh runs while the provider is missing from the settings. Its entry must survive
    // this, so that adding the provider back at the same address needs no new fetch.
    ASSERT_TRUE(refresh_and_wait(world, 2, first));
    world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        hub::ensure_ai_settings(h).providers.push_back(provider("local", ProviderKind::Ollama, first.v1(), "llava:7b"));
    });
    ASSERT_TRUE(refresh_and_wait(world, 2, first));
    EXPECT_EQ(first.asked("/v1/models"), 1u);
    EXPECT_EQ(entry(world, "local").models, std::vector<std::string>{"llava:7b"});

    // The id stays and the address changes. Even before a refresh, the stored no of the first
    // server must stop counting, which leaves the name rule, and that says yes.
    world.in_hub([&](hub::AiHub& h, hub::HubCx&) { hub::ensure_ai_settings(h).providers[0].base_url = second.v1(); });
    EXPECT_TRUE(hub::model_sees_pictures(world.read(), "local", at_second))
        << "the first server's answer is not this one's";
    ASSERT_TRUE(refresh_and_wait(world, 2, second));
    EXPECT_EQ(second.asked("/v1/models"), 1u) << "fetched at once, well within ten minutes";
    // The name rule and the second server both say yes, so the answer alone would not show which
    // was used. The stored source shows that the table now comes from the second server.
    EXPECT_EQ(entry(world, "local").capabilities_from, hub::model_source(at_second));
    EXPECT_TRUE(hub::model_sees_pictures(world.read(), "local", at_second));
    EXPECT_EQ(first.asked("/v1/models"), 1u);
}

TEST_F(ModelListsTest, LmStudioSaysWhichOfItsModelsSeePictures) {
    ModelServer server;
    server.list({"llava-lite", "plain-7b"});
    // The names point the wrong way on purpose: the llava model does not see and the plain one
    // does. Results that came from names would be reversed.
    server.see_pictures({"plain-7b"});
    HubWorld world(settings_with({provider("studio", ProviderKind::LmStudio, server.v1())}));
    ASSERT_TRUE(refresh_and_wait(world, 2, server));
    EXPECT_EQ(server.asked("/api/v0/models"), 1u);
    const lumenforge::providers::CapabilityTable expected = {{"llava-lite", false}, {"plain-7b", true}};
    EXPECT_EQ(entry(world, "studio").capabilities, expected);
    EXPECT_FALSE(hub::model_sees_pictures(world.read(), "studio",
                                          {server.v1(), "llava-lite", std::nullopt, ProviderKind::LmStudio}));
    EXPECT_TRUE(hub::model_sees_pictures(world.read(), "studio",
                                         {server.v1(), "plain-7b", std::nullopt, ProviderKind::LmStudio}));
}

// A stored answer is found by provider id, server and exact model name together. When one of them
// differs, or the table is empty, the rules for names decide.
TEST(ModelVision, StoredAnswersCountOnlyForTheirOwnProviderServerAndName) {
    HubWorld world;
    const ProviderSpec local{"http://127.0.0.1:11434/v1", "my-vision", std::nullopt, ProviderKind::Ollama};
    const ProviderSpec deep{"https://api.deepseek.com", "deepseek-chat", std::nullopt, ProviderKind::DeepSeek};
    // The first two answers contradict what the rules would say: a name with vision in it is
    // stored as not seeing, and a DeepSeek model as seeing. This way each check shows which of the
    // two was used.
    world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        hub::store_model_capabilities(h, "local", hub::model_source(local), {{"my-vision", false}});
        hub::store_model_capabilities(h, "deep", hub::model_source(deep), {{"deepseek-chat", true}});
        hub::store_model_capabilities(h, "empty", hub::model_source(local), {});
    });
    EXPECT_FALSE(hub::model_sees_pictures(world.read(), "local", local)) << "a stored no beats the name";
    EXPECT_TRUE(hub::model_sees_pictures(world.read(), "deep", deep)) << "a stored yes beats the kind";
    EXPECT_TRUE(hub::model_sees_pictures(world.read(), "other", local)) << "another id's answer is not used";
    EXPECT_TRUE(hub::model_sees_pictures(world.read(), "empty", local)) << "an empty table falls through";
    ProviderSpec renamed = local;
    renamed.model = "My-Vision";
    // The other spelling misses the stored no, since the lookup minds upper and lower case. The
    // name rule does not, so it still finds vision in the name and says yes.
    EXPECT_TRUE(hub::model_sees_pictures(world.read(), "local", renamed)) << "names are matched exactly";
}

TEST(ModelVision, TheNameRulesOfEachKind) {
    struct Case {
        ProviderKind kind;
        std::string model;
        bool sees;
    };
    // The pairs lie close together to show where each rule ends: o3 sees but o3-mini does not, and
    // gpt-3 does not although the bare gpt- does. Case is ignored, as LLaVA:13b shows. For
    // DeepSeek the kind decides, so even a name with vision in it gives no.
    const std::vector<Case> cases = {
        {ProviderKind::Ollama, "LLaVA:13b", true},
        {ProviderKind::Ollama, "qwen2.5vl:7b", true},
        {ProviderKind::LmStudio, "qwen2.5-vl-7b-instruct", true},
        {ProviderKind::Ollama, "mistral-small3.1", true},
        {ProviderKind::OllamaCloud, "gemma3:27b", true},
        {ProviderKind::Ollama, "llama3.2:3b", false},
        {ProviderKind::OpenAi, "GPT-3.5-Turbo", false},
        {ProviderKind::OpenAi, "gpt-4o", true},
        {ProviderKind::OpenAi, "o3", true},
        {ProviderKind::OpenAi, "o3-mini", false},
        {ProviderKind::OpenAi, "gpt-oss-120b", false},
        {ProviderKind::OpenAi, "gpt-3.5-turbo-instruct", false},
        {ProviderKind::OpenAi, "text-embedding-3-small", false},
        {ProviderKind::OpenAi, "gpt-3", false},
        {ProviderKind::OpenAi, "gpt-", true},
        {ProviderKind::Anthropic, "claude-haiku", true},
        {ProviderKind::Gemini, "gemini-2.5-flash", true},
        {ProviderKind::DeepSeek, "deepseek-vision", false},
        {ProviderKind::Mistral, "mistral-small-latest", true},
        {ProviderKind::Mistral, "mistral-large-latest", false},
        {ProviderKind::Mistral, "pixtral-12b", true},
        {ProviderKind::Xai, "grok-3", false},
        {ProviderKind::Xai, "grok-2-vision-1212", true},
        {ProviderKind::Xai, "grok-4", true},
    };
    for (const Case& c : cases) EXPECT_EQ(hub::model_name_sees_pictures(c.kind, c.model), c.sees) << c.model;
    // An empty name matches no rule for particular models, so this shows what each kind assumes of
    // a model it does not know: yes for OpenAI, Anthropic and Gemini, no for the others.
    for (ProviderKind kind : lumenforge::providers::kAllProviderKinds) {
        const bool sees =
            kind == ProviderKind::OpenAi || kind == ProviderKind::Anthropic || kind == ProviderKind::Gemini;
        EXPECT_EQ(hub::model_name_sees_pictures(kind, ""), sees) << lumenforge::providers::provider_kind_name(kind);
    }
}

TEST(ModelSwitcher, TheReadsFillTheCallersSlotsThroughTheHub) {
    HubWorld world;
    // Both lists start with a made-up row. If the reads added to them and did not replace them,
    // that row would remain and the checks for empty would fail.
    std::vector<hub::ModelSwitcherGroup> rows = {hub::ModelSwitcherGroup{}};
    std::vector<hub::ModelRow> choices = {hub::ModelRow{"x", "y"}};
    // Gives each key back as its text, so the test does not depend on any wording.
    const hub::CopyLookup text = [](std::string_view key) { return std::string(key); };
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        hub::read_switcher_rows(h, cx, "", text, rows);
        hub::read_switcher_choices(h, cx, "", choices);
    });
    EXPECT_TRUE(rows.empty()) << "the rows read replace the ones kept";
    EXPECT_TRUE(choices.empty());

    // The middle group has a note in place of models, as while its list loads. It adds no row to
    // the flat list, and the rows of the other groups keep their order: a, b, then c.
    const std::vector<hub::ModelSwitcherGroup> groups = {
        {"Ollama", "on this computer", {{"local", "a"}, {"local", "b"}}, std::nullopt},
        {"OpenAI", "online", {}, "Loading models…"},
        {"Mistral AI", "online", {{"cloud", "c"}}, std::nullopt},
    };
    EXPECT_EQ(hub::flatten_switcher_rows(groups),
              (std::vector<hub::ModelRow>{{"local", "a"}, {"local", "b"}, {"cloud", "c"}}));
}

}  // namespace
