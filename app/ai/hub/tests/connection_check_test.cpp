// The provider form's connection check against the scripted server, on the test clock.
#include "app/ai/hub/connection_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/recording_key_store.h"
#include "app/ai/tests/request_support.h"
#include "lumenforge-core/lf-providers/model_names.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace {

using namespace std::chrono_literals;
using namespace quillon::app::ai;
using namespace quillon::app::ai::testing;
namespace uikit = quillon::uikit;
using lumenforge::providers::CheckProblem;
using lumenforge::providers::ProviderKind;
using lumenforge::providers::ProviderSpec;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;

// Makes a 200 answer in the shape of a model listing. The comma goes in front of each entry but
// the first, so {"a", "b"} gives {"data":[{"id":"a"},{"id":"b"}]} and an empty list gives
// {"data":[]}. Names are pasted in unescaped and must hold no quote or backslash.
FakeAnswer listing(const std::vector<std::string>& names) {
    std::string data;
    for (const std::string& name : names) data += (data.empty() ? "" : ",") + (R"({"id":")" + name + R"("})");
    return FakeAnswer::text(200, R"({"data":[)" + data + "]}");
}

// The message sits under error.message, and the tests expect that text back in the reported
// problem, so it too must need no JSON escaping.
FakeAnswer refusal(int status, std::string_view message) {
    return FakeAnswer::text(status, R"({"error":{"message":")" + std::string(message) + R"("}})");
}

class ConnectionCheckTest : public ::testing::Test {
protected:
    // The key store is reached through a function and is no member of the fixture, so its keys,
    // read count and forced failure would carry over into the next test without this reset.
    void SetUp() override { keys().reset(); }
    static RecordingKeyStore& keys() { return recording_key_store(); }

    // A key of nullopt stands for a form field left empty, which differs from a typed key of
    // blanks. The address is the fake server's own, so a test about bad addresses overwrites
    // base_url afterwards.
    ProviderSpec spec(ProviderKind kind, std::string model = "", std::optional<std::string> key = std::nullopt) const {
        return ProviderSpec{server.base_url() + "/v1", std::move(model), std::move(key), kind};
    }
    // Starts the check without waiting for it, so a test can move the clock while it runs. The
    // runtime is copied as a shared_ptr, while the spec and the saved id are moved through the
    // lambda, which therefore has to be mutable and is good for one call.
    uikit::Task<hub::ConnectionCheckReport> start(ProviderSpec checked,
                                                  std::optional<std::string> saved = std::nullopt) {
        return world.app().spawn(
            [checked = std::move(checked), saved = std::move(saved), runtime = runtime](uikit::AsyncCtx acx) mutable {
                return hub::check_connection(std::move(checked), std::move(saved), std::move(runtime), acx);
            });
    }
    // Runs the check to its end. An empty optional means no report came; it equals no report, so
    // ASSERT_EQ fails on it, but a test that looks inside the report has to assert the optional
    // first.
    [[nodiscard]] std::optional<hub::ConnectionCheckReport> check(ProviderSpec checked,
                                                                  std::optional<std::string> saved = std::nullopt) {
        return result_of(world, start(std::move(checked), std::move(saved)));
    }

    // Members are destroyed in reverse order, so the server declared here outlives both the world
    // and the runtime that talk to it.
    FakeHttpServer server;
    HubWorld world;
    std::shared_ptr<lumenforge::providers::ProviderRuntime> runtime = lumenforge::providers::new_provider_runtime();
};

// The zero time is part of the expectation: on the test clock a check takes no time unless the
// test advances it, so whole reports can be compared with ==.
hub::ConnectionCheckReport failed(CheckProblem problem) {
    return hub::ConnectionCheckReport{std::move(problem), uikit::Duration::zero()};
}

TEST_F(ConnectionCheckTest, AddressesWithoutSchemeOrHostAreRefusedBeforeAnyRequest) {
    // The cases are a missing scheme, an empty host, a port without a host, a space inside the
    // host, a scheme in capitals, a query right after the slashes, and an empty string.
    for (std::string_view address :
         {"127.0.0.1:8080", "http://", "http://:8080", "http://my host/", "HTTP://127.0.0.1:8080", "https://?x", ""}) {
        EXPECT_FALSE(hub::is_usable_provider_address(address)) << address;
        ProviderSpec bad = spec(ProviderKind::Ollama);
        bad.base_url = address;
        ASSERT_EQ(check(bad), failed(CheckProblem::BadAddress{})) << address;
    }
    // Asserted once after the loop, so it covers all the refused addresses, and before the good
    // address below adds a request.
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(hub::is_usable_provider_address("https://api.example.com/v1"));

    // The address as typed, with spaces around it, is checked and used trimmed.
    server.push(listing({"a"}));
    ProviderSpec spaced = spec(ProviderKind::Ollama);
    spaced.base_url = "  " + spaced.base_url + " ";
    ASSERT_EQ(check(spaced),
              (hub::ConnectionCheckReport{hub::CheckConnected{{"a"}, std::nullopt}, uikit::Duration::zero()}));
}

TEST_F(ConnectionCheckTest, AnOnlineProviderNeedsAKeyAndASavedOneHasItsStoredKey) {
    // With no typed key and no saved provider there is nowhere to take a key from. A key of
    // blanks, as on the next line, counts as no key.
    ASSERT_EQ(check(spec(ProviderKind::OpenAi)), failed(CheckProblem::NoKey{}));
    ASSERT_EQ(check(spec(ProviderKind::Anthropic, "", "   ")), failed(CheckProblem::NoKey{}));
    EXPECT_EQ(server.request_count(), 0u);
    // No saved id was passed in either check, so the store has nothing to be asked for.
    EXPECT_EQ(keys().reads(), 0u);

    // The id given as the second argument of check() is the name under which the store holds the
    // key.
    keys().set("saved", "sk-saved");
    server.push(listing({"gpt-4o"}));
    const std::optional<hub::ConnectionCheckReport> with_saved = check(spec(ProviderKind::OpenAi), "saved");
    ASSERT_TRUE(with_saved);
    // The expected value is wrapped in the full variant type so that both sides of the comparison
    // have the same type.
    EXPECT_EQ(with_saved->outcome,
              (std::variant<hub::CheckConnected, CheckProblem>(hub::CheckConnected{{"gpt-4o"}, std::nullopt})));
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-saved");

    // A key typed into the form is used as it is; the store is not asked.
    server.push(listing({}));
    ASSERT_TRUE(check(spec(ProviderKind::OpenAi, "", "sk-typed"), "saved"));
    // Requests pile up over the whole test, so index 1 is the listing asked for by this second
    // check.
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer sk-typed");
    // Still 1: the single read belongs to the first check, which had only the saved id to go by.
    EXPECT_EQ(keys().reads(), 1u);
}

TEST_F(ConnectionCheckTest, AKeyNeverTravelsInTheClearToAnotherMachine) {
    ProviderSpec remote = spec(ProviderKind::OpenAi, "", "sk-secret");
    // Plain http to a host from a range reserved for documentation. Only the address differs from
    // the local check below, so it alone decides the outcome.
    remote.base_url = "http://192.0.2.1:8080/v1";
    // The refusal is reported as a certificate problem although no TLS connection is tried.
    ASSERT_EQ(check(remote), failed(CheckProblem::Certificate{}));
    EXPECT_EQ(server.request_count(), 0u);

    server.push(listing({"m"}));
    const std::optional<hub::ConnectionCheckReport> local = check(spec(ProviderKind::OpenAi, "", "sk-secret"));
    ASSERT_TRUE(local);
    EXPECT_TRUE(std::holds_alternative<hub::CheckConnected>(local->outcome));
    EXPECT_EQ(server.request_count(), 1u) << "plain http on this machine goes ahead";
}

TEST_F(ConnectionCheckTest, AStoreThatFailsEndsTheCheckAtOnce) {
    keys().fail_reads("the keyring is locked");
    // The saved id without a typed key is what forces the read. The store's own message is kept,
    // behind the prefix "secure storage: ".
    ASSERT_EQ(check(spec(ProviderKind::Gemini), "saved"),
              failed(CheckProblem::Other{"secure storage: the keyring is locked"}));
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ConnectionCheckTest, WithoutAModelTheListingIsTheWholeCheck) {
    server.push(listing({"llama3:8b", "qwen2:7b"}));
    // A model name of blanks counts as none, so there is no second request and the answer time
    // stays nullopt.
    ASSERT_EQ(check(spec(ProviderKind::Ollama, "  ")),
              (hub::ConnectionCheckReport{hub::CheckConnected{{"llama3:8b", "qwen2:7b"}, std::nullopt},
                                          uikit::Duration::zero()}));
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(keys().reads(), 0u);
}

TEST_F(ConnectionCheckTest, ANamedModelIsAskedAndItsFirstAnsweringEventEndsTheCheck) {
    server.push(listing({"llama3:8b"}));
    // The first event has empty choices and only usage numbers, so it is no answer yet; the delta
    // "ok" after it is.
    FakeAnswer slow =
        event_stream({R"({"choices":[],"usage":{"prompt_tokens":9,"completion_tokens":0}})", delta("ok")});
    // 200 further events at 50 ms each make a tail of 10 s, far longer than the 200 ms drained
    // below, so a check that read on would still have its request in flight.
    for (int i = 0; i < 200; ++i) slow.body.push_back({"data: " + delta(" and more") + "\n\n", 50ms});
    server.push(slow);
    const std::optional<hub::ConnectionCheckReport> checked = check(spec(ProviderKind::Ollama, "llama3:8b"));
    ASSERT_TRUE(checked);
    const hub::ConnectionCheckReport& report = *checked;
    const auto* connected = std::get_if<hub::CheckConnected>(&report.outcome);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(connected->models, std::vector<std::string>{"llama3:8b"});
    EXPECT_TRUE(connected->answer_time.has_value());
    // One request for the listing, then one for the question; the models in the report come from
    // the first.
    ASSERT_EQ(server.request_count(), 2u);
    const std::string question = server.requests()[1].body;
    EXPECT_NE(question.find("Reply with the single word ok."), std::string::npos) << question;
    EXPECT_NE(question.find("ping"), std::string::npos) << question;
    EXPECT_NE(question.find("llama3:8b"), std::string::npos) << question;
    drain(world, 200ms);
    EXPECT_EQ(server.in_flight(), 0u) << "the rest of the answer is not read";
}

TEST_F(ConnectionCheckTest, AServerThatListsNoModelsIsStillAskedTheNamedModel) {
    // The refused listing leaves the model list empty, and the streamed answer to the question is
    // enough to count as connected.
    server.push(refusal(404, "not found"));
    server.push(answer_stream({"ok"}));
    const std::optional<hub::ConnectionCheckReport> checked = check(spec(ProviderKind::LmStudio, "local-model"));
    ASSERT_TRUE(checked);
    const hub::ConnectionCheckReport& report = *checked;
    const auto* connected = std::get_if<hub::CheckConnected>(&report.outcome);
    ASSERT_NE(connected, nullptr);
    EXPECT_TRUE(connected->models.empty());
    EXPECT_TRUE(connected->answer_time.has_value());

    // Without a named model the same answer means the address is not the API.
    server.push(refusal(404, "not found"));
    ASSERT_EQ(check(spec(ProviderKind::LmStudio)), failed(CheckProblem::WrongPlace{}));
}

TEST_F(ConnectionCheckTest, AMissingModelNamesUpToThreeSimilarListedOnes) {
    // Four of the five names start with "llama3", so a limit of three really has something to
    // drop.
    const std::vector<std::string> listed = {"llama3:8b", "llama3:70b", "llama3.1:8b", "llama3.2:3b", "qwen2:7b"};
    server.push(listing(listed));
    server.push(refusal(404, "model 'llama3' not found"));
    const std::optional<hub::ConnectionCheckReport> checked = check(spec(ProviderKind::Ollama, "llama3"));
    ASSERT_TRUE(checked);
    const hub::ConnectionCheckReport& report = *checked;
    const auto* problem = std::get_if<CheckProblem>(&report.outcome);
    ASSERT_NE(problem, nullptr);
    // CheckProblem holds its own set of alternatives, so the case is unpacked twice: first problem
    // or connected, then which problem.
    const auto* missing = problem->get_if<CheckProblem::ModelMissing>();
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->similar.size(), 3u);
    EXPECT_EQ(missing->similar, lumenforge::providers::similar_model_names("llama3", listed));
}

TEST_F(ConnectionCheckTest, RefusalsTellAnEmptyAccountFromAModelsRefusal) {
    struct Case {
        std::string model;  // empty: the listing is refused; else the question
        int status;
        std::string message;
        CheckProblem expected;
    };
    // The rows pair a status with a message because the status alone does not decide: 400 gives
    // OutOfCredit when the message speaks of the quota and ModelRefused for "bad model". The last
    // row repeats that same 400, but on the listing, where it becomes Rejected and keeps the
    // status.
    const std::vector<Case> cases = {
        {"", 402, "payment required", CheckProblem::OutOfCredit{}},
        {"gpt-4o", 400, "You exceeded your current quota", CheckProblem::OutOfCredit{}},
        {"gpt-4o", 400, "bad model", CheckProblem::ModelRefused{"bad model"}},
        {"gpt-4o", 422, "cannot use that", CheckProblem::ModelRefused{"cannot use that"}},
        {"gpt-4o", 404, "this model does not support tools",
         CheckProblem::ModelRefused{"this model does not support tools"}},
        {"", 400, "bad model", CheckProblem::Rejected{"bad model", 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.message);
        // Answers are used up in the order pushed, so a case about the question needs a good
        // listing in front of the refusal.
        if (!c.model.empty()) server.push(listing({"gpt-4o"}));
        server.push(refusal(c.status, c.message));
        const std::optional<hub::ConnectionCheckReport> checked = check(spec(ProviderKind::OpenAi, c.model, "sk"));
        ASSERT_TRUE(checked);
        const hub::ConnectionCheckReport& report = *checked;
        EXPECT_EQ(report.outcome, (std::variant<hub::CheckConnected, CheckProblem>(c.expected)));
    }
}

TEST_F(ConnectionCheckTest, AServerThatNeverAnswersTimesOutAtExactlyFortyFiveSeconds) {
    FakeAnswer silent;
    silent.silent = true;
    server.push(silent);
    // start() is used here because check() would wait for a result that only the clock can bring.
    auto awaited = await_task(world.app(), start(spec(ProviderKind::Ollama)));
    // Wait until the server has the request, so the check is truly waiting for an answer before
    // the clock moves.
    ASSERT_TRUE(settle(world, [&] { return server.request_count() >= 1; }));
    world.test.advance(44s);
    EXPECT_FALSE(awaited->result.has_value());
    world.test.advance(1s);
    ASSERT_TRUE(awaited->result.has_value());
    // 44 s and 1 s add up to the limit, and the report carries the time that passed, here exactly
    // 45 s.
    EXPECT_EQ(*awaited->result, (hub::ConnectionCheckReport{CheckProblem::TimedOut{}, 45s}));
}

}  // namespace
