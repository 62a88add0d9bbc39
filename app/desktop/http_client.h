#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/http/curl_caps.h"

// A small blocking HTTP client for http and https addresses, for the program's own
// requests outside the AI providers (application icons, the update check and download).
// One client is shared by any number of threads; its requests share connections, name
// look-ups and TLS sessions.
namespace quillon::app::desktop {

using RedirectPolicy = quillon::http::RedirectPolicy;
using ConnectTo = quillon::http::ConnectTo;
// The client's caps, fixed when it is made; a body over the limit ends the request as
// TooLarge.
using HttpClientOptions = quillon::http::CurlCaps;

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
