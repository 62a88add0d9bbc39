// One-shot requests against the scripted server: refusals, keys, streams, activity lines
// and the plan progress of the folder tasks.
#include "app/ai/hub/one_shot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/ai/hub/activity.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/recording_key_store.h"
#include "app/ai/tests/request_support.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace {

using namespace std::chrono_literals;
using namespace quillon::app::ai;
using namespace quillon::app::ai::testing;
namespace uikit = quillon::uikit;
using lumenforge::providers::ProviderKind;
using lumenforge::providers::StopSignal;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;

// The three refusals are compared whole with what the hub returns, so a change of wording there
// must be made here too. kNoKey is also the tail of a failed activity line further down.
const std::string kNoProvider = "Add a provider in Settings › AI to get answers.";
const std::string kPrivacyBlocks =
    "Privacy mode is on and the default provider is online. Choose a provider on this computer in Settings › AI.";
const std::string kNoKey = "The default provider has no API key. Add it in Settings › AI.";

// gtest builds a new fixture for each test, so the server and its request count start afresh,
// while the key store is one object reached by reference. SetUp resets it, otherwise the keys, the
// read count and the forced read failure of one test would reach the next.
class OneShotTest : public ::testing::Test {
protected:
    void SetUp() override { keys().reset(); }
    static RecordingKeyStore& keys() { return recording_key_store(); }

    FakeHttpServer server;
    std::string v1() const { return server.base_url() + "/v1"; }
};

// Goes through the same entry as a plain request and gives back the unfinished task. The text is
// moved away inside the callback, so that callback may run only once.
hub::RequestTask start(HubWorld& world, std::string text = "hello") {
    return world.in_hub(
        [&](hub::AiHub& h, hub::HubCx& cx) { return hub::start_ai_request(h, cx, ask_text(std::move(text))); });
}

// The progress form of the request, started as the organize task starts it.
uikit::Task<hub::OneShotResult> start_with_progress(HubWorld& world, std::shared_ptr<hub::StopControl> token) {
    // Preparing needs the hub itself, so it is done before the task is spawned. The caller's world
    // must have a provider that is accepted, because the prepared state is taken out of the result
    // below.
    auto state =
        world.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::prepare_one_shot_request(h, ask_text("plan")); });
    EXPECT_TRUE(state.has_value());
    // The lambda is mutable because it moves the prepared state on into the progress task. The
    // task is given a downgraded handle of the hub, not the world's own one.
    return world.app().spawn([state = std::move(*state), hub = world.hub->downgrade(),
                              token = std::move(token)](uikit::AsyncCtx acx) mutable {
        return hub::one_shot_progress_task(std::move(state), hub, token, acx);
    });
}

using OneShotRefusals = OneShotTest;

TEST_F(OneShotRefusals, AssistantOffRefusesAtOnceWithoutMakingARuntime) {
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    // The flag is set directly here, so only the check made by the request itself can refuse.
    // Switching off under a running stream is a different path, tested with mirror_ai_enabled.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.ai_enabled = false; });
    auto awaited = await_task(world.app(), start(world));
    world.test.run_until_parked();
    // One run until parked must be enough. Nothing here waits for the network or the clock, so a
    // refusal that needed either would leave the result empty.
    ASSERT_TRUE(awaited->result.has_value()) << "a refusal is ready at once";
    EXPECT_EQ(*awaited->result, hub::RequestResult(std::unexpected(kNoProvider)));
    // A null runtime shows that the refusal comes before the provider runtime is made, not merely
    // before the request is sent.
    EXPECT_EQ(world.read().provider_runtime, nullptr);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(OneShotRefusals, WithoutAProviderTheRequestIsRefused) {
    HubWorld world(settings_with({}));
    // An empty provider list gives the same text as an assistant that is switched off.
    ASSERT_EQ(result_of(world, start(world)), hub::RequestResult(std::unexpected(kNoProvider)));
}

TEST_F(OneShotRefusals, PrivacyModeLetsOnlyALocalServerOnThisComputerBeAsked) {
    struct Case {
        ProviderKind kind;
        std::string base_url;
        bool allowed;
    };
    // Both the kind and the address have to be local. The second and third rows have a local kind
    // at another machine's address, and the last has an online kind at this computer's address.
    const std::vector<Case> cases = {
        {ProviderKind::Ollama, v1(), true},
        {ProviderKind::Ollama, "http://192.0.2.1:11434/v1", false},
        {ProviderKind::LmStudio, "http://192.0.2.1:1234/v1", false},
        {ProviderKind::OpenAi, v1(), false},  // the kind decides before the address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base_url);
        // The server outlives the worlds made in this loop, so each case is measured from its own
        // start: the first takes the count from 0 to 1 and the other three must leave it at 1.
        const std::size_t before = server.request_count();
        // An answer is scripted only where a request is expected, so that no blocked case leaves
        // one behind.
        if (c.allowed) server.push(answer_stream({"fine"}));
        // The second argument turns privacy mode on.
        HubWorld world(settings_with({provider("p", c.kind, c.base_url)}, true));
        const std::optional<hub::RequestResult> result = result_of(world, start(world));
        ASSERT_TRUE(result);
        if (c.allowed) {
            EXPECT_EQ(result, hub::RequestResult("fine"));
            EXPECT_EQ(server.request_count(), before + 1);
        } else {
            EXPECT_EQ(result, hub::RequestResult(std::unexpected(kPrivacyBlocks)));
            EXPECT_EQ(server.request_count(), before);
        }
    }
    // The online kind would need a key, yet the store was not read for it either: the privacy
    // check comes before the key lookup.
    EXPECT_EQ(keys().reads(), 0u);
}

using OneShotKeys = OneShotTest;

TEST_F(OneShotKeys, LocalServersAreAskedWithoutReadingTheKeyStore) {
    for (ProviderKind kind : {ProviderKind::Ollama, ProviderKind::LmStudio}) {
        // The answer comes in two pieces, and the result must be them joined in order with nothing
        // between.
        server.push(answer_stream({"Hel", "lo"}));
        HubWorld world(settings_with({provider("local", kind, v1())}));
        ASSERT_EQ(result_of(world, start(world)), hub::RequestResult("Hello"));
    }
    EXPECT_EQ(keys().reads(), 0u);
    ASSERT_EQ(server.request_count(), 2u);
    // The header has to be absent altogether, not present with an empty value.
    for (const auto& request : server.requests()) EXPECT_FALSE(request.header("Authorization").has_value());
}

TEST_F(OneShotKeys, AnOnlineProviderWithoutAKeyFailsBeforeAnyRequest) {
    HubWorld world(settings_with({provider("cloud", ProviderKind::OpenAi, v1())}));
    ASSERT_EQ(result_of(world, start(world)), hub::RequestResult(std::unexpected(kNoKey)));
    // One read shows that the refusal comes from looking in the store and finding nothing, unlike
    // the privacy refusals, which never get that far.
    EXPECT_EQ(keys().reads(), 1u);

    // A store that cannot be read counts as no key; its own text is not shown.
    keys().fail_reads("the keyring is locked");
    ASSERT_EQ(result_of(world, start(world)), hub::RequestResult(std::unexpected(kNoKey)));
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(OneShotKeys, TheStoredKeyOfTheProvidersIdGoesWithTheRequest) {
    keys().set("cloud", "sk-test-secret");
    // With a second key in the store, a lookup that took whichever key came first could send the
    // wrong one. Only the provider's id, "cloud", may decide.
    keys().set("other", "sk-wrong");
    server.push(answer_stream({"ok"}));
    HubWorld world(settings_with({provider("cloud", ProviderKind::OpenAi, v1())}));
    ASSERT_EQ(result_of(world, start(world)), hub::RequestResult("ok"));
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-test-secret");
}

using OneShotStreams = OneShotTest;

TEST_F(OneShotStreams, AnErrorAfterSomeTextGivesOnlyTheError) {
    // The error arrives as an event inside a stream that began well, so it has to be noticed while
    // text is already being gathered. A result holds either a text or an error, and "Part of an
    // ans" is thrown away.
    server.push(event_stream({delta("Part of an ans"), R"({"error":{"message":"model overloaded"}})"}));
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    ASSERT_EQ(result_of(world, start(world)), hub::RequestResult(std::unexpected("refused (0): model overloaded")));
}

TEST_F(OneShotStreams, AnEmptyAnswerIsASuccess) {
    server.push(answer_stream({}));
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    // The result holds a value that is an empty string. Callers must not take empty text for a
    // failure.
    ASSERT_EQ(result_of(world, start(world)), hub::RequestResult(""));
}

TEST_F(OneShotStreams, OnlyTheProgressFormTellsThatTheAnswerStoppedAtItsLimit) {
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    // "length" is the finish reason a provider streams when an answer is cut at its token limit.
    // The plain form returns text alone and so has no place to report it.
    server.push(answer_stream({"cut sh"}, "length"));
    ASSERT_EQ(result_of(world, start(world)), hub::RequestResult("cut sh"));

    server.push(answer_stream({"cut sh"}, "length"));
    // The token is null because no folder task is running; the progress form must work without
    // one.
    const std::optional<hub::OneShotResult> limited_result = result_of(world, start_with_progress(world, nullptr));
    ASSERT_TRUE(limited_result);
    const hub::OneShotResult& limited = *limited_result;
    ASSERT_TRUE(limited.has_value()) << limited.error();
    EXPECT_EQ(limited->text, "cut sh");
    EXPECT_TRUE(limited->stopped_at_limit);

    // Without the "length" reason the flag must stay false, which shows that it follows the stream
    // and is not simply set by the progress form.
    server.push(answer_stream({"whole"}));
    const std::optional<hub::OneShotResult> whole = result_of(world, start_with_progress(world, nullptr));
    ASSERT_TRUE(whole);
    ASSERT_TRUE(whole->has_value());
    EXPECT_FALSE((*whole)->stopped_at_limit);
}

TEST_F(OneShotStreams, ARuntimeShutDownMidStreamIsAFailureNotThePartialText) {
    FakeAnswer slow = event_stream({delta("The first words")});
    // 200 pieces at 50 ms each make a stream of about ten seconds, far longer than the short wait
    // below, so it cannot end by itself before the assistant is switched off.
    for (int i = 0; i < 200; ++i) slow.body.push_back({"data: " + delta(" more") + "\n\n", 50ms});
    server.push(slow);
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    auto awaited = await_task(world.app(), start(world));
    ASSERT_TRUE(settle(world, [&] { return server.request_count() >= 1; }));
    // Let some of the text arrive, then switch the assistant off under it.
    drain(world, 150ms);
    // Guards the meaning of the test: if the request had already ended, the failure below would
    // not come from the switch-off.
    ASSERT_FALSE(awaited->result.has_value());
    // This is the step that shuts the runtime down under the stream; setting ai_enabled alone
    // would only test the check at the start.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::mirror_ai_enabled(h, cx, false); });
    ASSERT_TRUE(settle(world, [&] { return awaited->result.has_value(); }));
    EXPECT_EQ(*awaited->result, hub::RequestResult(std::unexpected("stopped")));
}

using LabelledRequests = OneShotTest;

TEST_F(LabelledRequests, ATypedRequestWithoutAKeyLeavesItsFailureLineForNineSeconds) {
    HubWorld world(settings_with({provider("cloud", ProviderKind::OpenAi, v1())}));
    std::optional<hub::RequestTask> answer;
    // The handler returns a step for in_hub to run, and the step puts the task into answer. The
    // activity line must already be there at that point, before the task has been awaited.
    world.in_hub(hub::on_intent_request(ask_text("open my downloads"), answer));
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(world.read().activities.entries.size(), 1u);
    EXPECT_EQ(world.read().activities.entries[0].text, "Working out what you asked…");
    EXPECT_EQ(world.read().activities.entries[0].kind, hub::ActivityKind::Intent);

    ASSERT_EQ(result_of(world, std::move(*answer)), hub::RequestResult(std::unexpected(kNoKey)));
    // live_activity judges the entries against the time it is given, so the tests can move the
    // world's clock instead of waiting.
    const std::vector<hub::ActivityEntry> lines = hub::live_activity(world.read().activities, world.test.now());
    ASSERT_EQ(lines.size(), 1u);
    // The label's ellipsis gives way to a colon and the error text.
    EXPECT_EQ(lines[0].text, "Working out what you asked: " + kNoKey);
    EXPECT_EQ(lines[0].state, hub::ActivityState::Failed);
    // The line's last visible millisecond is tested: after 8999 ms it is still live, and one more
    // makes 9000 ms, when it is gone.
    world.test.advance(8999ms);
    EXPECT_EQ(hub::live_activity(world.read().activities, world.test.now()).size(), 1u);
    world.test.advance(1ms);
    EXPECT_TRUE(hub::live_activity(world.read().activities, world.test.now()).empty());
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(LabelledRequests, ASuccessRemovesTheLineAtOnce) {
    server.push(answer_stream({"[]"}));
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    std::optional<hub::RequestTask> answer;
    world.in_hub(hub::on_apps_request(ask_text("apps for .kra"), answer));
    ASSERT_EQ(world.read().activities.entries.size(), 1u);
    EXPECT_EQ(world.read().activities.entries[0].text, "Looking up apps…");
    EXPECT_EQ(world.read().activities.entries[0].state, hub::ActivityState::Running);
    // Taken after the line has appeared, so the increase checked below must come from the
    // request's end and not from its start.
    const std::size_t redraws = world.redraws();
    ASSERT_EQ(result_of(world, std::move(*answer)), hub::RequestResult("[]"));
    EXPECT_TRUE(world.read().activities.entries.empty());
    EXPECT_GT(world.redraws(), redraws);
}

// A request dropped before its end, before it ran or while it waits for the provider,
// takes its running line with it.
TEST_F(LabelledRequests, ADroppedRequestEndsItsLine) {
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        // The task is destroyed when this callback returns, before it has run at all. Inside the
        // callback its line still counts.
        hub::RequestTask dropped =
            hub::begin_labelled_request(h, cx, hub::ActivityKind::Apps, "Looking up apps…", ask_text("apps for .kra"));
        EXPECT_EQ(h.activities.entries.size(), 1u);
    });
    world.test.run_until_parked();
    EXPECT_TRUE(world.read().activities.entries.empty());

    FakeAnswer slow = event_stream({delta("[")});
    // 40 pieces of 50 ms keep the stream open for about two seconds, so the request is still
    // running when its task is dropped.
    for (int i = 0; i < 40; ++i) slow.body.push_back({"data: " + delta(" ") + "\n\n", 50ms});
    server.push(slow);
    std::optional<hub::RequestTask> answer;
    world.in_hub(hub::on_apps_request(ask_text("apps for .kra"), answer));
    ASSERT_TRUE(settle(world, [&] { return server.request_count() >= 1; }));
    EXPECT_EQ(world.read().activities.entries.size(), 1u);
    // Destroying the task is the only thing done to end the request; no stop function is called.
    answer.reset();
    world.test.run_until_parked();
    EXPECT_TRUE(world.read().activities.entries.empty());
}

TEST_F(LabelledRequests, AFailedTitleRequestOnlyRemovesItsLine) {
    // The server's own message, "down", is not passed on: the caller gets a general text for the
    // status 500.
    server.push(FakeAnswer::text(500, R"({"error":{"message":"down"}})"));
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    hub::RequestTask answer = world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        return hub::begin_labelled_request(h, cx, hub::ActivityKind::ChatTitle, "Naming this chat…",
                                           ask_text("title?"));
    });
    EXPECT_EQ(world.read().activities.entries.size(), 1u);
    ASSERT_EQ(result_of(world, std::move(answer)), hub::RequestResult(std::unexpected("the provider is unavailable")));
    // Unlike the intent request, a failed title leaves no failure line behind, though the caller
    // still receives the error.
    EXPECT_TRUE(world.read().activities.entries.empty());
}

TEST_F(LabelledRequests, TheFailureLineNamesTheWorkWithoutItsTrailingEllipses) {
    // All ellipses at the end are removed, so "Thinking……" becomes "Thinking", while one inside
    // the label stays. A label without any is used as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Looking up apps…", "Looking up apps: boom"},
        {"Looking up apps", "Looking up apps: boom"},
        {"Thinking……", "Thinking: boom"},
        {"Wait… then go…", "Wait… then go: boom"},
    };
    HubWorld world;
    for (const auto& [label, line] : cases) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            // A failed line stays in the list, so without this the second case would find two
            // entries instead of one.
            h.activities.entries.clear();
            const std::uint64_t id = hub::start_activity(h, cx, hub::ActivityKind::Apps, label);
            hub::end_labelled_request(h, cx, id, hub::ActivityKind::Apps, label, std::unexpected("boom"));
        });
        ASSERT_EQ(world.read().activities.entries.size(), 1u);
        EXPECT_EQ(world.read().activities.entries[0].text, line);
    }
}

TEST_F(LabelledRequests, AStepThatStartsASecondTimeIsAProgrammingError) {
    // The world is made here, so that its folder is this process's to take away: the
    // dying child runs no destructors.
    HubWorld world;
    // With the assistant off, the first run is refused at once and needs no server, which leaves
    // the second run as the only cause of death.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.ai_enabled = false; });
    // The block runs in a child process, which must die with a message matching "started twice".
    // The same step object is used for both calls, so it has to remember its first run.
    EXPECT_DEATH(
        {
            std::optional<hub::RequestTask> answer;
            hub::HubRequestStep step = hub::on_start_ai_request(ask_text("once"), answer);
            world.in_hub(step);
            world.in_hub(step);
        },
        "started twice");
}

TEST(PlanProgress, EveryClosingBracketAfterADigitOrAQuoteIsOneEntry) {
    // In "[[1],[2]]" the brackets after 1 and 2 count, and the outer one follows a bracket and
    // does not, which gives 2. "[1,2]" is one entry because only its bracket matters, and "9]"
    // counts without any opening bracket.
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"[[1],[2]]", 2}, {"[1,2]", 1}, {"[ab]", 0}, {"[]", 0}, {"", 0}, {"]", 0}, {R"({"a":["x.txt"]})", 1}, {"9]", 1},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(hub::count_plan_entries(text), count) << text;
}

using PlanProgressTask = OneShotTest;

TEST_F(PlanProgressTask, TheRunningTaskFollowsTheAnswerUpToItsTotal) {
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    // The same answer is shown against two totals: its three entries are reported as 3 of 5, but
    // held at 2 when the total is 2.
    for (const auto& [total, shown] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{5, 3}, {2, 2}}) {
        const auto token = StopSignal::create();
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            hub::begin_task(h, cx, hub::FolderTaskKind::Organize, "/photos", total, hub::TaskStage::Planning);
            // The progress form is later given this same token; that match is what lets it write
            // to the running task.
            hub::hold_task_token(h, token);
        });
        // The entries end after "a.jpg", after 2 and after "c", which makes three. The second
        // group is split between two pieces, so the count must not depend on an entry arriving
        // whole.
        server.push(answer_stream({R"({"folders":[["a.jpg"],)", R"([1,)", R"(2],["c"]]})"}));
        const std::optional<hub::OneShotResult> planned = result_of(world, start_with_progress(world, token));
        ASSERT_TRUE(planned && planned->has_value());
        ASSERT_TRUE(world.read().task);
        EXPECT_EQ(world.read().task->planned, shown);
    }
}

TEST_F(PlanProgressTask, NothingIsReportedForATaskThatIsNotThisOnes) {
    HubWorld world(settings_with({provider("local", ProviderKind::Ollama, v1())}));
    const auto mine = StopSignal::create();
    const auto newer = StopSignal::create();
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        hub::begin_task(h, cx, hub::FolderTaskKind::Organize, "/photos", 9, hub::TaskStage::Planning);
        // The running task belongs to another token than the one the request carries, as when a
        // newer task has taken the slot.
        hub::hold_task_token(h, newer);
    });
    server.push(answer_stream({R"([["a"],["b"]])"}));
    const std::optional<hub::OneShotResult> planned = result_of(world, start_with_progress(world, mine));
    ASSERT_TRUE(planned && planned->has_value());
    ASSERT_TRUE(world.read().task);
    // The answer has two entries, so a report that ignored the token would show 2 here.
    EXPECT_EQ(world.read().task->planned, 0u);

    // With no task at all, nothing appears either.
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        hub::cancel_task(h, cx);
        // The token is put back by hand after the cancel, so comparing tokens would succeed. The
        // missing task has to be noticed separately.
        h.task_cancel = mine;
    });
    server.push(answer_stream({R"([["a"],["b"]])"}));
    const std::optional<hub::OneShotResult> without_task = result_of(world, start_with_progress(world, mine));
    ASSERT_TRUE(without_task && without_task->has_value());
    EXPECT_FALSE(world.read().task.has_value());
}

}  // namespace
