// The knowledge-service session on the test platform's clock against the fake service:
// registering on each settings change, following the status with and without a change
// feed, and giving up a client the service refused or lost.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ai/knowledge/service_session.h"
#include "app/ai/tests/knowledge_world.h"

namespace {

using namespace std::chrono_literals;
using namespace quillon::app::ai::knowledge;
using quillon::app::ai::testing::KnowledgeWorld;
using quillon::app::ai::testing::WithFeed;
namespace stdfs = std::filesystem;

// Reading and embedding are the busy states, which shorten the wait for the next status read to
// two seconds; ready brings back the idle wait of a minute.
constexpr const char* kReading = R"({"state":"reading","roots":[{"path":"/a","filesSeen":1,"filesTotal":9}]})";
constexpr const char* kEmbedding = R"({"state":"embedding","toEmbed":4})";
constexpr const char* kReady = R"({"state":"ready"})";

// A new client's start registers and begins the status loop, while a start with the reused client
// only registers. Were a second loop begun, every interval would bring two reads.
TEST(KnowledgeSession, TwoSettingsChangesRegisterTwiceAndFollowTheStatusOnce) {
    KnowledgeWorld world;
    auto client = world.client();
    world.start(client, {"/a"}, SessionClient::New);
    ASSERT_TRUE(world.settle([&] { return world.statuses() == 1; }));
    world.start(client, {"/b"}, SessionClient::Reused);
    ASSERT_TRUE(world.settle([&] { return world.requests("knowledge/register") == 2; }));
    world.idle();
    EXPECT_EQ(world.last_params("knowledge/register")["roots"], nlohmann::json::array({"/b"}));
    EXPECT_EQ(world.statuses(), 1u);

    world.next_read_after(kNoFeedStatusInterval);
    world.idle();
    // One read at the start and one after the interval; two loops would have made at least three.
    EXPECT_EQ(world.requests("knowledge/status"), 2u) << "one status loop";
    EXPECT_TRUE(world.log->refused.empty());
}

TEST(KnowledgeSession, ARefusedRegistrationTellsTheHubToGiveUpTheClient) {
    KnowledgeWorld world;
    world.service.fail("knowledge/register", "not now");
    auto refused = world.client();
    world.start(refused, {"/a"}, SessionClient::New);
    ASSERT_TRUE(world.settle([&] { return world.log->refused.size() == 1; }));
    // The hook is told which client was refused, so the hub can tell it from another it may hold
    // by then.
    EXPECT_EQ(world.log->refused[0], refused.get());
    world.idle();
    // The status is read only after a successful registration, so a refused client never gets that
    // far.
    EXPECT_EQ(world.requests("knowledge/status"), 0u);

    // A reused client: the hook too, while the first session of that client goes on.
    world.service.answer("knowledge/register", "null");
    auto client = world.client();
    world.start(client, {"/a"}, SessionClient::New);
    ASSERT_TRUE(world.settle([&] { return world.statuses() == 1; }));
    world.service.fail("knowledge/register", "not now");
    world.start(client, {"/a", "/b"}, SessionClient::Reused);
    ASSERT_TRUE(world.settle([&] { return world.log->refused.size() == 2; }));
    EXPECT_EQ(world.log->refused[1], client.get());
    // The status loop of the first start is still alive: its next read comes at the usual time
    // although the second registration was refused.
    world.next_read_after(kNoFeedStatusInterval);
}

TEST(KnowledgeSession, WithoutAFeedTheStatusIsReadEveryMinuteAndEveryTwoSecondsWhileBusy) {
    KnowledgeWorld world;
    auto client = world.client(WithFeed::No);
    world.start(client, {"/a"}, SessionClient::New);
    ASSERT_TRUE(world.settle([&] { return world.statuses() == 1; }));

    // A changed answer shows its effect one read late, since the wait is chosen from the status
    // just read. The reading answer is thus still fetched after 60 s, and the read after it comes
    // in 2 s. In the same way the first ready answer arrives after 2 s and the next one after 60
    // s.
    world.next_read_after(60s);
    world.service.answer("knowledge/status", kReading);
    world.next_read_after(60s);
    EXPECT_EQ(knowledge_state(*world.log->statuses.back()), KnowledgeState::Reading);
    world.next_read_after(2s);
    world.service.answer("knowledge/status", kEmbedding);
    world.next_read_after(2s);
    EXPECT_EQ(world.log->statuses.back()->to_embed, 4u);
    world.service.answer("knowledge/status", kReady);
    world.next_read_after(2s);
    world.next_read_after(60s);
    EXPECT_EQ(world.requests("knowledge/changes"), 0u);

    // A failed read gives the hub no status and the session waits as when idle.
    world.service.fail("knowledge/status", "busy");
    // This read fails. That the one after it is again due in 60 s shows that a failure is waited
    // out like an idle status.
    world.next_read_after(60s);
    EXPECT_FALSE(world.log->statuses.back().has_value());
    world.service.answer("knowledge/status", kReady);

    // Once the hook answers stop, the session ends after that read.
    world.log->go_on = false;
    world.next_read_after(60s);
    // In ten minutes a live session would read about ten more times. The missing deadline shows
    // besides that no timer was left behind.
    const std::size_t reads = world.requests("knowledge/status");
    world.hub.test.advance(10min);
    world.idle();
    EXPECT_EQ(world.requests("knowledge/status"), reads);
    EXPECT_FALSE(world.hub.app().next_deadline().has_value());
}

TEST(KnowledgeSession, WithAFeedEachPollAnswerBringsAReadAndAFailedFeedAMinute) {
    KnowledgeWorld world;
    // The service holds every poll until the test lets it answer, as it would until a change.
    world.service.hold("knowledge/changes");
    world.service.answer("knowledge/changes", R"({"revision":7,"events":[{"revision":7,"kind":"added"}]})");
    auto client = world.client(WithFeed::Yes);
    world.start(client, {"/a"}, SessionClient::New);
    // Waiting for the held poll as well as the status makes sure that there is a poll to release;
    // a release before it arrived would let none answer.
    ASSERT_TRUE(world.settle([&] { return world.statuses() == 1 && world.service.held("knowledge/changes") == 1; }));
    const auto started = world.hub.test.now();
    // Each release answers one poll, which brings one read, and the next poll is held in turn.
    // With the read from the start, that makes poll + 1 statuses.
    for (std::size_t poll = 1; poll <= 3; ++poll) {
        world.service.release("knowledge/changes");
        ASSERT_TRUE(world.settle([&] {
            return world.statuses() == poll + 1 && world.service.held("knowledge/changes") == 1;
        })) << poll;
    }
    EXPECT_EQ(world.hub.test.now(), started) << "each read came right after its poll's answer";

    // The feed fails: the next read waits a minute, and the feed is never asked again.
    world.service.fail("knowledge/changes", "gone");
    world.service.release("knowledge/changes");
    world.next_read_after(kNoFeedStatusInterval);
    world.next_read_after(kNoFeedStatusInterval);
    EXPECT_EQ(world.requests("knowledge/changes"), 4u);
    EXPECT_TRUE(world.log->refused.empty()) << "the request connection is fine";
}

// One registration is in flight at a time and one waits behind it. A newer one replaces the
// waiting one, so /second is dropped when /third and /fourth come, and the service sees two
// registrations for three starts.
TEST(KnowledgeSession, TheServiceEndsWithTheNewestRegistration) {
    KnowledgeWorld world;
    auto client = world.client();
    world.service.hold("knowledge/register");
    world.start(client, {"/first"}, SessionClient::New);
    ASSERT_TRUE(world.settle([&] { return world.service.held("knowledge/register") == 1; }));
    world.start(client, {"/second"}, SessionClient::Reused);
    world.start(client, {"/third", "/fourth"}, SessionClient::Reused);
    world.idle();
    EXPECT_EQ(world.requests("knowledge/register"), 1u) << "registrations go out one at a time";

    world.service.stop_holding("knowledge/register");
    ASSERT_TRUE(world.settle([&] { return world.requests("knowledge/register") == 2 && world.statuses() == 1; }));
    world.idle();
    // The newest went out second; the one it replaced never did.
    EXPECT_EQ(world.requests("knowledge/register"), 2u);
    EXPECT_EQ(world.last_params("knowledge/register")["roots"], nlohmann::json::array({"/third", "/fourth"}));
    // The client's own record of its roots has to agree with what the service was told last.
    EXPECT_EQ(client->registered_roots(), (std::vector<stdfs::path>{"/third", "/fourth"}));
    EXPECT_TRUE(world.log->refused.empty());
}

TEST(KnowledgeSession, AServiceThatRestartsEndsTheSessionWithinOneStatusPeriod) {
    for (const WithFeed feed : {WithFeed::No, WithFeed::Yes}) {
        SCOPED_TRACE(feed == WithFeed::Yes ? "with a feed" : "without a feed");
        KnowledgeWorld world;
        world.service.hold("knowledge/changes");
        auto client = world.client(feed);
        world.start(client, {"/a"}, SessionClient::New);
        ASSERT_TRUE(world.settle([&] {
            return world.statuses() == 1 && (feed == WithFeed::No || world.service.held("knowledge/changes") == 1);
        }));

        world.service.stop();
        world.service.start();
        const std::size_t lines = world.service.lines().size();
        // Waits until the session sleeps toward its next read. With a feed it must first notice
        // that the held poll was cut off and fall back to the minute; moving the clock before that
        // would miss the timer.
        ASSERT_TRUE(world.settle(
            [&] { return world.hub.app().next_deadline() == world.hub.test.now() + kNoFeedStatusInterval; }));
        world.hub.test.advance(kNoFeedStatusInterval);
        ASSERT_TRUE(world.settle([&] { return world.log->refused.size() == 1; }));
        // The lost connection shows at the next status read and takes the same hook as a refused
        // registration, so the hub gives up the client in both cases.
        EXPECT_EQ(world.log->refused[0], client.get());
        EXPECT_EQ(world.statuses(), 1u) << "a lost connection is no status";

        world.hub.test.advance(10min);
        world.idle();
        // The count was taken after the restart, so an equal number means that the ended session
        // sent nothing to the new service.
        EXPECT_EQ(world.service.lines().size(), lines) << "the old connections stay closed";
        EXPECT_EQ(world.log->refused.size(), 1u);
    }
}

}  // namespace
