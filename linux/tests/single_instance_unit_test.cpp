/*
 * Checks the parts of the single-instance step inside the test process, with no bus running: how
 * arguments become targets, how requests are named and printed, what Open answers, when a start
 * stays off the bus, and how the exit watchdog ends. The window side and the process exit are
 * replaced by callbacks, and short limits keep the waits brief. Log capture shows which way a
 * start went where its return value alone cannot.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "env_block.h"
#include "linux/bus_requests.h"
#include "linux/file_manager_service.h"
#include "linux/single_instance.h"

namespace quillon_linux {
namespace {

using testing::EnvBlock;

// Collects targets until next_open_target() returns none. The function moves position itself and
// passes over arguments that give no target, so the final check makes sure that trailing ones are
// used up too.
std::vector<std::string> targets_of(std::vector<std::string> args, std::optional<std::string> cwd = "/home/u") {
    std::vector<std::string> targets;
    std::size_t position = 0;
    while (auto target = next_open_target(args, position, cwd)) targets.push_back(*target);
    EXPECT_EQ(position, args.size());
    return targets;
}

TEST(NextOpenTarget, TurnsArgumentsIntoTargets) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> targets;
    };
    // Paths become absolute and lose "." and doubled slashes, but ".." stays, because dropping it
    // as text could name another file where a link is involved. Exactly two leading slashes are
    // kept, while three become one. The /select, prefix matches in any case and loses all quotes
    // at both ends; after --select= the quotes belong to the name.
    const Case cases[] = {
        {{"./docs/../a//b/"}, {"/home/u/docs/../a/b/"}},
        {{"docs"}, {"/home/u/docs"}},
        {{"."}, {"/home/u"}},
        {{"//srv/x"}, {"//srv/x"}},
        {{"///srv/x"}, {"/srv/x"}},
        {{"/a/./b//c/"}, {"/a/b/c/"}},
        {{"/"}, {"/"}},
        // Selections strip their prefix only; quotes go with "/select," alone.
        {{"/SELECT,\"x\""}, {"/home/u/x"}},
        {{"/sElEcT,\"\"/tmp/y\"\""}, {"/tmp/y"}},
        {{"--select=\"x\""}, {"/home/u/\"x\""}},
        {{"--select=/tmp/z"}, {"/tmp/z"}},
        {{"--select=", "/select,", "/select,\"\"", "--debug", "-x", ""}, {}},
        // URIs pass unchanged, whatever they hold.
        {{"file:///a/./b", "smb://srv/share/..", "x://"}, {"file:///a/./b", "smb://srv/share/..", "x://"}},
        {{"--debug", "a", "--new-window", "/b"}, {"/home/u/a", "/b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(targets_of(c.args), c.targets) << ::testing::PrintToString(c.args);
    }
}

TEST(NextOpenTarget, SendsNamesThatAreNotUtf8AsFileUris) {
    // D-Bus strings have to be UTF-8, and a lone E9 byte is not, so the whole path becomes a URI
    // with the byte as %E9 and, in the next case, the space as %20. The current folder's bytes
    // count as well; valid UTF-8, like C3 A9, stays a plain path.
    EXPECT_EQ(targets_of({"/home/u/caf\xE9"}), std::vector<std::string>{"file:///home/u/caf%E9"});
    EXPECT_EQ(targets_of({"caf\xE9 x"}), std::vector<std::string>{"file:///home/u/caf%E9%20x"});
    EXPECT_EQ(targets_of({"b"}, "/d\xFF"), std::vector<std::string>{"file:///d%FF/b"});
    EXPECT_EQ(targets_of({"/home/u/caf\xC3\xA9"}), std::vector<std::string>{"/home/u/caf\xC3\xA9"});
}

TEST(NextOpenTarget, KeepsRelativePathsWhenTheCurrentFolderIsUnknown) {
    // With no folder to join, "./a" is not even tidied, while the absolute path still is.
    EXPECT_EQ(targets_of({"./a", "/b/./c"}, std::nullopt), (std::vector<std::string>{"./a", "/b/c"}));
}

TEST(IncomingRequest, TextNamesTheKindAndQuotesTheTargets) {
    EXPECT_EQ((IncomingRequest{IncomingRequest::Kind::Open, {"/a", "b\"c"}}.text()), "Open([\"/a\", \"b\\\"c\"])");
    EXPECT_EQ((IncomingRequest{IncomingRequest::Kind::Reveal, {}}.text()), "Reveal([])");
}

TEST(BusDispatch, KnowsTheMethodsOfBothInterfaces) {
    EXPECT_TRUE(quillon1_dispatch("Open"));
    EXPECT_FALSE(quillon1_dispatch("open"));
    EXPECT_EQ(file_manager1_dispatch("ShowFolders"), IncomingRequest::Kind::Open);
    EXPECT_EQ(file_manager1_dispatch("ShowItems"), IncomingRequest::Kind::Reveal);
    EXPECT_EQ(file_manager1_dispatch("ShowItemProperties"), IncomingRequest::Kind::Reveal);
    // Names match whole and with their case; the beginning of a known name is not enough.
    EXPECT_EQ(file_manager1_dispatch("ShowItem"), std::nullopt);
}

// The Open body alone: a window side that answers in time, late, never, or cannot take
// the request.
TEST(ServeOpen, AnswersWhetherTheWindowSideAcknowledgedInTime) {
    using namespace std::chrono_literals;
    std::atomic<bool> quitting{false};
    std::vector<IncomingRequest> received;
    std::optional<AcknowledgementSender> kept;
    // The services share the one quitting flag through a pointer, so setting it further down
    // affects those built afterwards.
    const auto service = [&](RequestCallback callback, std::chrono::milliseconds limit) {
        return SingleInstanceService{std::move(callback), &quitting, limit};
    };

    const auto acknowledge = [&](IncomingRequest request, std::optional<AcknowledgementSender> sender) {
        received.push_back(std::move(request));
        ASSERT_TRUE(sender);
        (void)sender->try_send(Acknowledgement{});
    };
    EXPECT_TRUE(serve_open(service(acknowledge, 1500ms), {"/a"}));
    EXPECT_EQ(received, (std::vector<IncomingRequest>{{IncomingRequest::Kind::Open, {"/a"}}}));

    // Holding on to the sender keeps the channel open, so here only the 50 ms limit can end the
    // wait.
    const auto keep = [&](IncomingRequest, std::optional<AcknowledgementSender> sender) { kept = std::move(sender); };
    EXPECT_FALSE(serve_open(service(keep, 50ms), {"/b"}));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->try_send(Acknowledgement{}));  // the answer was given; nobody listens

    // A queue that cannot deliver drops the sender: the answer comes at once, not after an hour.
    const auto drop = [](IncomingRequest, std::optional<AcknowledgementSender>) {};
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(serve_open(service(drop, std::chrono::hours(1)), {"/c"}));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::minutes(1));

    // Emptied so that the request of the first case cannot hide whether the callback ran again.
    received.clear();
    quitting = true;
    EXPECT_FALSE(serve_open(service(acknowledge, 1500ms), {"/d"}));
    EXPECT_TRUE(received.empty());
}

TEST(StartSingleInstance, RunsAloneWithAProductVariable) {
    const std::vector<std::string> args = {"/a"};
    const auto start = [&](const EnvBlock& env) {
        SingleInstanceOptions options;
        options.env = env.view();
        return start_single_instance(args, nullptr, options);
    };
    // Nothing listens at this address, so a start that does try the bus fails to connect and logs
    // it.
    const std::string nowhere = "unix:path=/nonexistent/quillon-test-bus";
    {
        quillon::log::ScopedLogCapture capture;
        const EnvBlock env{{"QUILLON_SETTINGS_PATH", ""}, {"DBUS_SESSION_BUS_ADDRESS", nowhere}};
        EXPECT_FALSE(start(env));
        // Both kinds of start return nothing; the empty log is what tells "never tried" from
        // "tried and found no bus".
        EXPECT_TRUE(capture.records().empty());
    }
    // QUILLON_DEBUG, and names that are not UTF-8, do not count: the step runs and finds no bus.
    for (const char* name : {"QUILLON_DEBUG", "QUILLON_\xFF", "XQUILLON_A"}) {
        quillon::log::ScopedLogCapture capture;
        const EnvBlock env{{name, "1"}, {"DBUS_SESSION_BUS_ADDRESS", nowhere}};
        EXPECT_FALSE(start(env));
        ASSERT_EQ(capture.records().size(), 1u) << name;
        EXPECT_EQ(capture.records()[0].message, "single instance: no session bus, running alone");
        EXPECT_EQ(capture.records()[0].target, "quillon_linux::dbus");
        EXPECT_EQ(capture.records()[0].level, quillon::log::Level::Info);
    }
    EXPECT_EQ(session_connection(), nullptr);
}

TEST(ExitWatchdog, WarnsWithTheLimitAndEndsWithStatusZero) {
    quillon::log::ScopedLogCapture capture;
    std::optional<int> status;
    // The handler only stores the code, so the call returns here and the test goes on. The
    // optional also shows whether it was called at all.
    exit_watchdog(ExitWatchdog{std::chrono::milliseconds(20), [&](int code) { status = code; }});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].message, "exit took over 20ms, ending the process");
    EXPECT_EQ(capture.records()[0].target, "quillon");
    EXPECT_EQ(capture.records()[0].level, quillon::log::Level::Warn);
}

}  // namespace
}  // namespace quillon_linux
