#include "app/ai/hub/web_icon.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <thread>

#include "core/ascii.h"
#include "core/log.h"
#include "core/sys/thread.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::ai::hub {
namespace {

constexpr std::string_view kLog = "quillon::web_icon";

// One item's worker, on whichever thread runs it; an escaping error counts as no icon.
std::optional<FetchedIcon> try_site(const SiteIconWorker& worker, const desktop::HttpClient& client,
                                    const AppSite& item) {
    try {
        return worker(client, item.site, item.name);
    } catch (const std::exception& error) {
        QLOG_WARN(kLog, "the icon of {} failed: {}", item.name, error.what());
    } catch (...) {
        QLOG_WARN(kLog, "the icon of {} failed", item.name);
    }
    return std::nullopt;
}

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHtmlSpace = " \t\n\r\f\v";

// The score an apple-touch icon gets over any declared size.
constexpr std::uint32_t kAppleTouchBonus = 10'000;
constexpr std::uint32_t kLargestCountedSize = 512;

bool is_2xx(int status) {
    return status >= 200 && status <= 299;
}

// Whether libcurl's URL parser takes `url` as an absolute address.
bool is_well_formed_url(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) return false;
    const std::unique_ptr<CURLU, void (*)(CURLU*)> handle(curl_url(), curl_url_cleanup);
    if (!handle) return false;
    const std::string text(url);
    return curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
}

// The size a link's `sizes` attribute declares: the number before the first "x"
// ("48x48" → 48), at most 512; 0 without one or for anything else ("any", "-1", "32X32").
std::uint32_t declared_size(const std::optional<std::string>& sizes) {
    if (!sizes) return 0;
    std::string_view number = trim(std::string_view(*sizes).substr(0, sizes->find('x')));
    if (number.starts_with('+')) number.remove_prefix(1);
    std::uint32_t value = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (number.empty() || error != std::errc() || stop != end) return 0;
    return std::min(value, kLargestCountedSize);
}

}  // namespace

bool https_redirect_rule(std::span<const std::string> visited, std::string_view next) {
    return visited.size() < 3 && next.starts_with("https://");
}

desktop::HttpClientOptions icon_client_options() {
    desktop::HttpClientOptions options(kIconBodyLimit);
    options.user_agent = std::string("Quillon/") + QUILLON_VERSION;
    options.request_limit = std::chrono::seconds(6);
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
        const std::span<const AppSite> group = items.subspan(start, std::min(kIconFetchThreads, items.size() - start));
        // Each item owns its slot, so the order of the results is the order of the items
        // whichever thread ends first.
        std::vector<std::optional<FetchedIcon>> found(group.size());
        std::vector<std::thread> threads;
        threads.reserve(group.size());
        for (std::size_t i = 0; i < group.size(); ++i) {
            auto thread = try_spawn_named_thread("web icon", [&worker, &client, &item = group[i], &slot = found[i]] {
                slot = try_site(worker, *client, item);
            });
            if (thread) {
                threads.push_back(std::move(*thread));
            } else {
                QLOG_WARN(kLog, "no thread for the icon of {}: {}", group[i].name, thread.error());
                found[i] = try_site(worker, *client, group[i]);
            }
        }
        for (std::thread& thread : threads) thread.join();
        for (std::optional<FetchedIcon>& icon : found)
            if (icon) icons.push_back(std::move(*icon));
    }
    return icons;
}

std::optional<LimitedBody> fetch_limited(const desktop::HttpClient& client, std::string_view url, std::size_t limit) {
    if (url.size() < kHttps.size() || !url.starts_with(kHttps) || !is_well_formed_url(url)) return std::nullopt;
    LimitedBody body;
    const auto sink = [&](const desktop::HttpResponse& head, std::string_view piece) {
        // A redirect's own body comes here too and is passed over; any other answer but a
        // success gives nothing, so its body is not waited for.
        if (!is_2xx(head.status)) return head.status >= 300 && head.status <= 399;
        if (piece.size() > limit - body.bytes.size()) {
            body.bytes.append(piece.substr(0, limit - body.bytes.size()));
            body.longer = true;
            return false;  // the rest is not wanted: the transfer ends here
        }
        body.bytes.append(piece);
        return true;
    };
    const auto response = client.get_streamed(url, {}, sink);
    // The transfer that was stopped at the limit ends with an error of its own; it was a
    // success answer, since only those reach the limit.
    if (!response) return body.longer ? std::optional(std::move(body)) : std::nullopt;
    if (!is_2xx(response->status)) return std::nullopt;
    return body;
}

std::optional<std::string> site_root(std::string_view url) {
    if (!url.starts_with(kHttps)) return std::nullopt;
    const std::string_view rest = url.substr(kHttps.size());
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty()) return std::nullopt;
    return std::string(kHttps) + std::string(host);
}

std::optional<IconImageKind> sniff_image_format(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const bool jpeg = bytes.size() >= 3 && byte(0) == 0xFF && byte(1) == 0xD8 && byte(2) == 0xFF;
    if (bytes.size() < 4) return jpeg ? std::optional(IconImageKind::Jpeg) : std::nullopt;
    if (bytes.starts_with("\x89PNG")) return IconImageKind::Png;
    if (jpeg) return IconImageKind::Jpeg;
    if (bytes.starts_with("GIF8")) return IconImageKind::Gif;
    if (byte(0) != 0) {
        if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return IconImageKind::WebP;
        return std::nullopt;
    }
    if (byte(1) == 0x00 && byte(2) == 0x01 && byte(3) == 0x00) return IconImageKind::Ico;
    return std::nullopt;
}

std::optional<std::string> html_attribute(std::string_view tag, std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::string lower = ascii_lower(tag);
    for (std::size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + name.size())) {
        // "rel" in "data-rel" or in a value is not the attribute.
        const bool starts = at == 0 || kHtmlSpace.find(lower[at - 1]) != std::string_view::npos ||
                            lower[at - 1] == '"' || lower[at - 1] == '\'';
        const std::size_t equals = at + name.size();
        if (!starts || equals >= lower.size() || lower[equals] != '=') continue;
        const std::size_t value = equals + 1;
        if (value >= tag.size()) return std::nullopt;
        const char quote = tag[value];
        if (quote == '"' || quote == '\'') {
            const std::size_t close = tag.find(quote, value + 1);
            if (close == std::string_view::npos) return std::nullopt;
            return std::string(tag.substr(value + 1, close - value - 1));
        }
        const std::size_t end = tag.find_first_of(" \t\n\r\f\v>", value);
        return std::string(tag.substr(value, end == std::string_view::npos ? std::string_view::npos : end - value));
    }
    return std::nullopt;
}

std::optional<std::string> resolve_icon_href(std::string_view href, std::string_view page_url) {
    href = trim(href);
    if (href.starts_with(kHttps)) return std::string(href);
    if (href.find("://") != std::string_view::npos || href.starts_with("data:")) return std::nullopt;
    if (href.starts_with("//")) return std::string(kHttps) + std::string(href.substr(2));
    const std::optional<std::string> root = site_root(page_url);
    if (!root) return std::nullopt;
    if (href.starts_with('/')) return *root + std::string(href);
    // The page's folder: up to the last "/" of its path, never less than the root (the
    // root is where page_url starts).
    const std::string_view path = page_url.substr(0, page_url.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    const std::string_view base =
        slash != std::string_view::npos && slash >= root->size() ? page_url.substr(0, slash) : *root;
    return std::string(base) + "/" + std::string(href);
}

std::optional<std::string> best_icon_link(std::string_view page, std::string_view page_url) {
    // Offsets found in the lower-cased copy index the page as written: ASCII lower-casing
    // keeps every byte in its place.
    const std::string lower_page = ascii_lower(page);
    const std::size_t head_end = lower_page.find("</head>");
    const std::string_view head = page.substr(0, head_end);
    const std::string_view lower_head = std::string_view(lower_page).substr(0, head_end);

    std::optional<std::string> best;
    std::uint32_t best_score = 0;
    for (std::size_t at = lower_head.find("<link"); at != std::string_view::npos; at = lower_head.find("<link", at)) {
        const std::size_t close = lower_head.find('>', at);
        const std::string_view tag = head.substr(at, close == std::string_view::npos ? close : close - at);
        at = close == std::string_view::npos ? head.size() : close;

        const std::optional<std::string> rel = html_attribute(tag, "rel");
        if (!rel) continue;
        const std::string lower_rel = ascii_lower(*rel);
        // Some word of rel holds "icon" ("icon", "shortcut icon", "apple-touch-icon"):
        // "icon" holds no white space, so this is "icon" anywhere in the value.
        if (lower_rel.find("icon") == std::string::npos) continue;
        const std::optional<std::string> href = html_attribute(tag, "href");
        if (!href) continue;
        std::optional<std::string> address = resolve_icon_href(*href, page_url);
        if (!address) continue;
        std::string path = ascii_lower(*address);
        path.resize(std::min(path.size(), path.find_first_of("?#")));
        if (path.size() > 3 && path.ends_with(".svg")) continue;  // not a picture format the cache takes

        std::uint32_t score = declared_size(html_attribute(tag, "sizes"));
        if (lower_rel.find("apple-touch-icon") != std::string::npos) score += kAppleTouchBonus;
        if (!best || score > best_score) {
            best = std::move(address);
            best_score = score;
        }
    }
    return best;
}

std::optional<FetchedIcon> web_icon_worker(const desktop::HttpClient& client, const std::string& site,
                                           const std::string& name) {
    const std::optional<std::string> root = site_root(site);
    if (!root) return std::nullopt;
    std::vector<std::string> candidates;
    // A page longer than the limit is cut: its head is at its start.
    if (const std::optional<LimitedBody> page = fetch_limited(client, site, kIconPageLimit)) {
        if (std::optional<std::string> link = best_icon_link(lossy_utf8(page->bytes), site))
            candidates.push_back(std::move(*link));
    }
    candidates.push_back(*root + "/apple-touch-icon.png");
    candidates.push_back(*root + "/favicon.ico");
    for (const std::string& candidate : candidates) {
        std::optional<LimitedBody> body = fetch_limited(client, candidate, kIconBodyLimit);
        // A cut picture is broken, and an icon once cached is not fetched again.
        if (!body || body->longer) continue;
        const std::optional<IconImageKind> kind = sniff_image_format(body->bytes);
        if (!kind) continue;
        return FetchedIcon{name, *kind, std::move(body->bytes)};
    }
    return std::nullopt;
}

bool is_icon_cache_name(std::string_view name) {
    if (name.empty() || name.size() > 80) return false;
    for (std::size_t at = 0; at < name.size();) {
        const DecodedChar c = decode_utf8(name, at);
        if (!c.valid || !(unicode::is_alphabetic(c.code_point) || unicode::is_numeric(c.code_point))) return false;
        at += c.length;
    }
    return true;
}

}  // namespace quillon::app::ai::hub
