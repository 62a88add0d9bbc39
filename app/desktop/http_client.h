#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small blocking HTTP client for http and https addresses, for the program's own
// requests outside the AI providers (application icons, the update check and download).
// One client is shared by any number of threads; its requests share connections, name
// look-ups and TLS sessions.
namespace quillon::app::desktop {

// Decides whether one redirect is followed: `visited` holds the addresses of the request
// so far, the first one included; `next` is where the redirect points, made absolute.
using RedirectPolicy = std::function<bool(std::span<const std::string> visited, std::string_view next)>;

// Connects to `address` whenever a request is for `host` (any port, the same port),
// keeping the host name for TLS and the Host header.
struct ConnectTo {
    std::string host;
    std::string address;  // an IPv4 address, or an IPv6 address in brackets
};

// Made only with a body limit: no client of the program takes answers of any length.
struct HttpClientOptions {
    explicit HttpClientOptions(std::uint64_t longest_body) : body_limit(longest_body) {}

    // The longest answer body taken, in bytes; a longer one ends the request as TooLarge.
    // A collected answer that announces more is refused before its body is read; a
    // streamed one is handed to its sink up to the limit, so that the sink, which sees the
    // head first, may decide on the announced length itself or stop early.
    std::uint64_t body_limit;
    std::string user_agent;                      // empty: no User-Agent header
    std::chrono::milliseconds request_limit{0};  // the whole request, redirects included; 0: none
    std::chrono::milliseconds connect_limit{0};  // 0: the library's own
    RedirectPolicy follow_redirect;              // empty: a redirect answer is the answer
    std::vector<ConnectTo> connect_to;
    std::filesystem::path ca_file;  // certificate authorities to trust instead of the system's; tests only
};

// A request header, or an answer header as it came.
using HttpHeader = std::pair<std::string, std::string>;

struct HttpResponse {
    int status = 0;
    std::vector<HttpHeader> headers;  // of the last answer, names as sent
    std::string body;
    std::string url;  // the address that gave this answer, after the redirects followed

    // The first header with this name, compared without letter case.
    std::optional<std::string> header(std::string_view name) const;
};

// Why a request gave no answer.
enum class HttpFailure : std::uint8_t {
    Unreachable,  // no name resolution, no connection or no TLS session
    TimedOut,     // the request or connection limit passed
    TooLarge,     // the body is longer than the body limit, or announced to be
    Failed,       // anything else (a broken answer, a refused address)
};

struct HttpError {
    HttpFailure kind = HttpFailure::Failed;
    std::string text;  // the library's description
};

class HttpClient {
public:
    // A client with these options; a text when the library cannot set one up or an
    // option is malformed (a body limit of 0 included).
    static std::expected<HttpClient, std::string> create(HttpClientOptions options);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // A GET of `url` with these extra headers, blocking until the answer (of any status)
    // is read or the request fails.
    std::expected<HttpResponse, HttpError> get(std::string_view url, std::span<const HttpHeader> headers = {}) const;

    // The same GET with the answer body handed to `sink` in pieces of at most 64 KiB as it
    // arrives, instead of being collected; the response's status and headers are set when
    // the sink is called. A sink that returns false ends the transfer with an error. The
    // returned response has an empty body.
    using BodySink = std::function<bool(const HttpResponse& head, std::string_view piece)>;
    std::expected<HttpResponse, HttpError> get_streamed(std::string_view url, std::span<const HttpHeader> headers,
                                                        const BodySink& sink) const;

    const HttpClientOptions& options() const;

private:
    struct Shared;
    std::expected<HttpResponse, HttpError> perform(std::string_view url, std::span<const HttpHeader> headers,
                                                   const BodySink* sink) const;
    explicit HttpClient(std::unique_ptr<Shared> shared);

    std::unique_ptr<Shared> shared_;
};

}  // namespace quillon::app::desktop
