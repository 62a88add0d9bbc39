/*
 * Runs single agent turns against a scripted local HTTP server and checks both the events the sink
 * receives and the requests the server saw. A test queues its answers first, then asks, then reads
 * the recorder. A blank reply, or one made of calls written as text, leads to one second ask with
 * a note added; errors, stops and refusals end the turn on the first. Request bodies are read back
 * by their index, so the number of asks made earlier in a test matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "lumenforge-core/lf-agent/single_turn.h"
#include "lumenforge-core/lf-agent/tests/agent_script.h"

namespace {

using namespace lumenforge::agent;
using namespace lumenforge::agent::testing;
using lumenforge::providers::new_provider_runtime;
using lumenforge::providers::ProviderRuntime;
using lumenforge::providers::TextRequest;
using namespace std::chrono_literals;

// Both notes are compared word for word with what the server received, so they must change
// together with the texts the turn sends.
constexpr std::string_view kNoAnswerNote =
    "Your last reply had no answer in it. Reply now with the answer only, in the format asked; keep any thinking "
    "short.";
constexpr std::string_view kNoToolsNote =
    "No tools exist in this conversation, so a tool call cannot run. Reply now, in the format asked, from the "
    "context given.";

// Each test gets its own server, runtime and recorder, so shutting the runtime down or raising the
// stop signal in one test does not reach the next. Members are destroyed in reverse order, which
// releases the runtime before the server goes.
class SingleTurn : public ::testing::Test {
protected:
    void ask(TextRequest request) {
        poll_agent_turn(runtime, spec_of(server), std::move(request), recorder.stop, recorder.sink());
    }

    FakeHttpServer server;
    std::shared_ptr<ProviderRuntime> runtime = new_provider_runtime();
    Recorder recorder;
};

TEST_F(SingleTurn, StreamsTheAnswerAndKeepsTheLaterUsage) {
    // The second usage comes after the finish event and must still be reported before Done. The
    // reply was cut by length but has visible text, so it counts as an answer and is not asked
    // again.
    server.push(stream({think("hm"), say("Hel"), usage(3, 1), say("lo"), call(0, "c1", "read_file", json::object()),
                        finish("length"), usage(9, 4)}));
    ask(question("hi"));

    const std::vector<AgentEvent> expected{AgentEvent{AgentEvent::Reasoning{"hm"}}, text("Hel"),
                                           AgentEvent{AgentEvent::Usage{3, 1}},     text("lo"),
                                           AgentEvent{AgentEvent::Usage{9, 4}},     done(StopReason::Length)};
    EXPECT_EQ(recorder.events(), expected) << "natively streamed calls are dropped";
    EXPECT_EQ(recorder.last_usage(), (AgentEvent::Usage{9, 4}));
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(SingleTurn, ABlankReplyIsAskedAgainOnceWithTheNoAnswerNote) {
    server.push(reply(" \n\t "));
    server.push(reply("Here."));
    ask(question("hi"));

    // The blank text was already streamed to the sink before the reply was known to be blank, so
    // it stays in front of the second answer.
    EXPECT_EQ(recorder.shown(), " \n\t Here.");
    EXPECT_EQ(recorder.last(), done());
    ASSERT_EQ(server.request_count(), 2u);
    // The note is its own user message after the user's, and the blank reply is not kept.
    const json messages = body_of(server, 1)["messages"];
    ASSERT_EQ(messages.size(), 2u) << messages;
    EXPECT_EQ(messages[0], (json{{"role", "user"}, {"content", "hi"}}));
    EXPECT_EQ(messages[1], (json{{"role", "user"}, {"content", kNoAnswerNote}}));
}

TEST_F(SingleTurn, AReplyCutAtTheLimitGetsTwiceTheRoomWhenAskedAgain) {
    struct Case {
        std::optional<std::uint32_t> limit;
        std::optional<std::uint64_t> asked_again;
    };
    // The limit doubles from 4096 to 8192. Twice 3,000,000,000 would be 6,000,000,000, which does
    // not fit 32 bits, so it is held at 4,294,967,295. Without a limit the second request has none
    // either.
    const Case cases[] = {{4096, 8192}, {3'000'000'000u, 4294967295u}, {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        // The server is shared by all cases, so its count keeps growing: the cases start at 0, 2
        // and 4, and the second ask of each is at before + 1.
        const std::size_t before = server.request_count();
        server.push(stream({finish("length")}));
        server.push(reply("ok"));
        TextRequest request = question("hi");
        request.max_tokens = c.limit;
        ask(request);

        EXPECT_EQ(recorder.last(), done());
        const json second = body_of(server, before + 1);
        if (c.asked_again)
            EXPECT_EQ(second.value("max_completion_tokens", json()), *c.asked_again);
        else
            EXPECT_FALSE(second.contains("max_completion_tokens")) << second;
    }
}

TEST_F(SingleTurn, CallsWrittenAsTextAreNeverShownAndGetTheNoToolsNote) {
    // The markup is split over two events, so its beginning has to be held back until the rest
    // arrives. Only the newline after the closing tag is left to show.
    server.push(
        stream({say("<tool_call>{\"name\":\"read_file\","), say("\"arguments\":{}}</tool_call>\n"), finish("length")}));
    server.push(reply("", "stop"));
    TextRequest request = question("hi");
    request.max_tokens = 100;
    ask(request);

    EXPECT_EQ(recorder.shown(), "\n");
    // The second reply is merely empty, yet the error still names the calls written as text in the
    // first one.
    EXPECT_EQ(recorder.last(), failed(ProviderError::ToolCallsAsText{}));
    const json second = body_of(server, 1);
    EXPECT_EQ(second["messages"].back()["content"], std::string(kNoToolsNote));
    EXPECT_EQ(second["max_completion_tokens"], 100) << "a reply of calls is not cut short";
}

TEST_F(SingleTurn, TwoBlankRepliesGiveTheEmptyAnswerOfTheLastStop) {
    struct Case {
        const char* first;
        const char* second;
        bool thinking;
    };
    // The flag follows the second reply's stop reason alone: stop then length gives true, length
    // then stop gives false.
    const Case cases[] = {{"stop", "length", true}, {"length", "stop", false}};
    for (const Case& c : cases) {
        server.push(stream({finish(c.first)}));
        server.push(stream({say("  "), finish(c.second)}));
        // A fresh recorder for each case, so the last event cannot be one left over from the case
        // before.
        Recorder runs;
        poll_agent_turn(runtime, spec_of(server), question("hi"), runs.stop, runs.sink());
        EXPECT_EQ(runs.last(), failed(ProviderError::EmptyAnswer{c.thinking})) << c.first << " then " << c.second;
    }
    EXPECT_EQ(server.request_count(), 4u) << "never a third ask";
}

TEST_F(SingleTurn, ProviderErrorsEndTheTurnWithoutARetry) {
    server.push(FakeAnswer::text(503, R"({"error":{"message":"busy"}})"));
    ask(question("hi"));
    EXPECT_EQ(recorder.events(), std::vector<AgentEvent>{failed(ProviderError::Unavailable{})});
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(SingleTurn, AStopWhileStreamingEndsWithStoppedWhichTheSinkDrops) {
    FakeAnswer slow = stream({think("hm"), say("late"), finish("stop")});
    // Holds the text back far longer than the 10 seconds allowed below, so the test passes only if
    // the stop interrupts the wait for the stream.
    slow.body[1].delay = 30s;
    server.push(slow);
    // The recorder calls this with its mutex held, so it must not call back into events(), shown()
    // or last(), which would lock the same mutex again. The reasoning event is stored before the
    // signal is raised and therefore counts as received, not dropped.
    recorder.answer = [&](const AgentEvent& event) {
        if (std::holds_alternative<AgentEvent::Reasoning>(event.value)) recorder.stop->raise();
        return true;
    };
    const auto started = std::chrono::steady_clock::now();
    ask(question("hi"));

    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(recorder.events(), std::vector<AgentEvent>{AgentEvent{AgentEvent::Reasoning{"hm"}}});
    EXPECT_EQ(recorder.dropped(), std::vector<AgentEvent>{failed(ProviderError::Stopped{})});
}

TEST_F(SingleTurn, AStreamThatEndsWithoutAStopEndsEarly) {
    FakeAnswer cut = stream({say("part"), finish("stop")});
    // Delays the finish event, so the runtime is shut down after the text has arrived but before
    // any stop reason has.
    cut.body[1].delay = 30s;
    server.push(cut);
    recorder.answer = [&](const AgentEvent& event) {
        // The runtime going away drops the call: its channel ends without a last item.
        if (std::holds_alternative<AgentEvent::Text>(event.value)) runtime->shutdown();
        return true;
    };
    ask(question("hi"));
    EXPECT_EQ(recorder.events(),
              (std::vector<AgentEvent>{text("part"), failed(ProviderError::Unexpected{"the answer ended early"})}));
}

TEST_F(SingleTurn, ASinkThatRefusesTextEndsTheTurnSilently) {
    server.push(reply("unwanted"));
    // The stop signal is not raised here, so a closing Done or Failed would be recorded among the
    // events. The single text event shows that none was sent.
    recorder.answer = [](const AgentEvent&) { return false; };
    ask(question("hi"));
    EXPECT_EQ(recorder.events(), std::vector<AgentEvent>{text("unwanted")});
}

}  // namespace
