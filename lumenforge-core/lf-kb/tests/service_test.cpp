/*
 * Tests the client of the knowledge service over a Unix socket, one JSON-RPC message per line. A
 * fake service listens in a temporary folder; a test sets its replies, makes a call, and then
 * compares the decoded result and the recorded request lines. The first half covers the connection
 * itself: the opening ping, numbered requests, time limits and broken answers. The second half
 * covers the methods built on it and the change feed, which has a connection of its own. Replies
 * must be set before the call that needs them.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "kb_test_support.h"
#include "lumenforge-core/lf-kb/service.h"
#include "lumenforge-core/test-support/fake_knowledge_service.h"

namespace {

namespace fs = std::filesystem;
using namespace kb_test;
using lumenforge::kb::ChangeFeed;
using lumenforge::kb::connect_knowledge_service;
using lumenforge::kb::JsonValue;
using lumenforge::kb::knowledge_service_call;
using lumenforge::kb::knowledge_socket_path;
using lumenforge::kb::KnowledgeConnection;
using lumenforge::kb::ServiceError;
using lumenforge::kb::ServiceLink;
using lumenforge::kb::ServiceState;
using lumenforge::kb::ServiceStatus;
using lumenforge::providers::ProviderKind;
using Kind = ServiceError::Kind;

using lumenforge::test_support::FakeKnowledgeService;
using lumenforge::test_support::service_result;
using Reply = lumenforge::test_support::ServiceReply;

std::string id_of(const std::string& line) {
    return lumenforge::test_support::service_request_id(line);
}

Reply result(const std::string& line, std::string_view result_json) {
    return service_result(line, result_json);
}

// Puts the kind in front of the text, so one string comparison checks both.
std::string error_text(const ServiceError& error) {
    return std::string(error.kind == Kind::Transport ? "transport: " : "protocol: ") + error.text;
}

TEST(KnowledgeSocketPath, ShortPathsStayAndLongOnesMoveUnderTmp) {
    // The part after the home folder is 64 characters long, so the eight of "/home/ab" give 72.
    EXPECT_EQ(knowledge_socket_path("/home/ab").native().size(), 72u);
    EXPECT_EQ(knowledge_socket_path("/home/abc").native(),
              "/home/abc/Library/Application Support/LumenForge/knowledge/knowledge.sock");
    // A trailing slash must not end up doubled in the path.
    EXPECT_EQ(knowledge_socket_path("/home/abc/").native(), knowledge_socket_path("/home/abc").native());
    const std::string base36 = "/h" + std::string(34, 'x');
    // The longest path that stays in place: 36 + 64 = 100. One more character moves the socket
    // under /tmp, because the address of a Unix socket has room for only a short path.
    EXPECT_EQ(knowledge_socket_path(base36).native().size(), 100u);
    EXPECT_EQ(knowledge_socket_path(base36 + "y").native(), "/tmp/lumenforge-0/knowledge.sock");  // missing: uid 0

    TempDir dir;
    // Joining with an empty name leaves a trailing slash, so the forty letters become a folder of
    // their own and push the path past the limit.
    std::string long_base = (dir / "").native();
    long_base += std::string(40, 'h');
    fs::create_directories(long_base);
    // As root the change of owner must succeed; any other user may fail here, and the folder then
    // keeps its present owner.
    ASSERT_EQ(::chown(long_base.c_str(), 1000, 1000) == 0 || ::geteuid() != 0, true);
    struct stat info {};
    ASSERT_EQ(::stat(long_base.c_str(), &info), 0);
    // The number in the path is that of the folder's owner, not of the running process. Under root
    // the two differ: the folder belongs to 1000 while the process is 0.
    EXPECT_EQ(knowledge_socket_path(long_base).native(),
              "/tmp/lumenforge-" + std::to_string(info.st_uid) + "/knowledge.sock");
}

class ServiceTest : public ::testing::Test {
protected:
    // The socket path needs the folder, and the service needs the path, so the order of these
    // members matters. The service is optional so that a test can stop it early with reset().
    TempDir dir;
    fs::path socket = dir / "k.sock";
    std::optional<FakeKnowledgeService> service{std::in_place, socket};

    KnowledgeConnection connect() {
        auto connection = connect_knowledge_service(socket);
        EXPECT_TRUE(connection.has_value()) << (connection ? "" : error_text(connection.error()));
        return std::move(*connection);
    }
};

TEST_F(ServiceTest, ConnectsWithPingAndNumbersItsCalls) {
    auto connection = connect();
    // The ping during connecting has used id 1, so the first call of the test gets 2.
    EXPECT_EQ(connection.next_id(), 2u);
    ASSERT_EQ(service->lines().size(), 1u);
    // The whole line is compared: no spaces, "params" present even when empty, and a line feed at
    // the end.
    EXPECT_EQ(service->lines()[0], "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{}}\n");
    service->set_handler([](const std::string& line) {
        if (line.find("fail") != std::string::npos)
            return Reply{"{\"jsonrpc\":\"2.0\",\"id\":" + id_of(line) + ",\"error\":{\"message\":\"no\"}}\n"};
        return result(line, "[1]");
    });
    // The key holds a line feed and a quote, the value a tab. They must be escaped, since a raw
    // line feed would end the request early.
    auto failed = knowledge_service_call(connection, "fail", JsonValue::Object{{"a\n\"b", "x\ty"}});
    ASSERT_FALSE(failed.has_value());
    // An error answer becomes a protocol error with the service's own message as its text.
    EXPECT_EQ(failed.error(), (ServiceError{Kind::Protocol, "no"}));
    auto ok = knowledge_service_call(connection, "m", JsonValue::Object{});
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, JsonValue(JsonValue::Array{JsonValue(1)}));
    const auto lines = service->lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"fail\",\"params\":{\"a\\n\\\"b\":\"x\\ty\"}}\n");
    // The failed call used up id 2 all the same, so the next one carries 3.
    EXPECT_EQ(id_of(lines[2]), "3");
}

TEST_F(ServiceTest, OnlyTheKnowledgeServiceIsBelieved) {
    // The name is compared with its exact case, and a result that is missing or is not an object
    // counts as another listener. An error without a message reads as "error". In the trailing
    // case the value ends at column 68 and a space may follow, so the "x" at column 70 is
    // reported. Bytes that are not UTF-8 fail as transport, before any JSON is read.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"jsonrpc":"2.0","id":1,"result":{"service":"Lumenforge-knowledge"}})",
         "transport: something else is listening"},
        {R"({"jsonrpc":"2.0","id":1,"result":"lumenforge-knowledge"})", "transport: something else is listening"},
        {R"({"jsonrpc":"2.0","id":1})", "transport: something else is listening"},
        {R"({"jsonrpc":"2.0","id":1,"error":{"code":1}})", "protocol: error"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"service":"lumenforge-knowledge"}} x)",
         "protocol: trailing characters at line 1 column 70"},
        {"", "protocol: EOF while parsing a value at line 1 column 0"},
        {"hello", "protocol: expected value at line 1 column 1"},
        {"\xff{}", "transport: stream did not contain valid UTF-8"},
    };
    for (const auto& [answer, expected] : cases) {
        service->set_ping([answer = answer](const std::string&) {
            // The empty case sends nothing and closes the stream; the others end with a line feed
            // and leave it open.
            return Reply{answer.empty() ? "" : answer + "\n", answer.empty()};
        });
        auto connection = connect_knowledge_service(socket);
        ASSERT_FALSE(connection.has_value()) << answer;
        EXPECT_EQ(error_text(connection.error()), expected) << answer;
    }
    service.reset();
    auto refused = connect_knowledge_service(socket);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, Kind::Transport);
    // 111 is the Linux number for a refused connection: the socket file is still there, but nobody
    // listens on it.
    EXPECT_TRUE(refused.error().text.ends_with("(os error 111)")) << refused.error().text;
}

TEST_F(ServiceTest, AnswersReadAsResultsOrErrors) {
    auto connection = connect();
    struct Case {
        std::string answer;  // {id} stands for the request's id
        // Without a value the case expects an error; a JsonValue() expects success with a null
        // result.
        std::optional<JsonValue> result;
        std::string error;
    };
    // Answers that are not objects, and objects without "result", read as null. The mere presence
    // of "error" decides: the last case has "error":null beside a result and still fails.
    const std::vector<Case> cases = {
        {R"([1,2])", JsonValue(), ""},
        {R"("text")", JsonValue(), ""},
        {R"({"jsonrpc":"2.0","id":{id}})", JsonValue(), ""},
        {R"({"jsonrpc":"2.0","id":{id},"result":{"a":[true,null]}})",
         JsonValue(JsonValue::Object{{"a", JsonValue::Array{true, nullptr}}}), ""},
        {R"({"jsonrpc":"2.0","id":{id},"error":{"message":"busy"}})", std::nullopt, "protocol: busy"},
        {R"({"jsonrpc":"2.0","id":{id},"error":{"code":-1}})", std::nullopt, "protocol: error"},
        {R"({"jsonrpc":"2.0","id":{id},"error":null,"result":1})", std::nullopt, "protocol: error"},
    };
    for (const Case& c : cases) {
        service->set_handler([&](const std::string& line) {
            std::string bytes = c.answer;
            // The id grows with each case on the shared connection, so it is taken from the
            // request; 4 is the length of "{id}".
            if (auto at = bytes.find("{id}"); at != std::string::npos) bytes.replace(at, 4, id_of(line));
            return Reply{bytes + "\n"};
        });
        auto answer = knowledge_service_call(connection, "m", JsonValue::Object{});
        if (c.result) {
            ASSERT_TRUE(answer.has_value()) << c.answer << " " << error_text(answer.error());
            EXPECT_EQ(*answer, *c.result) << c.answer;
        } else {
            ASSERT_FALSE(answer.has_value()) << c.answer;
            EXPECT_EQ(error_text(answer.error()), c.error);
        }
        // A protocol error is a complete answer, so the stream is still in step and the connection
        // can be used again.
        EXPECT_TRUE(connection.is_open()) << c.answer;
    }
    // The last answer may end with the stream instead of a line feed.
    service->set_handler([](const std::string& line) {
        Reply r = result(line, "7");
        // Removes the line feed; closing the stream then marks the end of the line instead.
        r.bytes.pop_back();
        r.close = true;
        return r;
    });
    auto last = knowledge_service_call(connection, "m", JsonValue::Object{});
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, JsonValue(7));
    // A service that closes without answering: the end of the stream is no JSON value.
    auto fresh = connect();
    service->set_handler([](const std::string&) { return Reply{"", true}; });
    auto closed = knowledge_service_call(fresh, "m", JsonValue::Object{});
    ASSERT_FALSE(closed.has_value());
    EXPECT_EQ(error_text(closed.error()), "protocol: EOF while parsing a value at line 1 column 0");
    // Once the peer has closed, a further call fails too; the connection does not reopen itself.
    EXPECT_FALSE(knowledge_service_call(fresh, "m", JsonValue::Object{}).has_value());
}

TEST_F(ServiceTest, ALateAnswerIsNeverTakenByTheNextCall) {
    // The limit of 200 ms is well under the 600 ms delay of the status answer, so that call must
    // time out.
    auto connection = connect_knowledge_service(socket, std::chrono::milliseconds(200));
    ASSERT_TRUE(connection.has_value());
    service->set_handler([](const std::string& line) {
        Reply r = result(line, R"({"state":"ready"})");
        if (line.find("status") != std::string::npos) r.delay = std::chrono::milliseconds(600);
        return r;
    });
    auto timed_out = knowledge_service_call(*connection, "knowledge/status", JsonValue::Object{});
    ASSERT_FALSE(timed_out.has_value());
    EXPECT_EQ(timed_out.error().kind, Kind::Transport);
    // 11 is the Linux error a blocking read gives when its receive timeout runs out.
    EXPECT_TRUE(timed_out.error().text.ends_with("(os error 11)")) << timed_out.error().text;
    // The timeout closes the connection because the answer may still be on its way, and the next
    // call would read it as its own.
    EXPECT_FALSE(connection->is_open());
    // Waits beyond the delay, so a late status answer would have been sent by the time the search
    // runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    auto search = knowledge_service_call(*connection, "knowledge/search", JsonValue::Object{});
    ASSERT_FALSE(search.has_value());
    EXPECT_EQ(search.error().kind, Kind::Transport);
    // Ping, status and search took 1, 2 and 3: a call on a closed connection fails but still uses
    // up a number.
    EXPECT_EQ(connection->next_id(), 4u);

    // An answer carrying another id (or none) closes the connection too.
    for (std::string answer : {R"({"id":99,"result":1})", R"({"id":null,"result":1})", R"({"result":1})"}) {
        auto fresh = connect();
        service->set_handler([&](const std::string&) { return Reply{answer + "\n"}; });
        // This call has id 2 on its fresh connection, so 99, null and a missing id are all
        // mismatches. An object with "result" needs the right id, unlike the bare values that read
        // as null in the test above.
        auto mismatch = knowledge_service_call(fresh, "m", JsonValue::Object{});
        ASSERT_FALSE(mismatch.has_value()) << answer;
        EXPECT_EQ(mismatch.error().kind, Kind::Transport);
        EXPECT_FALSE(fresh.is_open());
    }
}

// The "ping" waits its own limit and later calls the receive limit: a caller that cannot
// wait gives up on a silent peer early and still gives later answers their time.
TEST_F(ServiceTest, ThePingWaitsItsOwnLimitAndLaterCallsTheReceiveLimit) {
    using std::chrono::milliseconds;
    service->set_ping([](const std::string& line) {
        Reply r = result(line, lumenforge::test_support::kServicePong);
        r.delay = milliseconds(600);
        return r;
    });
    // The first duration is the receive limit for later calls, the second the limit for the ping.
    // The ping is answered after 600 ms, so 150 ms is too short although later calls would have
    // had 30 seconds.
    auto impatient = connect_knowledge_service(socket, std::chrono::seconds(30), milliseconds(150));
    ASSERT_FALSE(impatient.has_value());
    EXPECT_EQ(impatient.error().kind, Kind::Transport);
    EXPECT_TRUE(impatient.error().text.ends_with("(os error 11)")) << impatient.error().text;

    // The limits the other way round: the slow ping fits into five seconds, and the call after it
    // runs into the 150 ms.
    auto patient = connect_knowledge_service(socket, milliseconds(150), std::chrono::seconds(5));
    ASSERT_TRUE(patient.has_value()) << patient.error().text;
    service->set_handler([](const std::string& line) {
        Reply r = result(line, "1");
        r.delay = milliseconds(600);
        return r;
    });
    auto late = knowledge_service_call(*patient, "knowledge/status", JsonValue::Object{});
    ASSERT_FALSE(late.has_value());
    EXPECT_TRUE(late.error().text.ends_with("(os error 11)")) << late.error().text;
}

TEST_F(ServiceTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener under another user";
    service.reset();
    // mkdtemp makes a folder that its owner alone may enter; the other user must be able to create
    // a socket in it.
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path other = dir / "other.sock";
    // The pipe tells the parent when the child is listening; connecting earlier would fail for the
    // wrong reason.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // do it. Leaving through _exit skips the destructors, so the child does not delete the
        // folder its parent still uses.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and one byte is held back, so the path stays terminated.
        std::strncpy(address.sun_path, other.c_str(), sizeof address.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) ::_exit(3);
        (void)::write(ready[1], "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        char buffer[256];
        (void)::read(peer, buffer, sizeof buffer);
        // This is the answer a real service would give to the ping, so a refusal can come only
        // from the user the peer runs as.
        const char answer[] = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"service\":\"lumenforge-knowledge\"}}\n";
        (void)::write(peer, answer, sizeof answer - 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so a child that exits early makes this read return
    // 0 instead of blocking for ever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    auto connection = connect_knowledge_service(other);
    ASSERT_FALSE(connection.has_value());
    // The same text as for a wrong ping answer: the caller is not told which of the checks failed.
    EXPECT_EQ(connection.error(), (ServiceError{Kind::Transport, "something else is listening"}));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
}

// --- Methods ------------------------------------------------------------------------

class ServiceMethodsTest : public ServiceTest {
protected:
    ServiceLink link;
    // Runs after the members of the base fixture are built, so the service is already listening
    // when the link connects.
    void SetUp() override { link.connection.emplace(connect()); }

    // Answers each method with the text for its name.
    void answer(std::map<std::string, std::string> results) {
        // The map is captured by value because the handler goes on being used after this function
        // returns.
        service->set_handler([results](const std::string& line) {
            for (const auto& [method, body] : results)
                if (line.find("\"method\":\"" + method + "\"") != std::string::npos) return result(line, body);
            // Methods without a text of their own get a null result, so a test lists just the
            // answers it cares about.
            return result(line, "null");
        });
    }
    std::string last_params() const {
        const std::string line = service->lines().back();
        auto at = line.find("\"params\":");
        // Skips the nine characters of "params": and leaves out the last two of the line, the
        // request's closing brace and the line feed. This relies on "params" being the last
        // member: a line ending in "params":{}} gives {}.
        return line.substr(at + 9, line.size() - at - 9 - 2);
    }
};

TEST_F(ServiceMethodsTest, SearchSendsLocalityAndReadsHitsStrictly) {
    answer(
        {{"knowledge/search",
          R"([{"path":"/a","snippet":"s"},{"path":"/b","heading":null,"snippet":"t","x":1},["/c",null,"u"],["/d","H","v"]])"}});
    const lumenforge::providers::ProviderSpec local{"http://127.0.0.1:11434", "m", std::nullopt, ProviderKind::Ollama};
    // A hit may come as an object or as an array in the order path, heading, snippet. A missing
    // heading equals null, and the unknown key "x" is ignored.
    auto hits = lumenforge::kb::service_search(link, "rotate", 6, local);
    EXPECT_EQ(last_params(), R"({"query":"rotate","limit":6,"app":"quillon","locality":"local"})");
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0], (lumenforge::kb::KnowledgeHit{"/a", "s", std::nullopt}));
    EXPECT_EQ(hits[1], (lumenforge::kb::KnowledgeHit{"/b", "t", std::nullopt}));
    EXPECT_EQ(hits[2], (lumenforge::kb::KnowledgeHit{"/c", "u", std::nullopt}));
    EXPECT_EQ(hits[3], (lumenforge::kb::KnowledgeHit{"/d", "v", "H"}));
    const lumenforge::providers::ProviderSpec online{"https://api.example", "m", "k", ProviderKind::OpenAi};
    (void)lumenforge::kb::service_search(link, "rotate", 6, online);
    // Only the locality changes with the provider; its address, model and key do not appear in the
    // request.
    EXPECT_EQ(last_params(), R"({"query":"rotate","limit":6,"app":"quillon","locality":"cloud"})");

    // One bad entry voids the whole list: the first case starts with a good hit and still gives
    // nothing. Arrays must have exactly three items, and a path must be a string.
    for (std::string bad : {R"([{"path":"/a","snippet":"s"},{"path":"/b"}])", R"([["/c","u"]])",
                            R"([["/c",null,"u",1]])", R"([{"path":"/a","snippet":"s","snippet":"t"}])",
                            R"({"path":"/a","snippet":"s"})", R"([{"path":1,"snippet":"s"}])"}) {
        answer({{"knowledge/search", bad}});
        EXPECT_TRUE(lumenforge::kb::service_search(link, "q", 5, local).empty()) << bad;
        if (!link.connection->is_open()) link.connection.emplace(connect());  // a duplicate key is not one JSON value
    }
}

TEST_F(ServiceMethodsTest, StatusReadsLinksSiblingFoldersAndCounts) {
    answer(
        {{"knowledge/status",
          R"({"links":[["quillon","tarnwel"]],"state":"embedding","embedded":-3,"toEmbed":2.5,"model":"m","error":7,)"
          R"("roots":[{"path":"/t","apps":["tarnwel"],"filesSeen":4,"filesTotal":9,"files":3,"passages":12,)"
          R"("embedded":5},{"path":"/both","apps":["tarnwel","quillon"]},{"apps":["tarnwel"]}]})"}});
    auto status = lumenforge::kb::service_status(link);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->linked);
    // Folders count here when the other app has them and this one does not. "/both" belongs to
    // both apps, and the third root has no path to show.
    EXPECT_EQ(status->sibling_folders, (std::vector<std::string>{"/t"}));
    EXPECT_EQ(status->state, ServiceState::Embedding);
    // Counts must be whole numbers that are not negative, so -3 and 2.5 read as 0. In the same
    // lenient way an "error" that is not a string reads as none.
    EXPECT_EQ(status->embedded, 0u);
    EXPECT_EQ(status->to_embed, 0u);
    EXPECT_EQ(status->model, "m");
    EXPECT_EQ(status->error, std::nullopt);
    // The root without a path is kept with an empty one rather than dropped, so progress entries
    // match the service's list one for one.
    ASSERT_EQ(status->roots.size(), 3u);
    // The numbers are files seen, files in total, files, passages and embedded passages.
    EXPECT_EQ(status->roots[0], (lumenforge::kb::ServiceRootProgress{"/t", 4, 9, 3, 12, 5}));
    EXPECT_EQ(status->roots[2].path, "");

    const auto read = [](std::string_view text) {
        return lumenforge::kb::interpret_status(*lumenforge::providers::read_strict_json(text));
    };
    // Both names appear, but in separate groups, and a link needs them in the same one.
    EXPECT_FALSE(read(R"({"links":[["quillon"],["tarnwel"]],"state":"sleeping"})").linked);
    EXPECT_EQ(read(R"({"state":"sleeping"})").state, ServiceState::Unknown);
    // When "registrations" is present it is the source of the folders, and "/t" from the roots
    // does not show up. The number among the paths is skipped.
    EXPECT_EQ(read(R"({"registrations":{"tarnwel":["/x",1,"/y"]},"roots":[{"path":"/t","apps":["tarnwel"]}]})")
                  .sibling_folders,
              (std::vector<std::string>{"/x", "/y"}));
    // An answer that is not an object gives a default status instead of a failure.
    EXPECT_EQ(read("[1]"), ServiceStatus{});

    // Linking sends both names in order, then reads the status again.
    answer({{"knowledge/status", R"({"links":[]})"}});
    // The link request itself is answered with null here; the returned status comes from the
    // second request.
    auto linked = lumenforge::kb::service_link(link, true);
    ASSERT_TRUE(linked.has_value());
    const auto lines = service->lines();
    EXPECT_NE(lines[lines.size() - 2].find(R"("params":{"apps":["quillon","tarnwel"],"linked":true})"),
              std::string::npos);
    EXPECT_NE(lines.back().find("knowledge/status"), std::string::npos);
}

TEST_F(ServiceMethodsTest, ChangeFeedLearnsTheRevisionThenWaits) {
    // One answer per poll, in order. Changes and their events may be written as objects or as
    // arrays, and the feed must read both.
    std::vector<std::string> answers = {
        R"({"revision":41,"events":[{"revision":41,"kind":"added"}]})",
        R"({"revision":42,"events":[],"gap":true})",
        R"([43,[[43,"removed","tarnwel",null]]])",
        R"({"revision":44})",
        R"({"revision":45,"events":[{"revision":45,"app":"x"}]})",
    };
    // The handler is stored as a copy, so the position lives behind a shared pointer that stays
    // valid with it.
    auto next = std::make_shared<std::size_t>(0);
    service->set_handler([answers, next](const std::string& line) { return result(line, answers[(*next)++]); });
    ChangeFeed feed(connect());
    EXPECT_EQ(feed.poll(), false);  // the first answer never reports a change
    EXPECT_NE(service->lines().back().find(R"("params":{"since":0,"timeoutMs":0})"), std::string::npos);
    // There are no events, but "gap" says that some were missed, so the poll must report a change.
    EXPECT_EQ(feed.poll(), true);
    // The revision from the first answer, 41, is sent back, and the service may now hold the
    // request for up to 25 seconds. The first poll sent 0 for both.
    EXPECT_NE(service->lines().back().find(R"("params":{"since":41,"timeoutMs":25000})"), std::string::npos);
    EXPECT_EQ(feed.poll(), true);
    // An answer without events, as after a wait that ran out, is no change, yet the feed still
    // moves on to its revision.
    EXPECT_EQ(feed.poll(), false);
    EXPECT_EQ(feed.revision(), 44u);
    EXPECT_FALSE(feed.poll().has_value());  // an event without "kind"
    const auto sent = service->lines().size();
    // After a failed answer the feed stays failed: the poll returns an error at once, and the
    // unchanged line count shows that nothing was sent.
    EXPECT_FALSE(feed.poll().has_value());
    EXPECT_EQ(service->lines().size(), sent);

    // The decoders are strict where the status reader is lenient: events must be a list, a
    // revision cannot be negative, and "gap" must be true or false, not 1.
    EXPECT_FALSE(lumenforge::kb::decode_change_events(JsonValue(JsonValue::Object{})).has_value());
    EXPECT_FALSE(
        lumenforge::kb::decode_changed(*lumenforge::providers::read_strict_json(R"({"revision":-1})")).has_value());
    EXPECT_FALSE(lumenforge::kb::decode_changed(*lumenforge::providers::read_strict_json(R"({"revision":1,"gap":1})"))
                     .has_value());
}

// Closing the feed from another thread ends a poll whose answer the service holds, and
// every later poll fails without a request; an answer that comes still counts until then.
TEST_F(ServiceMethodsTest, ClosingTheFeedEndsAPollTheServiceHolds) {
    service->answer("knowledge/changes", R"({"revision":41})");
    ChangeFeed feed(connect());
    ASSERT_EQ(feed.poll(), false);
    ASSERT_EQ(feed.poll(), false);  // answered at once: no wait for the interrupt
    // From here the service receives the request but keeps its answer back, so the poll stays
    // blocked.
    service->hold("knowledge/changes");
    auto polling = std::async(std::launch::async, [&] { return feed.poll(); });
    // Without this wait close() could come before the poll has sent its request, and the test
    // would miss the case it is about.
    ASSERT_TRUE(service->wait_held("knowledge/changes", 1));
    feed.close();
    // Measured while the answer is still held; after the release the poll could end by itself and
    // prove nothing.
    const bool ended = polling.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released before the assertion, because a future from std::async waits for its thread when
    // destroyed, and a failed test would sit there until the poll ended.
    service->stop_holding("knowledge/changes");
    ASSERT_TRUE(ended) << "the poll still waits for the service";
    const auto interrupted = polling.get();
    ASSERT_FALSE(interrupted.has_value());
    EXPECT_EQ(interrupted.error().kind, Kind::Transport);
    const std::size_t sent = service->count("knowledge/changes");
    EXPECT_FALSE(feed.poll().has_value());
    // The count is unchanged, so the poll after closing failed without reaching the service.
    EXPECT_EQ(service->count("knowledge/changes"), sent);
}

// A feed whose service stops answering gives up after the receive limit, as other calls do.
TEST_F(ServiceMethodsTest, APollWithoutAnswerEndsAtTheReceiveLimit) {
    // Receive limit of 200 ms, so the held poll gives up quickly; the connection, and the limit
    // with it, moves into the feed.
    auto connection = connect_knowledge_service(socket, std::chrono::milliseconds(200));
    ASSERT_TRUE(connection.has_value());
    service->hold("knowledge/changes");
    ChangeFeed feed(std::move(*connection));
    const auto timed_out = feed.poll();
    // Stops holding before the assertions, so a failure does not leave a held answer behind.
    service->stop_holding("knowledge/changes");
    ASSERT_FALSE(timed_out.has_value());
    EXPECT_TRUE(timed_out.error().text.ends_with("(os error 11)")) << timed_out.error().text;
}

TEST_F(ServiceMethodsTest, RegisterRequestByteForByte) {
    lumenforge::kb::RegisterRequest request;
    request.roots = {"/home/u/Docs", "/home/u/Notes"};
    request.rules = {{"/home/u/Docs/private", lumenforge::providers::FolderAccess::LocalOnly},
                     {"/home/u/Tax", lumenforge::providers::FolderAccess::Never}};
    request.database = dir / "index.sqlite";  // missing: null
    request.skip = {"/home/u/Docs/old"};
    EXPECT_TRUE(lumenforge::kb::service_register(link, request));
    // Compared as text, which fixes the order of the keys as well. Fields with nothing to say are
    // sent as empty lists or null and are not left out.
    EXPECT_EQ(last_params(),
              R"({"app":"quillon","roots":["/home/u/Docs","/home/u/Notes"],"rules":[{"path":"/home/u/Docs/private",)"
              R"("access":"localOnly"},{"path":"/home/u/Tax","access":"never"}],"privacyMode":false,"providers":[],)"
              R"("embedder":null,"processor":null,"consents":[],"importIndex":null,"skip":["/home/u/Docs/old"]})");

    // An empty file is enough: the import path is sent as soon as the database exists, without a
    // look at its content.
    write_file(request.database, "");
    request.rules.clear();
    request.privacy_mode = true;
    // The provider's name serves as its id too, and "embedder" refers to it by that id. With no
    // address given the default one for this kind is filled in, and the key is replaced by null.
    request.provider =
        lumenforge::kb::ServiceProvider{"Studio", ProviderKind::LmStudio, std::nullopt, "chat", "nomic", "ignored-key"};
    EXPECT_TRUE(lumenforge::kb::service_register(link, request));
    EXPECT_EQ(last_params(),
              R"({"app":"quillon","roots":["/home/u/Docs","/home/u/Notes"],"rules":[],"privacyMode":true,)"
              R"("providers":[{"id":"Studio","name":"Studio","kind":"lm-studio","baseUrl":"http://127.0.0.1:1234/v1",)"
              R"("model":"chat","embedModel":"nomic","apiKey":null}],"embedder":"Studio","processor":null,)"
              R"("consents":[],"importIndex":")" +
                  request.database.native() + R"(","skip":["/home/u/Docs/old"]})");

    // For an online kind the key is sent along, unlike for the local one above; a missing
    // embedding model becomes null.
    const auto online = lumenforge::kb::service_provider_json(
        {"Cloud", ProviderKind::Mistral, "https://m.example", "large", std::nullopt, "sk-1"});
    EXPECT_EQ(online.find("apiKey")->get_if<std::string>() != nullptr, true);
    EXPECT_EQ(*online.find("embedModel"), JsonValue());

    service->set_handler([](const std::string& line) {
        return Reply{"{\"jsonrpc\":\"2.0\",\"id\":" + id_of(line) + ",\"error\":{\"message\":\"no\"}}\n"};
    });
    // An error answer is reported to the caller as false, with no exception and no error text.
    EXPECT_FALSE(lumenforge::kb::service_register(link, request));
}

TEST_F(ServiceMethodsTest, ForgetIndexedInAndTheRest) {
    answer({{"knowledge/indexedIn", R"(["/a/1","/a/2","/a/1"])"}});
    // The answer names "/a/1" twice, and the set keeps it once.
    EXPECT_EQ(lumenforge::kb::service_indexed_in(link, "/a"), (std::set<std::string>{"/a/1", "/a/2"}));
    EXPECT_EQ(last_params(), R"({"folder":"/a","app":"quillon"})");
    // One entry that is not a string voids the whole answer, so "/a/1" is not reported either.
    answer({{"knowledge/indexedIn", R"(["/a/1",2])"}});
    EXPECT_TRUE(lumenforge::kb::service_indexed_in(link, "/a").empty());

    const auto before = service->lines().size();
    lumenforge::kb::service_forget(link, {"/x", "/y", "/z"});
    lumenforge::kb::service_pause(link, true);
    lumenforge::kb::service_rescan(link);
    lumenforge::kb::service_unregister(link);
    const auto lines = service->lines();
    // Forgetting sends one request for each path, which makes three; pause, rescan and unregister
    // add one each.
    ASSERT_EQ(lines.size(), before + 6);
    EXPECT_NE(lines[before].find(R"("method":"knowledge/forget","params":{"path":"/x"})"), std::string::npos);
    EXPECT_NE(lines[before + 1].find(R"("params":{"path":"/y"})"), std::string::npos);
    EXPECT_NE(lines[before + 2].find(R"("params":{"path":"/z"})"), std::string::npos);
    EXPECT_NE(lines[before + 3].find(R"("method":"knowledge/pause","params":{"paused":true})"), std::string::npos);
    EXPECT_NE(lines[before + 4].find(R"("method":"knowledge/rescan","params":{})"), std::string::npos);
    EXPECT_NE(lines[before + 5].find(R"("method":"knowledge/unregister","params":{"app":"quillon"})"),
              std::string::npos);

    // A link without a connection is allowed: the call gives no status and does not try to
    // connect.
    link.connection.reset();
    EXPECT_EQ(lumenforge::kb::service_status(link), std::nullopt);
}

}  // namespace
