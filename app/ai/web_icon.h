#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/http_client.h"

// The fetch pool of application icons: for each application of a list, the icon its web
// site offers, a few sites at a time, through one HTTP client made for the call.
namespace quillon::app::ai {

// One application whose icon is wanted.
struct AppSite {
    std::string name;  // copied into the result, so the caller can match the icon
    std::string site;  // the address of the application's web site
};

enum class IconImageKind : std::uint8_t { Png, Jpeg, WebP, Gif, Ico };

// The icon one site gave.
struct FetchedIcon {
    std::string name;
    IconImageKind kind = IconImageKind::Png;
    std::string bytes;  // the picture file as fetched

    friend bool operator==(const FetchedIcon&, const FetchedIcon&) = default;
};

// What is tried on one site: every request goes through `client`; none when the site
// gave no icon. It may run on several threads at once with the same client.
using SiteIconWorker = std::function<std::optional<FetchedIcon>(const desktop::HttpClient& client,
                                                                const std::string& site, const std::string& name)>;

// Makes the client of one call.
using HttpClientMaker = std::function<std::expected<desktop::HttpClient, std::string>(desktop::HttpClientOptions)>;

// The sites fetched at the same time.
inline constexpr std::size_t kIconFetchThreads = 4;

// Follows a redirect only to an https address, and only while fewer than three addresses
// were visited: a chain is followed for at most two redirects.
bool https_redirect_rule(std::span<const std::string> visited, std::string_view next);

// The longest answer body the pool's client takes: the largest icon read. A site's page
// or icon is outside data, so a longer body is refused (HttpFailure::TooLarge) instead of
// being collected whole.
inline constexpr std::uint64_t kIconBodyLimit = 512 * 1024;

// The client settings of the pool: "Quillon/<version>" as user agent, 6 s per request,
// answer bodies up to kIconBodyLimit, redirects by https_redirect_rule.
desktop::HttpClientOptions icon_client_options();

// Runs `worker` for every item, in groups of kIconFetchThreads threads, each group after
// the previous one has ended; blocks until every item was tried. The result keeps the
// items' order and leaves out the items that gave nothing (a worker that throws gives
// nothing). When the client cannot be made, nothing is tried and the result is empty.
std::vector<FetchedIcon> fetch_app_icons(std::span<const AppSite> items, const SiteIconWorker& worker,
                                         const HttpClientMaker& make_client = desktop::HttpClient::create);

}  // namespace quillon::app::ai
