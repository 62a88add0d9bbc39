#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop/http_client.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace quillon::app::desktop {
namespace {

using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::Framing;
using lumenforge::test_support::test_ca_file;
using lumenforge::test_support::Transport;

// Far above any answer of these tests.
constexpr std::uint64_t kBodyLimit = 1 << 20;

HttpClientOptions trusting_options() {
    HttpClientOptions options(kBodyLimit);
    options.ca_file = test_ca_file();
    options.request_limit = std::chrono::seconds(10);
    return options;
}

HttpClient make_client(HttpClientOptions options) {
    auto client = HttpClient::create(std::move(options));
    if (!client) ADD_FAILURE() << client.error();
    return std::move(*client);
}

FakeAnswer redirect_to(const std::string& location) {
    FakeAnswer answer = FakeAnswer::text(302, "moved", "text/plain");
    answer.headers.emplace_back("Location", location);
    return answer;
}

TEST(HttpClient, GetOverTlsWithTheGivenHeaders) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    FakeAnswer answer = FakeAnswer::text(200, "hello", "text/plain");
    answer.headers.emplace_back("X-Request-Id", "r-1");
    server.push(answer);
    server.push(FakeAnswer::text(404, "none", "text/plain"));

    HttpClientOptions options = trusting_options();
    options.user_agent = "Quillon/test";
    const HttpClient client = make_client(options);
    const std::vector<HttpHeader> headers = {{"Accept", "application/dns-json"}};
    auto response = client.get(server.base_url() + "/a?b=c", headers);
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hello");
    EXPECT_EQ(response->header("x-request-id"), "r-1");
    EXPECT_EQ(response->url, server.base_url() + "/a?b=c");
    // Any status is an answer.
    response = client.get(server.base_url() + "/missing");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/a?b=c");
    EXPECT_EQ(requests[0].header("user-agent"), "Quillon/test");
    EXPECT_EQ(requests[0].header("accept"), "application/dns-json");
    // The second request went over the first one's connection.
    EXPECT_EQ(server.connection_count(), 1u);

    // Without a user agent none is sent.
    server.push(FakeAnswer::text(200, "", "text/plain"));
    ASSERT_TRUE(make_client(trusting_options()).get(server.base_url() + "/"));
    EXPECT_EQ(server.requests().back().header("user-agent"), std::nullopt);
}

// A header that could forge further ones never leaves the program.
TEST(HttpClient, AHeaderWithALineBreakIsRefusedUnsent) {
    FakeHttpServer server("127.0.0.1", Transport::Plain);
    const HttpClient client = make_client(trusting_options());
    const std::vector<HttpHeader> forged[] = {
        {{"Accept", "text/plain\r\nX-Forged: 1"}},
        {{"Accept\nX-Forged", "1"}},
        {{"Accept: text/plain", "x"}},
        {{"Accept", std::string("text/plain\0X-Forged: 1", 23)}},
    };
    for (const auto& headers : forged) {
        server.push(FakeAnswer::text(200, "sent", "text/plain"));
        auto response = client.get(server.base_url() + "/", headers);
        ASSERT_FALSE(response) << headers.at(0).first << ": " << headers.at(0).second;
        EXPECT_EQ(response.error().kind, HttpFailure::Failed);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, AServerTheClientDoesNotTrustIsUnreachable) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    HttpClientOptions options(kBodyLimit);
    options.request_limit = std::chrono::seconds(10);
    auto response = make_client(options).get(server.base_url() + "/");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpFailure::Unreachable);
    EXPECT_FALSE(response.error().text.empty());
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpClient, RedirectsFollowOnlyWhereThePolicySays) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    const std::string base = server.base_url();
    server.set_responder([](const auto& request) {
        if (request.target == "/one") return redirect_to("/two");  // relative: made absolute
        if (request.target == "/two") return redirect_to("/three");
        return FakeAnswer::text(200, "at " + request.target, "text/plain");
    });

    // No policy: the redirect answer is the answer.
    auto response = make_client(trusting_options()).get(base + "/one");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 302);
    EXPECT_EQ(response->header("location"), "/two");
    EXPECT_EQ(response->body, "moved");
    EXPECT_EQ(server.request_count(), 1u);

    std::vector<std::vector<std::string>> asked;
    HttpClientOptions options = trusting_options();
    options.follow_redirect = [&](std::span<const std::string> visited, std::string_view next) {
        std::vector<std::string> call(visited.begin(), visited.end());
        call.emplace_back(next);
        asked.push_back(call);
        return true;
    };
    response = make_client(options).get(base + "/one");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "at /three");
    EXPECT_EQ(response->url, base + "/three");
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{base + "/one", base + "/two"},
                                                            {base + "/one", base + "/two", base + "/three"}}));
}

TEST(HttpClient, BodyLimitRefusesLongerAnswers) {
    FakeHttpServer server;
    server.set_responder([](const auto& request) {
        FakeAnswer answer = FakeAnswer::text(200, std::string(request.target == "/exact" ? 10 : 11, 'x'), "text/plain");
        if (request.target == "/chunked") answer.framing = Framing::Chunked;  // no length announced
        return answer;
    });
    const HttpClient client = make_client(HttpClientOptions(10));
    auto response = client.get(server.base_url() + "/exact");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body.size(), 10u);
    for (const char* path : {"/announced", "/chunked"}) {
        response = client.get(server.base_url() + path);
        ASSERT_FALSE(response) << path;
        EXPECT_EQ(response.error().kind, HttpFailure::TooLarge) << path;
    }

    // Streamed, the sink is never handed a byte past the limit; it sees the head of an
    // answer that announces more, so it may stop early on its own.
    for (const char* path : {"/exact", "/announced", "/chunked"}) {
        SCOPED_TRACE(path);
        std::string received;
        response = client.get_streamed(server.base_url() + path, {}, [&](const HttpResponse&, std::string_view piece) {
            received += piece;
            return true;
        });
        EXPECT_LE(received.size(), 10u);
        if (std::string_view(path) == "/exact") {
            EXPECT_TRUE(response);
            EXPECT_EQ(received.size(), 10u);
        } else {
            ASSERT_FALSE(response);
            EXPECT_EQ(response.error().kind, HttpFailure::TooLarge);
        }
    }
    std::optional<std::string> announced;
    response =
        client.get_streamed(server.base_url() + "/announced", {}, [&](const HttpResponse& head, std::string_view) {
            announced = head.header("content-length");
            return false;
        });
    EXPECT_EQ(announced, "11");

    // No client is made without a limit.
    EXPECT_FALSE(HttpClient::create(HttpClientOptions(0)));
}

TEST(HttpClient, TheRequestLimitEndsASilentServer) {
    FakeHttpServer server;
    FakeAnswer silent;
    silent.silent = true;
    server.push(silent);
    HttpClientOptions options(kBodyLimit);
    options.request_limit = std::chrono::milliseconds(300);
    auto response = make_client(options).get(server.base_url() + "/");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, HttpFailure::TimedOut);
}

TEST(HttpClient, ConnectToAnAddressKeepsTheHostName) {
    FakeHttpServer server("127.0.0.2", Transport::Tls);
    server.push(FakeAnswer::text(200, "ok", "text/plain"));
    HttpClientOptions options = trusting_options();
    options.connect_to = {{"localhost", "127.0.0.2"}};
    const std::string url = "https://localhost:" + std::to_string(server.port()) + "/";
    auto response = make_client(options).get(url);
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->body, "ok");
    EXPECT_EQ(server.requests().at(0).header("host"), "localhost:" + std::to_string(server.port()));
}

TEST(HttpClient, OnlyHttpAndHttpsAndWellFormedOptions) {
    const HttpClient client = make_client(HttpClientOptions(kBodyLimit));
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        auto response = client.get(url);
        ASSERT_FALSE(response) << url;
        EXPECT_EQ(response.error().kind, HttpFailure::Failed) << url;
    }

    HttpClientOptions options(kBodyLimit);
    options.connect_to = {{"host:443", "127.0.0.1"}};
    EXPECT_FALSE(HttpClient::create(options));
    options.connect_to = {{"localhost", "1.2.3.4:80"}};
    EXPECT_FALSE(HttpClient::create(options));
    options.connect_to = {{"localhost", "[::1]"}};
    EXPECT_TRUE(HttpClient::create(options));
    options.ca_file = "/nonexistent/ca.pem";
    EXPECT_FALSE(HttpClient::create(options));
}

}  // namespace
}  // namespace quillon::app::desktop
