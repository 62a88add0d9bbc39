#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <curl/curl.h>

#include "core/http/curl_caps.h"

// The one place where libcurl's easy handles are made and set up: every HTTP client of
// the program, blocking or driven by an event loop, takes its handles from a CurlSetup
// made of the caps it works under (core/http/curl_caps.h).
namespace quillon::http {

// One answer header line split into its name and value, surrounding blanks removed; none
// for a line without a colon (the blank line ending the head, say).
std::optional<std::pair<std::string_view, std::string_view>> header_field(std::string_view line);

// Whether a header line is a status line, which starts a new answer (after a 100 Continue
// or a redirect): the headers before it belong to another answer.
bool starts_answer(std::string_view line);

// A list of lines handed to libcurl: request headers, connect-to entries.
class CurlList {
public:
    CurlList() = default;
    CurlList(CurlList&&) noexcept = default;
    CurlList& operator=(CurlList&&) noexcept = default;

    // Adds the request header `name: value`; an empty value is sent as an empty header.
    // A text when the name or value holds a line break or NUL, or the name a colon: such
    // a header could forge further ones.
    std::expected<void, std::string> add_header(std::string_view name, std::string_view value);
    // Adds a line as it stands, in one of libcurl's own forms ("Expect:" drops that header).
    std::expected<void, std::string> add_line(const std::string& line);

    curl_slist* get() const { return list_.get(); }
    explicit operator bool() const { return list_ != nullptr; }

private:
    struct Free {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, Free> list_;
};

// Caps checked and turned into what libcurl takes, for any number of handles at once.
class CurlSetup {
public:
    // A text when the library cannot be set up or a cap is malformed (a body limit of 0,
    // a connect-to entry, a CA file that cannot be read).
    static std::expected<CurlSetup, std::string> create(CurlCaps caps);

    CurlSetup(CurlSetup&&) noexcept;
    CurlSetup& operator=(CurlSetup&&) noexcept;
    ~CurlSetup();

    const CurlCaps& caps() const { return caps_; }

    // A new easy handle, not yet set up; null when the library cannot make one.
    CURL* new_handle() const;

    // Sets on `easy`, new or reset, what every transfer under these caps has: http and
    // https only (redirects included), TLS verification on, no redirect followed by the
    // library itself (follow_redirect decides), no signals, the user agent, the connect
    // limit, the proxy exceptions, the CA file, the connect-to entries, and `error_text`
    // (CURL_ERROR_SIZE bytes) for the library's description of a failure. A transfer
    // whose answer is collected whole (`collected`) is also refused at once when the
    // answer announces a body over the limit; a streamed one lets its reader decide.
    void apply(CURL* easy, char* error_text, bool collected) const;

    // Ends the transfer of `easy` after `limit`; none when zero.
    static void limit_time(CURL* easy, std::chrono::milliseconds limit);

    // Where the finished transfer of `easy` is redirected, when follow_redirect takes it;
    // `visited` as RedirectPolicy reads it.
    std::optional<std::string> redirect_to_follow(CURL* easy, std::span<const std::string> visited) const;

private:
    CurlSetup(CurlCaps caps, CurlList connect_to) : caps_(std::move(caps)), connect_to_(std::move(connect_to)) {}

    CurlCaps caps_;
    CurlList connect_to_;
};

}  // namespace quillon::http
