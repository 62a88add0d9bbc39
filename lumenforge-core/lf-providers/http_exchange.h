#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lumenforge-core/lf-providers/network_error.h"
#include "lumenforge-core/lf-providers/provider_error.h"
#include "lumenforge-core/lf-providers/provider_request.h"

// One HTTP exchange of a provider task, as the runtime's send path carries it.
namespace lumenforge::providers {

// What a task asks the send path to send.
struct HttpRequest {
    std::string method = "GET";
    std::string url;              // parsed strictly: a scheme is required, only http and https pass
    std::vector<Header> headers;  // after the client's User-Agent, in order
    std::optional<std::string> body;
    std::optional<std::chrono::milliseconds> time_limit;  // for the whole exchange; none by default
};

// An answer whose headers have arrived.
struct HttpAnswer {
    std::uint16_t status = 0;
    std::vector<Header> headers;  // names in lower case, values as received without surrounding blanks

    // The first header with this lower-case name.
    std::optional<std::string_view> header(std::string_view name) const;
};

// The most bytes of an error answer's body that are read and classified.
inline constexpr std::size_t kMaxErrorBodyBytes = 65'536;

// The Retry-After value, when present and made only of visible ASCII and tabs.
std::optional<std::string_view> retry_after_text(const HttpAnswer& answer);

// The check every task runs on an answer: nothing for a 2xx status, otherwise the error
// made of the status, the Retry-After text and the first kMaxErrorBodyBytes of `body`
// (decoded as UTF-8, ill-formed bytes as U+FFFD), cleaned of the request's `keys`. The
// send path runs it and reads the body of a refused answer itself.
std::optional<ProviderError> check_answer(const HttpAnswer& answer, std::string_view body,
                                          std::span<const std::string> keys = {});

// The whole body arrived.
struct BodyComplete {
    bool operator==(const BodyComplete&) const = default;
};

// How an exchange ended: complete, failed in transport, or refused by the provider
// (the answer's status was not 2xx; check_answer made the error). Neither failure holds
// the request's key texts (key_texts of its headers).
using ExchangeEnd = std::variant<BodyComplete, TransportFailure, ProviderError>;

// Whether a piece of body was taken, or must be delivered again after Exchange::resume.
enum class BodyStep { Taken, Pause };

// The task's side of one exchange; called on "quillon-ai-net" only.
class ExchangeHandler {
public:
    virtual ~ExchangeHandler() = default;
    // A 2xx answer's headers arrived.
    virtual void on_answer(const HttpAnswer& answer) { (void)answer; }
    // The next piece of a 2xx answer's body. Pause keeps the transfer waiting (and its
    // no-data limit suspended) until resume; the same bytes then come again.
    virtual BodyStep on_body(std::string_view chunk) = 0;
    // The end; called once, and not after the Exchange is destroyed.
    virtual void on_end(ExchangeEnd end) = 0;
};

namespace detail {
struct Transfer;
class Loop;
}  // namespace detail

// A running exchange. Destroying it aborts the transfer.
class Exchange {
public:
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Continues a transfer that on_body paused; outside the handler's calls only.
    void resume();
    bool is_paused() const;

private:
    friend class detail::Loop;
    explicit Exchange(detail::Transfer* transfer) : transfer_(transfer) {}
    detail::Transfer* transfer_;
};

}  // namespace lumenforge::providers
