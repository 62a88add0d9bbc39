/*
 * Checks the icon fetch pool end to end against local fake HTTP servers, plus the client settings
 * on their own. Most tests set a responder keyed on the request path, build a list of AppSite
 * items, and call fetch_app_icons with trusting_client as the client maker and either page_worker
 * or a worker that wraps it. They then compare the returned names or bytes, and what the server
 * recorded, with what was expected. Responders and workers may run on several threads at once, so
 * whatever they share is atomic or guarded by a mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ai/web_icon.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace quillon::app::ai {
namespace {

using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::RecordedRequest;
using lumenforge::test_support::test_ca_file;
using lumenforge::test_support::Transport;

const std::string png_magic = "\x89PNG\r\n\x1a\n";

// The pool's own client settings, trusting the test authority.
std::expected<desktop::HttpClient, std::string> trusting_client(desktop::HttpClientOptions options) {
    // fetch_app_icons passes in the result of icon_client_options(), and only the authority file
    // is replaced here, so the tests run under the pool's real body limit, request limit and
    // redirect rule.
    options.ca_file = test_ca_file();
    return desktop::HttpClient::create(std::move(options));
}

// A worker that asks the site's page for its icon: a PNG answer is the icon; anything
// else (a redirect included) is none.
std::optional<FetchedIcon> page_worker(const desktop::HttpClient& client, const std::string& site,
                                       const std::string& name) {
    auto response = client.get(site);
    // The client follows permitted redirects itself, so a 302 that arrives here is one it declined
    // to follow. The body check matters as well: an HTML page answered with status 200 must not
    // count as an icon.
    if (!response || response->status != 200 || !response->body.starts_with(png_magic)) return std::nullopt;
    return FetchedIcon{name, IconImageKind::Png, response->body};
}

FakeAnswer png_answer(const std::string& tag, std::chrono::milliseconds delay) {
    // The tag after the magic makes each body distinct, so a test can tell which request an icon
    // came from.
    FakeAnswer answer = FakeAnswer::text(200, png_magic + tag, "image/png");
    answer.head_delay = delay;
    return answer;
}

std::vector<std::string> names_of(const std::vector<FetchedIcon>& icons) {
    std::vector<std::string> names;
    for (const FetchedIcon& icon : icons) names.push_back(icon.name);
    return names;
}

TEST(FetchAppIcons, NineSitesRunFourAtATimeAndKeepTheirOrder) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    // Earlier sites answer later, so threads end out of order.
    server.set_responder([](const RecordedRequest& request) {
        // "/site/" is six characters long, so the rest of the target is the item number.
        const int site = std::stoi(request.target.substr(6));  // "/site/<n>"
        // Within a group the delays fall from 260 ms for site 0 (100 + 40 * 4) to 140 ms for site
        // 3 (100 + 40 * 1). Even the shortest is meant to be long enough for the four requests to
        // overlap.
        return png_answer(std::to_string(site), std::chrono::milliseconds(100 + 40 * (4 - site % 4)));
    });
    std::vector<AppSite> items;
    for (int i = 0; i < 9; ++i)
        items.push_back({"app " + std::to_string(i), server.base_url() + "/site/" + std::to_string(i)});

    const std::vector<FetchedIcon> icons = fetch_app_icons(items, page_worker, trusting_client);
    // This has to be an ASSERT, since the loop below indexes nine elements and would read past the
    // end of a shorter result.
    ASSERT_EQ(icons.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(icons[i].name, "app " + std::to_string(i));
        EXPECT_EQ(icons[i].bytes, png_magic + std::to_string(i));
    }
    // Equality checks both sides: more than 4 would mean the groups overlap, fewer that the sites
    // of a group are not fetched in parallel.
    EXPECT_EQ(server.max_in_flight(), 4u);
    // Groups of 4, 4 and 1: a group's requests all come before the next group's.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 9u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const int site = std::stoi(requests[i].target.substr(6));
        // Inside a group the arrival order is free, so only the group numbers are compared: sites
        // 0 to 3 must fill positions 0 to 3, sites 4 to 7 positions 4 to 7, and site 8 comes last.
        EXPECT_EQ(static_cast<std::size_t>(site) / 4, i / 4) << requests[i].target;
        EXPECT_EQ(requests[i].header("user-agent"), std::string("Quillon/") + QUILLON_VERSION);
    }
}

TEST(FetchAppIcons, SitesWithoutIconAndFailingWorkersAreLeftOut) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    server.set_responder([](const RecordedRequest& request) {
        if (request.target == "/plain") return FakeAnswer::text(200, "<html></html>", "text/html");
        return png_answer(request.target, {});
    });
    // Covers each way an item can yield nothing: a page that is no PNG, a standard exception, a
    // thrown int that only a catch-all can take, and a refused connection. The seven items span
    // two groups, so failures in the first must not keep the second from running.
    const SiteIconWorker worker = [](const desktop::HttpClient& client, const std::string& site,
                                     const std::string& name) {
        if (name == "throws") throw std::runtime_error("a worker bug");
        if (name == "throws anything") throw 7;
        return page_worker(client, site, name);
    };
    const std::string base = server.base_url();
    const std::vector<AppSite> items = {
        {"first", base + "/a"}, {"no icon", base + "/plain"},     {"throws", base + "/b"},
        {"third", base + "/c"}, {"throws anything", base + "/d"}, {"unreachable", "https://127.0.0.1:1/"},
        {"last", base + "/e"},
    };
    const std::vector<FetchedIcon> icons = fetch_app_icons(items, worker, trusting_client);
    EXPECT_EQ(names_of(icons), (std::vector<std::string>{"first", "third", "last"}));
}

TEST(FetchAppIcons, ABodyPastTheLimitIsRefused) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    // The magic counts towards the limit, so the padding is kIconBodyLimit minus its 8 bytes. The
    // body is then exactly 524288 bytes long, and one more "x" puts "/over" a single byte past the
    // limit.
    const std::string at_limit = png_magic + std::string(kIconBodyLimit - png_magic.size(), 'x');
    server.set_responder([&](const RecordedRequest& request) {
        return FakeAnswer::text(200, request.target == "/over" ? at_limit + "x" : at_limit, "image/png");
    });
    const std::vector<AppSite> items = {{"at limit", server.base_url() + "/at"}, {"over", server.base_url() + "/over"}};
    const std::vector<FetchedIcon> icons = fetch_app_icons(items, page_worker, trusting_client);
    EXPECT_EQ(names_of(icons), (std::vector<std::string>{"at limit"}));
}

TEST(FetchAppIcons, RedirectsOnlyTwiceAndOnlyToHttps) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    // Listens without TLS, so its base_url() is the http address that the redirect rule has to
    // turn down.
    FakeHttpServer plain;
    const std::string base = server.base_url();
    const auto redirect = [](const std::string& location) {
        FakeAnswer answer = FakeAnswer::text(302, "", "text/plain");
        answer.headers.emplace_back("Location", location);
        return answer;
    };
    server.set_responder([&](const RecordedRequest& request) {
        if (request.target == "/r1") return redirect(base + "/r2");
        if (request.target == "/r2") return redirect(base + "/r3");
        if (request.target == "/r3") return redirect(base + "/r4");
        // The relative location must be resolved against the https page before the rule sees it.
        // The path is then /two-hops, /r3, /r4: two redirects, with the PNG at the end.
        if (request.target == "/two-hops") return redirect("/r3");
        if (request.target == "/to-http") return redirect(plain.base_url() + "/icon");
        return png_answer(request.target, {});
    });
    plain.set_responder([](const RecordedRequest&) { return png_answer("plain", {}); });

    std::vector<std::pair<std::string, int>> seen;  // what each worker was handed
    std::mutex seen_mutex;
    const SiteIconWorker worker = [&](const desktop::HttpClient& client, const std::string& site,
                                      const std::string& name) {
        auto response = client.get(site);
        // The two items run on separate threads and both append to `seen`. The lock is held until
        // the lambda returns, so the page_worker call below is serialized too.
        std::lock_guard lock(seen_mutex);
        seen.emplace_back(name, response ? response->status : -1);
        if (response && response->status == 302) {
            // A refused redirect comes back as the 302 itself. From /r1 the client goes on to /r2
            // and /r3, has then visited three addresses, and stops at the answer that points to
            // /r4.
            EXPECT_EQ(response->header("location"), name == "third" ? base + "/r4" : plain.base_url() + "/icon");
        }
        return page_worker(client, site, name);
    };
    const std::vector<AppSite> items = {{"third", base + "/r1"}, {"to http", base + "/to-http"}};
    EXPECT_TRUE(fetch_app_icons(items, worker, trusting_client).empty());
    // The threads may append in either order, so the list is sorted before it is compared.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"third", 302}, {"to http", 302}}));
    // Zero requests shows that the http address was rejected before anything was sent to it, not
    // after its answer was seen.
    EXPECT_EQ(plain.request_count(), 0u);

    // Two redirects in a row are followed.
    const std::vector<AppSite> two = {{"two", base + "/two-hops"}};
    EXPECT_EQ(names_of(fetch_app_icons(two, page_worker, trusting_client)), std::vector<std::string>{"two"});
}

TEST(FetchAppIcons, NothingToDoOrNoClientSendsNothing) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    std::atomic<int> workers{0};
    const SiteIconWorker worker = [&](const desktop::HttpClient& client, const std::string& site,
                                      const std::string& name) {
        ++workers;
        return page_worker(client, site, name);
    };
    // The maker works here, so it is the empty list alone that keeps the worker from running.
    EXPECT_TRUE(fetch_app_icons({}, worker, trusting_client).empty());

    const HttpClientMaker failing = [](desktop::HttpClientOptions) -> std::expected<desktop::HttpClient, std::string> {
        return std::unexpected(std::string("no TLS here"));
    };
    const std::vector<AppSite> items = {{"a", server.base_url() + "/a"}, {"b", server.base_url() + "/b"}};
    EXPECT_TRUE(fetch_app_icons(items, worker, failing).empty());
    EXPECT_EQ(workers, 0);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(IconClientOptions, TheIconClientsSettings) {
    const desktop::HttpClientOptions options = icon_client_options();
    EXPECT_EQ(options.user_agent, std::string("Quillon/") + QUILLON_VERSION);
    EXPECT_EQ(options.request_limit, std::chrono::seconds(6));
    ASSERT_TRUE(options.follow_redirect);
    const std::vector<std::string> one = {"https://a/"};
    const std::vector<std::string> two = {"https://a/", "https://b/"};
    const std::vector<std::string> three = {"https://a/", "https://b/", "https://c/"};
    // The first argument holds the addresses visited so far, the starting one included: one or two
    // entries still allow another hop, three do not. The last check fails on the scheme alone,
    // since its chain is short enough.
    EXPECT_TRUE(options.follow_redirect(one, "https://b/"));
    EXPECT_TRUE(options.follow_redirect(two, "https://c/"));
    EXPECT_FALSE(options.follow_redirect(three, "https://d/"));
    EXPECT_FALSE(options.follow_redirect(one, "http://b/"));
}

}  // namespace
}  // namespace quillon::app::ai
