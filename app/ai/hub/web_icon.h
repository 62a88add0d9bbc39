#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/hub/web_icon_types.h"
#include "app/desktop/http_client.h"

// The fetch pool of application icons: for each application of a list, the icon its web
// site offers, a few sites at a time, through one HTTP client made for the call.
namespace quillon::app::ai::hub {

// Makes the client of one call.
using HttpClientMaker = std::function<std::expected<desktop::HttpClient, std::string>(desktop::HttpClientOptions)>;

// The sites fetched at the same time.
inline constexpr std::size_t kIconFetchThreads = 4;

// Follows a redirect only to an https address, and only while fewer than three addresses
// were visited: a chain is followed for at most two redirects.
bool https_redirect_rule(std::span<const std::string> visited, std::string_view next);

// The most of an icon that is read; a longer icon is not taken (a cut picture is broken).
inline constexpr std::size_t kIconBodyLimit = 512 * 1024;

// The most of a site's home page that is read; a longer page is searched up to here.
inline constexpr std::size_t kIconPageLimit = 256 * 1024;

// The client settings of the pool: "Quillon/<version>" as user agent, 6 s per request,
// redirects by https_redirect_rule, answer bodies of at most kIconBodyLimit. A streamed
// answer is not refused for the length it announces, so fetch_limited cuts a long home
// page at kIconPageLimit rather than losing it.
desktop::HttpClientOptions icon_client_options();

// Runs `worker` for every item, in groups of kIconFetchThreads threads, each group after
// the previous one has ended; blocks until every item was tried. The result keeps the
// items' order and leaves out the items that gave nothing (a worker that throws gives
// nothing). When the client cannot be made, nothing is tried and the result is empty.
std::vector<FetchedIcon> fetch_app_icons(std::span<const AppSite> items, const SiteIconWorker& worker,
                                         const HttpClientMaker& make_client = desktop::HttpClient::create);

// The start of an answer body, read up to a limit.
struct LimitedBody {
    std::string bytes;    // at most the limit
    bool longer = false;  // the body went on past the limit

    friend bool operator==(const LimitedBody&, const LimitedBody&) = default;
};

// A GET of an https address through `client`, keeping at most `limit` bytes of the body
// and stopping the transfer once it has more. None for an address that is not https or
// not well-formed (no request is made), a failed request or a status outside 200..299
// (a redirect the client did not follow included).
std::optional<LimitedBody> fetch_limited(const desktop::HttpClient& client, std::string_view url, std::size_t limit);

// "https://" and the address's host part (user information and port kept), for an
// address that starts with "https://" exactly and has a host part; otherwise none.
std::optional<std::string> site_root(std::string_view url);

// The picture format the first bytes announce (PNG, JPEG, WebP, GIF or ICO), or none.
std::optional<IconImageKind> sniff_image_format(std::string_view bytes);

// The value of attribute `name` (lower case) in the text of one HTML tag, from its "<" up
// to its ">": quoted or bare, with its letter case as written. None when the tag has no
// such attribute, the value is missing or its quote is not closed.
std::optional<std::string> html_attribute(std::string_view tag, std::string_view name);

// The https address an icon link's `href` points at, seen from the page at `page_url`;
// none for another scheme, a data address or a page without a site root.
std::optional<std::string> resolve_icon_href(std::string_view href, std::string_view page_url);

// The best icon the head of `page` announces, as an address: an apple-touch icon before
// any other, then the largest declared size (512 at most), the earlier link on a tie;
// SVG icons are left out. The head is the text before "</head>", or the whole page.
std::optional<std::string> best_icon_link(std::string_view page, std::string_view page_url);

// The icon of one site: the best icon its home page announces, else its root's
// "/apple-touch-icon.png", else its "/favicon.ico"; the first candidate that is a picture
// of a known format, read whole, is the icon. None, without any request, for a site
// address without an https root. The pool's site worker.
std::optional<FetchedIcon> web_icon_worker(const desktop::HttpClient& client, const std::string& site,
                                           const std::string& name);

// Whether `name` may name a file of the icon cache: 1 to 80 bytes of UTF-8, all of them
// letters or digits.
bool is_icon_cache_name(std::string_view name);

}  // namespace quillon::app::ai::hub
