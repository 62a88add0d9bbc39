/*
 * Checks an HTTP client's caps once, then writes them onto any number of libcurl easy handles.
 * create() validates the caps and builds the connect-to list; a caller then takes a handle from
 * new_handle(), runs apply() on it, performs the transfer itself and asks redirect_to_follow()
 * where to go next. The setup keeps no handles, but handles point into it: libcurl does not copy
 * the connect-to list, so its owner must outlive the transfers.
 */
#include "core/http/curl_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>

#include "core/ascii.h"

namespace quillon::http {
namespace {

// The length 3 is given because the NUL would otherwise end the literal and not be searched for.
bool has_line_break_or_nul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
}

// Other 3xx answers, such as 304, lead to no new request.
bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A host name or address that can stand in a CURLOPT_CONNECT_TO entry unchanged.
bool is_plain_host(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused
    // as control characters.
    return !text.empty() && std::ranges::none_of(text, [](char c) {
        return c == ':' || c == '/' || c == '[' || c == ']' || static_cast<unsigned char>(c) <= ' ';
    });
}

bool is_connect_address(std::string_view text) {
    // An IPv6 address has to come in brackets, as "[::1]", since its colons would otherwise read
    // as separators of the entry. "[]" fails the size test and is then refused by is_plain_host
    // for its brackets.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        return std::ranges::all_of(text.substr(1, text.size() - 2), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
    return is_plain_host(text);
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> header_field(std::string_view line) {
    // Only the first colon splits, so "Host: nas:80" keeps "nas:80" as its value.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::pair(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
}

bool starts_answer(std::string_view line) {
    return line.starts_with("HTTP/");
}

std::expected<void, std::string> CurlList::add_header(std::string_view name, std::string_view value) {
    if (has_line_break_or_nul(name) || has_line_break_or_nul(value) || name.find(':') != std::string_view::npos)
        return std::unexpected(std::string("a request header holds a line break"));
    // "name;" is libcurl's way of sending a header with an empty value.
    std::string line(name);
    if (value.empty()) {
        line += ';';
    } else {
        line += ": ";
        line += value;
    }
    return add_line(line);
}

std::expected<void, std::string> CurlList::add_line(const std::string& line) {
    // libcurl copies the line into a new node. On failure it returns null and leaves the old list
    // alone, so list_ still owns what it held.
    curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
    if (grown == nullptr) return std::unexpected(std::string("out of memory"));
    // The list grew in place: its head is the same node, or the first one when it was empty.
    (void)list_.release();
    // Without the release above, reset would free the old head, which is the very node being
    // stored.
    list_.reset(grown);
    return {};
}

std::expected<CurlSetup, std::string> CurlSetup::create(CurlCaps caps) {
    static std::once_flag once;
    // Runs once per process, before any handle is made; threads creating their first setups
    // together wait for the one that runs it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // libcurl reads a maximum size of 0 as no limit at all, so 0 cannot be passed on as a strict
    // cap.
    if (caps.body_limit == 0) return std::unexpected(std::string("an HTTP client needs a limit on answer bodies"));
    CurlList connect_to;
    for (const ConnectTo& entry : caps.connect_to) {
        if (!is_plain_host(entry.host) || !is_connect_address(entry.address))
            return std::unexpected("the address to connect to for \"" + entry.host + "\" is malformed");
        if (auto added = connect_to.add_line(entry.host + "::" + entry.address + ":"); !added)
            return std::unexpected(std::move(added.error()));
    }
    // Checked here so that a bad path is reported by name before any transfer starts.
    if (!caps.ca_file.empty() && ::access(caps.ca_file.c_str(), R_OK) != 0)
        return std::unexpected("the certificate file " + caps.ca_file.native() + " cannot be read");
    return CurlSetup(std::move(caps), std::move(connect_to));
}

CurlSetup::CurlSetup(CurlSetup&&) noexcept = default;
CurlSetup& CurlSetup::operator=(CurlSetup&&) noexcept = default;
CurlSetup::~CurlSetup() = default;

// The caller owns the handle and frees it with curl_easy_cleanup.
CURL* CurlSetup::new_handle() const {
    return curl_easy_init();
}

void CurlSetup::apply(CURL* easy, char* error_text, bool collected) const {
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The handle keeps this pointer, so the buffer must stay valid as long as the handle may write
    // to it.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    if (!caps_.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, caps_.user_agent.c_str());
    if (caps_.connect_limit.count() > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(caps_.connect_limit.count()));
    if (!caps_.no_proxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, caps_.no_proxy.c_str());
    if (!caps_.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caps_.ca_file.c_str());
    if (connect_to_) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to_.get());
    // A limit that does not fit below the largest curl_off_t is left unset, as the cast could turn
    // it negative. With a limit of 1000, an announced length of 1001 ends the transfer before the
    // body is read.
    if (collected && caps_.body_limit < static_cast<std::uint64_t>(std::numeric_limits<curl_off_t>::max()))
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(caps_.body_limit));
}

void CurlSetup::limit_time(CURL* easy, std::chrono::milliseconds limit) {
    if (limit.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
}

std::optional<std::string> CurlSetup::redirect_to_follow(CURL* easy, std::span<const std::string> visited) const {
    if (!caps_.follow_redirect) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    // The policy is asked last, so it sees only real redirects with a target. The location belongs
    // to the handle, hence the copy returned below.
    if (!is_redirect_status(status) || location == nullptr || !caps_.follow_redirect(visited, location))
        return std::nullopt;
    return std::string(location);
}

}  // namespace quillon::http
