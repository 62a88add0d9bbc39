/*
 * Fetches application icons in groups of up to kIconFetchThreads threads that share one HTTP
 * client. fetch_app_icons makes the client from icon_client_options, whose redirects go through
 * https_redirect_rule, and runs each item through try_site, which turns exceptions into an empty
 * result. A group is joined before its results are collected and before the next one starts.
 */
#include "app/ai/web_icon.h"

#include <exception>
#include <thread>

#include "core/log.h"
#include "core/sys/thread.h"

namespace quillon::app::ai {
namespace {

constexpr std::string_view kLog = "quillon::web_icon";

// One item's worker, on whichever thread runs it; an escaping error counts as no icon.
std::optional<FetchedIcon> try_site(const SiteIconWorker& worker, const desktop::HttpClient& client,
                                    const AppSite& item) {
    // An exception that left a std::thread's function would end the whole process, so nothing may
    // escape from here.
    try {
        return worker(client, item.site, item.name);
    } catch (const std::exception& error) {
        QLOG_WARN(kLog, "the icon of {} failed: {}", item.name, error.what());
    } catch (...) {
        QLOG_WARN(kLog, "the icon of {} failed", item.name);
    }
    return std::nullopt;
}

}  // namespace

bool https_redirect_rule(std::span<const std::string> visited, std::string_view next) {
    return visited.size() < 3 && next.starts_with("https://");
}

desktop::HttpClientOptions icon_client_options() {
    desktop::HttpClientOptions options;
    options.user_agent = std::string("Quillon/") + QUILLON_VERSION;
    options.request_limit = std::chrono::seconds(6);
    options.body_limit = kIconBodyLimit;
    options.follow_redirect = https_redirect_rule;
    return options;
}

std::vector<FetchedIcon> fetch_app_icons(std::span<const AppSite> items, const SiteIconWorker& worker,
                                         const HttpClientMaker& make_client) {
    std::vector<FetchedIcon> icons;
    if (items.empty()) return icons;
    auto client = make_client(icon_client_options());
    if (!client) {
        QLOG_WARN(kLog, "no HTTP client for application icons: {}", client.error());
        return icons;
    }
    for (std::size_t start = 0; start < items.size(); start += kIconFetchThreads) {
        // The minimum keeps the last group inside the list: with 9 items, start 8 gives min(4, 1)
        // = 1.
        const std::span<const AppSite> group = items.subspan(start, std::min(kIconFetchThreads, items.size() - start));
        // Each item owns its slot, so the order of the results is the order of the items
        // whichever thread ends first.
        std::vector<std::optional<FetchedIcon>> found(group.size());
        std::vector<std::thread> threads;
        // With the space reserved, push_back cannot reallocate and throw while threads are
        // running; destroying a joinable std::thread terminates the process.
        threads.reserve(group.size());
        for (std::size_t i = 0; i < group.size(); ++i) {
            // `item` and `slot` are bound to their elements now, because `i` changes while the
            // thread runs. The references stay valid as the group is joined before `found` goes
            // away.
            auto thread = try_spawn_named_thread("web icon", [&worker, &client, &item = group[i], &slot = found[i]] {
                slot = try_site(worker, *client, item);
            });
            if (thread) {
                threads.push_back(std::move(*thread));
            } else {
                QLOG_WARN(kLog, "no thread for the icon of {}: {}", group[i].name, thread.error());
                // Without a thread the item runs on the calling thread, so it is slower but not
                // lost.
                found[i] = try_site(worker, *client, group[i]);
            }
        }
        for (std::thread& thread : threads) thread.join();
        for (std::optional<FetchedIcon>& icon : found)
            if (icon) icons.push_back(std::move(*icon));
    }
    return icons;
}

}  // namespace quillon::app::ai
