/*
 * Drives the provider runtime against local fake HTTP servers and checks what callers see: the
 * item or items on a channel, its closing, and how many network threads exist. A test queues
 * answers on a server, makes a runtime, starts a call with fetch or hold_stream, and reads the
 * returned channel from the test thread while the runtime's own thread does the transfer. Server
 * counters then show what really went over the wire, including that nothing did. The last tests
 * use the stream limiter and the stop signal directly, without a runtime.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <thread>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/json_text.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "printers.h"
#include "runtime_test_tasks.h"

namespace {

using namespace lumenforge::providers;
using namespace lumenforge::providers::testing;
using lumenforge::test_support::BodyPiece;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using namespace std::chrono_literals;

// At 14 characters the name fits the 15 that Linux keeps for a thread, so it can be compared whole
// with the kernel's task name.
constexpr const char* kNetThread = "quillon-ai-net";

// The one item of a one-shot call, then the end of its channel.
Item only_item(quillon::Receiver<Item>& receiver) {
    // The two reads together prove that exactly one item was sent: the first must bring a value
    // and the second must find the channel closed. The 10 second limits turn a hung call into a
    // failure instead of a stuck test run.
    auto item = receiver.receive_for(10s);
    EXPECT_TRUE(item.has_value());
    EXPECT_EQ(receiver.receive_for(10s).error(), quillon::ReceiveError::Closed);
    return item ? std::move(*item) : Item{ProviderError::Stopped{}};
}

// Narrows the one item to its error. A body is reported with its text, and the Stopped value
// returned after that only lets the caller carry on.
ProviderError only_error(quillon::Receiver<Item>& receiver) {
    Item item = only_item(receiver);
    if (auto* error = std::get_if<ProviderError>(&item)) return *error;
    ADD_FAILURE() << "expected an error, got the body " << std::get<std::string>(item);
    return ProviderError::Stopped{};
}

TEST(ProviderRuntime, TwoThreadsCallingAtOnceStartOneNetworkThread) {
    FakeHttpServer server;
    server.set_responder([](const auto&) { return FakeAnswer::text(200, "ok"); });
    auto runtime = new_provider_runtime();
    // Making a runtime starts no thread; the first call does.
    EXPECT_EQ(threads_named(kNetThread), 0);

    // The latch holds both threads until each has arrived, so that the two first calls overlap as
    // closely as possible and compete to start the network thread.
    std::latch ready(2);
    quillon::Receiver<Item> answers[2];
    std::thread callers[2];
    for (int i = 0; i < 2; ++i)
        callers[i] = std::thread([&, i] {
            // Each thread writes only its own slot of the answers array, and the main thread reads
            // the slots after the joins, so no lock is needed.
            ready.arrive_and_wait();
            answers[i] = fetch(*runtime, get(server.base_url() + "/models"));
        });
    for (auto& caller : callers) caller.join();

    // Both answered, so the thread has run and named itself.
    for (auto& answer : answers) EXPECT_EQ(only_item(answer), Item{std::string("ok")});
    EXPECT_EQ(threads_named(kNetThread), 1);
    runtime.reset();
    // Destroying the runtime must end its thread. The polling counter is needed here, since a
    // plain count taken right away could still find the ended thread.
    EXPECT_EQ(threads_named_after_exit(kNetThread), 0);
}

TEST(ProviderRuntime, ShutdownDropsRunningCallsAndTheNextCallStartsAgain) {
    FakeHttpServer server;
    FakeAnswer silent;
    silent.silent = true;
    server.push(silent);
    auto runtime = new_provider_runtime();

    auto stream = hold_stream(*runtime, get(server.base_url() + "/chat"), 4);
    // Waiting until the request has reached the server makes sure that shutdown meets a running
    // call and not one still on its way out.
    ASSERT_TRUE(server.wait_for_requests(1));
    runtime->shutdown();
    EXPECT_EQ(threads_named_after_exit(kNetThread), 0);
    // The dropped call sends no error item. Its task is destroyed together with its sender, and
    // the reader sees only the closed channel.
    EXPECT_EQ(stream.receive_for(10s).error(), quillon::ReceiveError::Closed);

    server.set_responder([](const auto&) { return FakeAnswer::text(200, "again"); });
    auto answer = fetch(*runtime, get(server.base_url() + "/models"));
    EXPECT_EQ(only_item(answer), Item{std::string("again")});
    // Shutdown is not final: the same runtime object has started one new thread for this call.
    EXPECT_EQ(threads_named(kNetThread), 1);
}

TEST(ProviderRuntime, AFailedStartAnswersOnceAndTheNextCallTriesAgain) {
    FakeHttpServer server;
    server.set_responder([](const auto&) { return FakeAnswer::text(200, "ok"); });
    // Captured by reference in the hook below, so it is declared before the runtime and outlives
    // it.
    int starts = 0;
    RuntimeOptions options;
    // The hook is asked at each attempt to start the thread. It returns a reason the first time
    // and nothing the second, so the first call fails and the second goes through.
    options.start_failure = [&]() -> std::optional<std::string> {
        if (++starts == 1) return "no thread could be made";
        return std::nullopt;
    };
    auto runtime = new_provider_runtime(options);

    auto failed = fetch(*runtime, get(server.base_url()));
    // The reason travels through the task's start_failed into a Network error with the same text,
    // and no thread is left behind.
    EXPECT_EQ(only_error(failed), ProviderError(ProviderError::Network{"no thread could be made"}));
    EXPECT_EQ(threads_named(kNetThread), 0);

    auto answer = fetch(*runtime, get(server.base_url()));
    EXPECT_EQ(only_item(answer), Item{std::string("ok")});
    EXPECT_EQ(starts, 2);
}

TEST(CheckAnswer, ReadsAtMostTheLimitOfAnErrorBody) {
    // A phrase past the limit would make it a context-length error if it were read.
    std::string body(kMaxErrorBodyBytes, 'x');
    body += " maximum context length exceeded ";
    // Pads the body to 1 MiB, so that much more is on offer than the limit allows to be read.
    body.resize(1 << 20, 'y');
    FakeHttpServer server;
    server.push(FakeAnswer::text(400, body, "text/plain"));
    auto runtime = new_provider_runtime();

    auto answer = fetch(*runtime, get(server.base_url() + "/chat"));
    const ProviderError error = only_error(answer);
    const auto* refused = error.get_if<ProviderError::Refused>();
    // The pointer refers into the local error, which must therefore stay alive; the assertion
    // stops the test before a null pointer is used below.
    ASSERT_NE(refused, nullptr) << error.text();
    EXPECT_EQ(refused->status, 400);
    // Classifying just the first kMaxErrorBodyBytes bytes by hand must give the same error as the
    // call did, which shows where the reading stopped.
    EXPECT_EQ(error, *check_answer(HttpAnswer{400, {}}, body.substr(0, kMaxErrorBodyBytes)));
}

TEST(CheckAnswer, AnErrorBodyCutShortIsClassifiedWithWhatArrived) {
    FakeHttpServer server;
    FakeAnswer cut = FakeAnswer::text(400, "{\"error\":{\"message\":\"bad thing\"}}");
    // The connection ends early, yet the expected message can be read from the JSON that came. For
    // an error status the refusal counts more than the broken transfer; with status 200 the same
    // cut is reported as a dropped connection.
    cut.close_mid_body = true;
    server.push(cut);
    auto runtime = new_provider_runtime();
    auto answer = fetch(*runtime, get(server.base_url()));
    EXPECT_EQ(only_error(answer), ProviderError(ProviderError::Refused{400, "bad thing"}));
}

TEST(CheckAnswer, StatusAndRetryAfter) {
    // A success status gives no error, whatever the body says.
    EXPECT_EQ(check_answer(HttpAnswer{204, {}}, "anything"), std::nullopt);
    const auto slow = [](std::string value) {
        return check_answer(HttpAnswer{429, {{"retry-after", std::move(value)}}}, "{}");
    };
    EXPECT_EQ(slow("7"), ProviderError(ProviderError::SlowDown{7}));
    // The value is taken whole or not at all: a leading 7 followed by a stray byte gives no delay,
    // not 7 seconds.
    EXPECT_EQ(slow("7\x80"), ProviderError(ProviderError::SlowDown{std::nullopt}));

    // Over the wire: the byte above 0x7E arrives as sent and still counts as absent.
    FakeHttpServer server;
    FakeAnswer busy = FakeAnswer::text(429, "{}");
    busy.headers.emplace_back("Retry-After", "12\xC3\xA9");
    server.push(busy);
    // The control case: a clean value of 12 sent the same way is read, so the missing delay in the
    // first answer comes from its extra bytes and not from a lost header.
    FakeAnswer fine = FakeAnswer::text(429, "{}");
    fine.headers.emplace_back("Retry-After", "12");
    server.push(fine);
    auto runtime = new_provider_runtime();
    auto first = fetch(*runtime, get(server.base_url()));
    EXPECT_EQ(only_error(first), ProviderError(ProviderError::SlowDown{std::nullopt}));
    auto second = fetch(*runtime, get(server.base_url()));
    EXPECT_EQ(only_error(second), ProviderError(ProviderError::SlowDown{12}));
}

TEST(CheckAnswer, RedirectsAreNotFollowedAndTheClientNamesItself) {
    FakeHttpServer server;
    FakeAnswer moved = FakeAnswer::text(302, "moved", "text/plain");
    moved.headers.emplace_back("Location", server.base_url() + "/elsewhere");
    server.push(moved);
    auto runtime = new_provider_runtime();

    auto answer = fetch(*runtime, get(server.base_url() + "/models"));
    const ProviderError error = only_error(answer);
    // The refusal names where the answer pointed.
    EXPECT_EQ(error.text(), "refused (302): redirected to " + server.base_url() + "/elsewhere");
    // A followed redirect would have made a second request. The assertion also guards the index on
    // the next line.
    ASSERT_EQ(server.request_count(), 1u);
    // The two literals are joined by the compiler, so QUILLON_VERSION has to be a string literal.
    EXPECT_EQ(server.requests()[0].header("user-agent"), "Quillon/" QUILLON_VERSION);

    // With no body at all, and a key of the call echoed in the address, shown redacted.
    FakeAnswer bare = FakeAnswer::text(301, "", "text/plain");
    bare.headers.emplace_back("Location", "https://login.example/?key=sk-secret-1");
    server.push(bare);
    // The header holds the key after the word Bearer, while the address holds the key alone, so
    // redaction has to find the bare key and not just the full header value.
    auto again = fetch(*runtime, get(server.base_url() + "/models", {{"authorization", "Bearer sk-secret-1"}}));
    EXPECT_EQ(only_error(again).text(), "refused (301): redirected to https://login.example/?key=<redacted>");
}

TEST(SendPath, AddressesWithoutHttpSchemeMakeNoConnection) {
    FakeHttpServer server;
    server.set_responder([](const auto&) { return FakeAnswer::text(200, "ok"); });
    auto runtime = new_provider_runtime();
    // This is the port of a listening server, so a connection made in spite of the bad scheme
    // would be counted.
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());
    for (const std::string& url :
         {authority + "/models", "ftp://" + authority + "/models", std::string("file:///etc/passwd")}) {
        auto answer = fetch(*runtime, get(url, {{"authorization", "Bearer secret"}}));
        EXPECT_TRUE(only_error(answer).is<ProviderError::Network>()) << url;
    }
    // Zero connections means that the calls failed before any network use, and so the
    // authorization header went nowhere.
    EXPECT_EQ(server.connection_count(), 0u);
}

TEST(SendPath, HeaderValuesWithLineBreaksAreRefusedBeforeSending) {
    FakeHttpServer server;
    auto runtime = new_provider_runtime();
    // The length 7 is needed for the last value: without it the string would end at the null byte
    // and become a harmless "abc".
    for (const std::string& key :
         {std::string("abc\r\nx-forged: 1"), std::string("abc\n"), std::string("abc\0def", 7)}) {
        auto answer = fetch(*runtime, get(server.base_url(), {{"authorization", "Bearer " + key}}));
        EXPECT_TRUE(only_error(answer).is<ProviderError::Network>());
    }
    EXPECT_EQ(server.connection_count(), 0u);
}

TEST(SendPath, ProxyVariablesNeverCarryLocalRequests) {
    FakeHttpServer provider;
    provider.set_responder([](const auto&) { return FakeAnswer::text(200, "direct"); });
    FakeHttpServer proxy;
    proxy.set_responder([](const auto&) { return FakeAnswer::text(200, "proxied"); });
    // Set for this test only, whatever its outcome.
    struct ProxyVariables {
        // The no_proxy variables are removed because an exclusion for local addresses inherited
        // from the environment would let the test pass without testing anything.
        explicit ProxyVariables(const std::string& url) {
            ::setenv("http_proxy", url.c_str(), 1);
            ::setenv("ALL_PROXY", url.c_str(), 1);
            ::unsetenv("no_proxy");
            ::unsetenv("NO_PROXY");
        }
        // A failed ASSERT returns from the test function, and the destructor still runs then, so
        // later tests do not inherit the variables.
        ~ProxyVariables() {
            ::unsetenv("http_proxy");
            ::unsetenv("ALL_PROXY");
        }
    } variables(proxy.base_url());
    // Made after the variables are set, so they are in place whenever the runtime reads the
    // environment.
    auto runtime = new_provider_runtime();

    auto answer = fetch(*runtime, get(provider.base_url() + "/models", {{"authorization", "Bearer secret"}}));
    EXPECT_EQ(only_item(answer), Item{std::string("direct")});
    ASSERT_EQ(provider.request_count(), 1u);
    EXPECT_EQ(provider.requests()[0].header("authorization"), "Bearer secret");
    EXPECT_EQ(proxy.connection_count(), 0u);
}

TEST(SendPath, SilenceTimesOutButAPausedTransferDoesNot) {
    RuntimeOptions options;
    options.idle_limit = 300ms;
    auto runtime = new_provider_runtime(options);

    FakeHttpServer silent;
    FakeAnswer nothing;
    nothing.silent = true;
    silent.push(nothing);
    auto answer = fetch(*runtime, get(silent.base_url()));
    EXPECT_EQ(only_error(answer), ProviderError(ProviderError::Network{"timed out"}));

    // Pieces arrive faster than the limit; the reader then waits well past it.
    FakeHttpServer talker;
    FakeAnswer pieces;
    std::string expected;
    for (int i = 0; i < 6; ++i) {
        // Six pieces with 30 ms delays stay well inside the 300 ms idle limit, so only the
        // reader's pause could set off the timeout.
        pieces.body.push_back(BodyPiece{"piece " + std::to_string(i) + "\n", 30ms});
        expected += pieces.body.back().bytes;
    }
    talker.push(pieces);
    // With room for one item, the first piece fills the channel and the next one makes the task
    // pause the transfer.
    auto stream = hold_stream(*runtime, get(talker.base_url()), 1);
    // This is four times the idle limit, so a timer that kept running during the pause would have
    // ended the stream by now.
    std::this_thread::sleep_for(1200ms);
    std::string got;
    while (true) {
        auto item = stream.receive_for(10s);
        if (!item) {
            EXPECT_EQ(item.error(), quillon::ReceiveError::Closed);
            break;
        }
        if (const auto* error = std::get_if<ProviderError>(&*item)) {
            ADD_FAILURE() << error->text();
            break;
        }
        // Each read makes room and wakes the task, which resumes the transfer. The piece refused
        // while the channel was full must be offered again, or the joined text would have a gap.
        got += std::get<std::string>(*item);
    }
    EXPECT_EQ(got, expected);
}

TEST(SendPath, BodiesArriveWhateverTheirFraming) {
    using lumenforge::test_support::Framing;
    FakeHttpServer server;
    auto runtime = new_provider_runtime();
    for (const Framing framing : {Framing::ContentLength, Framing::Chunked, Framing::Close}) {
        FakeAnswer answer;
        answer.framing = framing;
        // In chunked framing a chunk of length zero marks the end of the body, so the empty middle
        // piece must not cut off the last one.
        answer.body = {{"data: a\n", 0ms}, {"", 10ms}, {"data: b\n\n", 10ms}};
        server.push(answer);
        auto got = fetch(*runtime, get(server.base_url()));
        // Waiting for the channel to close ends each call before the next begins, which is why at
        // most one request is ever in flight.
        EXPECT_EQ(only_item(got), Item{std::string("data: a\ndata: b\n\n")}) << static_cast<int>(framing);
    }
    EXPECT_EQ(server.max_in_flight(), 1u);
    // The last answer ends by closing, which the fake does only after counting it done.
    EXPECT_EQ(server.in_flight(), 0u);
}

TEST(SendPath, ABodyCutShortIsADroppedConnection) {
    FakeHttpServer server;
    FakeAnswer cut = FakeAnswer::text(200, "data: partial\n");
    cut.close_mid_body = true;
    server.push(cut);
    auto runtime = new_provider_runtime();
    auto stream = hold_stream(*runtime, get(server.base_url()), 8);
    EXPECT_EQ(stream.receive_for(10s), Item{std::string("data: partial\n")});
    // What arrived before the cut is still delivered, and the error follows as an item of its own.
    EXPECT_EQ(stream.receive_for(10s), Item{ProviderError(ProviderError::Network{"connection dropped"})});
}

TEST(SendPath, StopSignalEndsAHeldStream) {
    FakeHttpServer server;
    FakeAnswer slow;
    // The late piece comes after 5 seconds, within the 10 second wait, so a stream that ignored
    // the signal would be noticed.
    slow.body = {{"first", 0ms}, {"late", 5000ms}};
    server.push(slow);
    auto runtime = new_provider_runtime();
    auto signal = StopSignal::create();
    auto stream = hold_stream(*runtime, get(server.base_url()), 8, signal);
    EXPECT_EQ(stream.receive_for(10s), Item{std::string("first")});
    signal->raise();
    // Stopping closes the channel without an error item.
    EXPECT_EQ(stream.receive_for(10s).error(), quillon::ReceiveError::Closed);
}

TEST(SendPath, InvalidUtf8InJsonArrivesAsReplacementCharacters) {
    FakeHttpServer server;
    server.set_responder([](const auto&) { return FakeAnswer::text(200, "{}"); });
    auto runtime = new_provider_runtime();
    HttpRequest request = get(server.base_url() + "/chat/completions", {{"content-type", "application/json"}});
    request.method = "POST";
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    // The ordered JSON type keeps "text" before "n", which the exact comparison below relies on.
    request.body = compact_json(nlohmann::ordered_json{{"text",
                                                        "a\xFF"
                                                        "b"},
                                                       {"n", 1}})
                       .text;
    auto answer = fetch(*runtime, std::move(request));
    EXPECT_EQ(only_item(answer), Item{std::string("{}")});
    ASSERT_EQ(server.request_count(), 1u);
    const auto recorded = server.requests()[0];
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.body,
              "{\"text\":\"a\xEF\xBF\xBD"
              "b\",\"n\":1}");
    EXPECT_EQ(recorded.header("content-type"), "application/json");
    // A client that sends this header may hold the body back until the server gives an interim
    // reply.
    EXPECT_EQ(recorded.header("expect"), std::nullopt);
}

TEST(StreamLimiter, GrantsPermitsInTheOrderAsked) {
    StreamLimiter limiter(2);
    std::vector<int> woken;
    auto a = limiter.acquire([&] { woken.push_back(1); });
    auto b = limiter.acquire([&] { woken.push_back(2); });
    auto c = limiter.acquire([&] { woken.push_back(3); });
    auto d = limiter.acquire([&] { woken.push_back(4); });
    EXPECT_TRUE(a.ready());
    EXPECT_TRUE(b.ready());
    EXPECT_FALSE(c.ready());
    {
        // The order matters: the third ticket is dropped while the permit is still held. At the
        // end of the block the permit is released and goes to the fourth ticket, the next one
        // still waiting.
        auto permit = a.take();
        c = StreamLimiter::Ticket();  // gave up while waiting
    }
    // Only the fourth callback ran. The first two tickets were granted at once and needed no
    // wake-up, and the third had left the queue.
    EXPECT_EQ(woken, std::vector<int>{4});
    EXPECT_TRUE(d.ready());
    b = StreamLimiter::Ticket();  // granted but never taken: the permit goes back
    // Of the two permits, the fourth ticket holds one and the other has come back.
    EXPECT_EQ(limiter.available(), 1u);
}

TEST(StopSignal, WakesRegisteredWaitersOnce) {
    auto signal = StopSignal::create();
    int woken = 0;
    // The subscription lasts as long as this object. The one in the block below ends with its
    // scope, and its callback would add 100 if it still ran.
    auto kept = signal->subscribe([&] { ++woken; });
    {
        auto dropped = signal->subscribe([&] { woken += 100; });
    }
    std::thread raiser([&] {
        std::this_thread::sleep_for(20ms);
        signal->raise();
    });
    signal->await_provider_signal();
    // The counter is a plain int that the raising thread may change, so it is read only after the
    // join.
    raiser.join();
    EXPECT_TRUE(signal->is_stopped());
    EXPECT_EQ(woken, 1);

    // A stream dropped without stop leaves its signal down.
    auto other = StopSignal::create();
    { TextStream stream{{}, other}; }
    EXPECT_FALSE(other->is_stopped());
}

}  // namespace
