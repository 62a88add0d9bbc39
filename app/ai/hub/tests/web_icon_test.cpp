#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ai/hub/web_icon.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace quillon::app::ai::hub {
namespace {

using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::Framing;
using lumenforge::test_support::RecordedRequest;
using lumenforge::test_support::test_ca_file;
using lumenforge::test_support::Transport;

const std::string png_magic = "\x89PNG\r\n\x1a\n";

// The pool's own client settings, trusting the test authority.
std::expected<desktop::HttpClient, std::string> trusting_client(desktop::HttpClientOptions options) {
    options.ca_file = test_ca_file();
    return desktop::HttpClient::create(std::move(options));
}

// A worker that asks the site's page for its icon: a PNG answer is the icon; anything
// else (a redirect included) is none.
std::optional<hub::FetchedIcon> page_worker(const desktop::HttpClient& client, const std::string& site,
                                            const std::string& name) {
    auto response = client.get(site);
    if (!response || response->status != 200 || !response->body.starts_with(png_magic)) return std::nullopt;
    return hub::FetchedIcon{name, hub::IconImageKind::Png, response->body};
}

FakeAnswer png_answer(const std::string& tag, std::chrono::milliseconds delay) {
    FakeAnswer answer = FakeAnswer::text(200, png_magic + tag, "image/png");
    answer.head_delay = delay;
    return answer;
}

std::vector<std::string> names_of(const std::vector<hub::FetchedIcon>& icons) {
    std::vector<std::string> names;
    for (const hub::FetchedIcon& icon : icons) names.push_back(icon.name);
    return names;
}

TEST(FetchAppIcons, NineSitesRunFourAtATimeAndKeepTheirOrder) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    // Earlier sites answer later, so threads end out of order.
    server.set_responder([](const RecordedRequest& request) {
        const int site = std::stoi(request.target.substr(6));  // "/site/<n>"
        return png_answer(std::to_string(site), std::chrono::milliseconds(100 + 40 * (4 - site % 4)));
    });
    std::vector<hub::AppSite> items;
    for (int i = 0; i < 9; ++i)
        items.push_back({"app " + std::to_string(i), server.base_url() + "/site/" + std::to_string(i)});

    const std::vector<hub::FetchedIcon> icons = hub::fetch_app_icons(items, page_worker, trusting_client);
    ASSERT_EQ(icons.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(icons[i].name, "app " + std::to_string(i));
        EXPECT_EQ(icons[i].bytes, png_magic + std::to_string(i));
    }
    EXPECT_EQ(server.max_in_flight(), 4u);
    // Groups of 4, 4 and 1: a group's requests all come before the next group's.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 9u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const int site = std::stoi(requests[i].target.substr(6));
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
    const hub::SiteIconWorker worker = [](const desktop::HttpClient& client, const std::string& site,
                                          const std::string& name) {
        if (name == "throws") throw std::runtime_error("a worker bug");
        if (name == "throws anything") throw 7;
        return page_worker(client, site, name);
    };
    const std::string base = server.base_url();
    const std::vector<hub::AppSite> items = {
        {"first", base + "/a"}, {"no icon", base + "/plain"},     {"throws", base + "/b"},
        {"third", base + "/c"}, {"throws anything", base + "/d"}, {"unreachable", "https://127.0.0.1:1/"},
        {"last", base + "/e"},
    };
    const std::vector<hub::FetchedIcon> icons = hub::fetch_app_icons(items, worker, trusting_client);
    EXPECT_EQ(names_of(icons), (std::vector<std::string>{"first", "third", "last"}));
}

TEST(FetchAppIcons, RedirectsOnlyTwiceAndOnlyToHttps) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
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
        if (request.target == "/two-hops") return redirect("/r3");
        if (request.target == "/to-http") return redirect(plain.base_url() + "/icon");
        return png_answer(request.target, {});
    });
    plain.set_responder([](const RecordedRequest&) { return png_answer("plain", {}); });

    std::vector<std::pair<std::string, int>> seen;  // what each worker was handed
    std::mutex seen_mutex;
    const hub::SiteIconWorker worker = [&](const desktop::HttpClient& client, const std::string& site,
                                           const std::string& name) {
        auto response = client.get(site);
        std::lock_guard lock(seen_mutex);
        seen.emplace_back(name, response ? response->status : -1);
        if (response && response->status == 302) {
            EXPECT_EQ(response->header("location"), name == "third" ? base + "/r4" : plain.base_url() + "/icon");
        }
        return page_worker(client, site, name);
    };
    const std::vector<hub::AppSite> items = {{"third", base + "/r1"}, {"to http", base + "/to-http"}};
    EXPECT_TRUE(hub::fetch_app_icons(items, worker, trusting_client).empty());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"third", 302}, {"to http", 302}}));
    EXPECT_EQ(plain.request_count(), 0u);

    // Two redirects in a row are followed.
    const std::vector<hub::AppSite> two = {{"two", base + "/two-hops"}};
    EXPECT_EQ(names_of(hub::fetch_app_icons(two, page_worker, trusting_client)), std::vector<std::string>{"two"});
}

TEST(FetchAppIcons, NothingToDoOrNoClientSendsNothing) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    std::atomic<int> workers{0};
    const hub::SiteIconWorker worker = [&](const desktop::HttpClient& client, const std::string& site,
                                           const std::string& name) {
        ++workers;
        return page_worker(client, site, name);
    };
    EXPECT_TRUE(hub::fetch_app_icons({}, worker, trusting_client).empty());

    const hub::HttpClientMaker failing =
        [](desktop::HttpClientOptions) -> std::expected<desktop::HttpClient, std::string> {
        return std::unexpected(std::string("no TLS here"));
    };
    const std::vector<hub::AppSite> items = {{"a", server.base_url() + "/a"}, {"b", server.base_url() + "/b"}};
    EXPECT_TRUE(hub::fetch_app_icons(items, worker, failing).empty());
    EXPECT_EQ(workers, 0);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(FetchAppIcons, ABodyPastTheLimitIsRefused) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    const std::string at_limit = png_magic + std::string(hub::kIconBodyLimit - png_magic.size(), 'x');
    server.set_responder([&](const RecordedRequest& request) {
        FakeAnswer answer =
            FakeAnswer::text(200, request.target.starts_with("/over") ? at_limit + "x" : at_limit, "image/png");
        // Without a length announced, the body itself runs past the limit.
        if (request.target == "/over/chunked") answer.framing = Framing::Chunked;
        return answer;
    });
    const std::vector<hub::AppSite> items = {{"at limit", server.base_url() + "/at"},
                                             {"over", server.base_url() + "/over"},
                                             {"over, chunked", server.base_url() + "/over/chunked"}};
    const std::vector<hub::FetchedIcon> icons = hub::fetch_app_icons(items, page_worker, trusting_client);
    EXPECT_EQ(names_of(icons), (std::vector<std::string>{"at limit"}));
}

TEST(IconClientOptions, TheIconClientsSettings) {
    const desktop::HttpClientOptions options = hub::icon_client_options();
    EXPECT_EQ(options.body_limit, hub::kIconBodyLimit);
    EXPECT_EQ(options.user_agent, std::string("Quillon/") + QUILLON_VERSION);
    EXPECT_EQ(options.request_limit, std::chrono::seconds(6));
    ASSERT_TRUE(options.follow_redirect);
    const std::vector<std::string> one = {"https://a/"};
    const std::vector<std::string> two = {"https://a/", "https://b/"};
    const std::vector<std::string> three = {"https://a/", "https://b/", "https://c/"};
    EXPECT_TRUE(options.follow_redirect(one, "https://b/"));
    EXPECT_TRUE(options.follow_redirect(two, "https://c/"));
    EXPECT_FALSE(options.follow_redirect(three, "https://d/"));
    EXPECT_FALSE(options.follow_redirect(one, "http://b/"));
}

// The site worker's client: the pool's settings, trusting the test authority.
desktop::HttpClient site_client(std::chrono::milliseconds request_limit = std::chrono::seconds(6)) {
    desktop::HttpClientOptions options = hub::icon_client_options();
    options.request_limit = request_limit;
    options.ca_file = test_ca_file();
    return desktop::HttpClient::create(std::move(options)).value();
}

const std::string ico_magic = std::string("\x00\x00\x01\x00", 4);

FakeAnswer html_answer(std::string body) {
    return FakeAnswer::text(200, std::move(body), "text/html");
}
FakeAnswer not_found() {
    return FakeAnswer::text(404, "<html>not here</html>", "text/html");
}
FakeAnswer redirect_to(const std::string& location) {
    FakeAnswer answer = FakeAnswer::text(302, "<html>moved</html>", "text/html");
    answer.headers.emplace_back("Location", location);
    return answer;
}

std::vector<std::string> targets_of(const FakeHttpServer& server) {
    std::vector<std::string> targets;
    for (const RecordedRequest& request : server.requests()) targets.push_back(request.target);
    return targets;
}

void expect_user_agent_on_every_request(const FakeHttpServer& server) {
    for (const RecordedRequest& request : server.requests())
        EXPECT_EQ(request.header("user-agent"), std::string("Quillon/") + QUILLON_VERSION) << request.target;
}

TEST(FetchLimited, KeepsAtMostTheLimitAndTellsWhetherTheBodyWentOn) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    const std::string base = server.base_url();
    server.set_responder([&](const RecordedRequest& request) {
        if (request.target == "/empty") return FakeAnswer::text(200, "", "text/plain");
        if (request.target == "/at") return FakeAnswer::text(200, std::string(1000, 'a'), "text/plain");
        if (request.target == "/over") return FakeAnswer::text(200, std::string(1001, 'b'), "text/plain");
        if (request.target == "/chunked") {
            FakeAnswer answer = FakeAnswer::text(200, "", "text/plain");
            answer.framing = lumenforge::test_support::Framing::Chunked;
            answer.body.clear();
            for (int i = 0; i < 64; ++i) answer.body.push_back({std::string(4096, 'c')});
            return answer;
        }
        if (request.target == "/moved") return redirect_to(base + "/target");
        if (request.target == "/target") return FakeAnswer::text(200, "abc", "text/plain");
        return not_found();
    });
    const desktop::HttpClient client = site_client();
    EXPECT_EQ(hub::fetch_limited(client, base + "/empty", 1000), (hub::LimitedBody{"", false}));
    EXPECT_EQ(hub::fetch_limited(client, base + "/at", 1000), (hub::LimitedBody{std::string(1000, 'a'), false}));
    EXPECT_EQ(hub::fetch_limited(client, base + "/over", 1000), (hub::LimitedBody{std::string(1000, 'b'), true}));
    EXPECT_EQ(hub::fetch_limited(client, base + "/chunked", 5000), (hub::LimitedBody{std::string(5000, 'c'), true}));
    // The redirect's own body is not part of the answer.
    EXPECT_EQ(hub::fetch_limited(client, base + "/moved", 1000), (hub::LimitedBody{"abc", false}));
    EXPECT_EQ(hub::fetch_limited(client, base + "/missing", 1000), std::nullopt);
    EXPECT_EQ(hub::fetch_limited(client, "https://127.0.0.1:1/", 1000), std::nullopt);

    // Addresses that are not https or not well-formed send nothing.
    const std::size_t sent = server.request_count();
    const std::string port = std::to_string(server.port());
    for (const std::string& url :
         {"http://127.0.0.1:" + port + "/at", "HTTPS://127.0.0.1:" + port + "/at", std::string("https:/"),
          std::string("https://"), base + "/a b", std::string("https://127.0.0.1:99999/at")})
        EXPECT_EQ(hub::fetch_limited(client, url, 1000), std::nullopt) << url;
    EXPECT_EQ(server.request_count(), sent);
}

TEST(WebIconWorker, ASiteWithoutHttpsRootIsNotAsked) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    server.set_responder([](const RecordedRequest&) { return FakeAnswer::text(200, ico_magic, "image/x-icon"); });
    const desktop::HttpClient client = site_client();
    const std::string port = std::to_string(server.port());
    for (const std::string& site : {"http://127.0.0.1:" + port + "/", "HTTPS://127.0.0.1:" + port + "/",
                                    std::string("https://"), "https:///127.0.0.1:" + port})
        EXPECT_EQ(hub::web_icon_worker(client, site, "App"), std::nullopt) << site;
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(WebIconWorker, ThePagesBestLinkIsFetchedFromWhereItPoints) {
    FakeHttpServer site("127.0.0.1", Transport::Tls);
    FakeHttpServer cdn("127.0.0.2", Transport::Tls);
    const std::string touch = png_magic + "touch";
    site.set_responder([&](const RecordedRequest& request) {
        if (request.target == "/app/index.html?x=1")
            return html_answer(
                "<html><HEAD><link rel=\"icon\" sizes=\"32x32\" href=\"img/32.png\">"
                "<LINK REL=\"apple-touch-icon\" HREF=\"//127.0.0.2:" +
                std::to_string(cdn.port()) + "/touch.png\"></head><body></body></html>");
        return FakeAnswer::text(200, png_magic + request.target, "image/png");
    });
    cdn.set_responder([&](const RecordedRequest&) { return FakeAnswer::text(200, touch, "image/png"); });

    const desktop::HttpClient client = site_client();
    EXPECT_EQ(hub::web_icon_worker(client, site.base_url() + "/app/index.html?x=1", "Gimp"),
              (hub::FetchedIcon{"Gimp", hub::IconImageKind::Png, touch}));
    EXPECT_EQ(targets_of(site), std::vector<std::string>{"/app/index.html?x=1"});
    EXPECT_EQ(targets_of(cdn), std::vector<std::string>{"/touch.png"});
    expect_user_agent_on_every_request(site);
    expect_user_agent_on_every_request(cdn);

    // Without the apple-touch link the sized icon, relative to the page's folder, is taken.
    site.set_responder([&](const RecordedRequest& request) {
        if (request.target == "/app/") return html_answer("<link rel=icon sizes=32x32 href=img/32.png>");
        return FakeAnswer::text(200, png_magic + request.target, "image/png");
    });
    EXPECT_EQ(hub::web_icon_worker(client, site.base_url() + "/app/", "Gimp"),
              (hub::FetchedIcon{"Gimp", hub::IconImageKind::Png, png_magic + "/app/img/32.png"}));
}

TEST(WebIconWorker, APageThatTimesOutStillTriesBothFallbacksInOrder) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    server.set_responder([](const RecordedRequest& request) {
        if (request.target == "/") {
            FakeAnswer answer = html_answer("");
            answer.silent = true;
            return answer;
        }
        if (request.target == "/favicon.ico") return FakeAnswer::text(200, ico_magic + "ico", "image/x-icon");
        return not_found();
    });
    const desktop::HttpClient client = site_client(std::chrono::milliseconds(300));
    EXPECT_EQ(hub::web_icon_worker(client, server.base_url() + "/", "App"),
              (hub::FetchedIcon{"App", hub::IconImageKind::Ico, ico_magic + "ico"}));
    EXPECT_EQ(targets_of(server), (std::vector<std::string>{"/", "/apple-touch-icon.png", "/favicon.ico"}));
}

TEST(WebIconWorker, CandidatesThatAreNoPictureOrRedirectBadlyFail) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    FakeHttpServer plain;
    const std::string base = server.base_url();
    plain.set_responder([](const RecordedRequest&) { return FakeAnswer::text(200, png_magic, "image/png"); });
    server.set_responder([&](const RecordedRequest& request) {
        if (request.target == "/") return html_answer("<head><link rel=icon href=/error.png></head>");
        if (request.target == "/error.png") return html_answer("<html>Sorry, something went wrong</html>");
        if (request.target == "/apple-touch-icon.png") return redirect_to(plain.base_url() + "/touch.png");
        if (request.target == "/favicon.ico") return redirect_to(base + "/r1");
        if (request.target == "/r1") return redirect_to(base + "/r2");
        if (request.target == "/r2") return redirect_to(base + "/r3");
        return FakeAnswer::text(200, ico_magic, "image/x-icon");
    });
    const desktop::HttpClient client = site_client();
    EXPECT_EQ(hub::web_icon_worker(client, base + "/", "App"), std::nullopt);
    EXPECT_EQ(targets_of(server),
              (std::vector<std::string>{"/", "/error.png", "/apple-touch-icon.png", "/favicon.ico", "/r1", "/r2"}));
    EXPECT_EQ(plain.request_count(), 0u);
    expect_user_agent_on_every_request(server);

    // Two redirects are followed.
    server.set_responder([&](const RecordedRequest& request) {
        if (request.target == "/favicon.ico") return redirect_to(base + "/r1");
        if (request.target == "/r1") return redirect_to(base + "/r2");
        if (request.target == "/r2") return FakeAnswer::text(200, ico_magic, "image/x-icon");
        return not_found();
    });
    EXPECT_EQ(hub::web_icon_worker(client, base + "/", "App"),
              (hub::FetchedIcon{"App", hub::IconImageKind::Ico, ico_magic}));
}

TEST(WebIconWorker, AnIconPastTheLimitIsSkippedAndOneAtItTaken) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    const std::string big = png_magic + std::string(600'000 - png_magic.size(), 'b');
    const std::string at_limit = png_magic + std::string(hub::kIconBodyLimit - png_magic.size(), 'a');
    server.set_responder([&](const RecordedRequest& request) {
        if (request.target == "/") return html_answer("<link rel=icon href=/big.png>");
        if (request.target == "/big.png") return FakeAnswer::text(200, big, "image/png");
        if (request.target == "/apple-touch-icon.png") return FakeAnswer::text(200, at_limit, "image/png");
        return not_found();
    });
    const desktop::HttpClient client = site_client();
    EXPECT_EQ(hub::web_icon_worker(client, server.base_url() + "/", "App"),
              (hub::FetchedIcon{"App", hub::IconImageKind::Png, at_limit}));
    EXPECT_EQ(targets_of(server), (std::vector<std::string>{"/", "/big.png", "/apple-touch-icon.png"}));
}

TEST(WebIconWorker, ALongPageIsSearchedUpToItsLimit) {
    FakeHttpServer server("127.0.0.1", Transport::Tls);
    for (const std::size_t page_size : {std::size_t{300 * 1024}, std::size_t{1024 * 1024}}) {
        // The sized link lies in the first 256 KiB; the apple-touch link past them is not seen.
        std::string page = "<html><head><title>x</title><link rel=icon sizes=16x16 href=/early.png>";
        page += std::string(hub::kIconPageLimit - 1000 - page.size(), ' ');
        page += "<link rel=icon sizes=32x32 href=/near.png>";
        page += std::string(hub::kIconPageLimit + 8 * 1024 - page.size(), ' ');
        page += "<link rel=apple-touch-icon href=/late.png></head>";
        page += std::string(page_size - page.size(), ' ');
        server.set_responder([&](const RecordedRequest& request) {
            if (request.target == "/") return html_answer(page);
            return FakeAnswer::text(200, png_magic + request.target, "image/png");
        });
        EXPECT_EQ(hub::web_icon_worker(site_client(), server.base_url() + "/", "App"),
                  (hub::FetchedIcon{"App", hub::IconImageKind::Png, png_magic + "/near.png"}))
            << page_size;
    }
}

TEST(WebIconWorker, ThePoolGivesTheIconsOfTwoSitesInOrder) {
    FakeHttpServer first("127.0.0.1", Transport::Tls);
    FakeHttpServer second("127.0.0.2", Transport::Tls);
    first.set_responder([](const RecordedRequest& request) {
        if (request.target == "/favicon.ico") return FakeAnswer::text(200, ico_magic + "first", "image/x-icon");
        return not_found();
    });
    second.set_responder([](const RecordedRequest& request) {
        if (request.target == "/") return html_answer("<link rel=apple-touch-icon href=/t.gif>");
        if (request.target == "/t.gif") return FakeAnswer::text(200, "GIF89a second", "image/gif");
        return not_found();
    });
    const std::vector<hub::AppSite> items = {
        {"Alpha", first.base_url() + "/"}, {"Nothing", "http://127.0.0.1:1/"}, {"Beta", second.base_url()}};
    EXPECT_EQ(hub::fetch_app_icons(items, hub::web_icon_worker, trusting_client),
              (std::vector<hub::FetchedIcon>{{"Alpha", hub::IconImageKind::Ico, ico_magic + "first"},
                                             {"Beta", hub::IconImageKind::Gif, "GIF89a second"}}));
}

}  // namespace
}  // namespace quillon::app::ai::hub