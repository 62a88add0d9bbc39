#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What an HTTP client of the program may do at most, fixed when the client is made.
namespace quillon::http {

// Decides whether one redirect is followed: `visited` holds the addresses of the request
// so far, the first one included; `next` is where the redirect points, made absolute.
using RedirectPolicy = std::function<bool(std::span<const std::string> visited, std::string_view next)>;

// Connects to `address` whenever a request is for `host` (any port, the same port),
// keeping the host name for TLS and the Host header.
struct ConnectTo {
    std::string host;
    std::string address;  // an IPv4 address, or an IPv6 address in brackets
};

// What the transfers of one client may do at most. Made only with a body limit: no
// client of the program takes answers of any length without saying so.
struct CurlCaps {
    explicit CurlCaps(std::uint64_t longest_body) : body_limit(longest_body) {}

    // The longest answer body taken, in bytes; a longer one ends the request. A collected
    // answer that announces more is refused before its body is read; a streamed one is
    // handed to its reader up to the limit, so that the reader, which sees the head first,
    // may decide on the announced length itself or stop early.
    std::uint64_t body_limit;
    std::string user_agent;                      // empty: no User-Agent header
    std::chrono::milliseconds request_limit{0};  // the whole request, redirects included; 0: none
    std::chrono::milliseconds connect_limit{0};  // 0: the library's own
    RedirectPolicy follow_redirect;              // empty: a redirect answer is the answer
    std::vector<ConnectTo> connect_to;
    std::string no_proxy;           // hosts never reached through a proxy of the environment
    std::filesystem::path ca_file;  // certificate authorities to trust instead of the system's; tests only
};

// A body limit that never ends a transfer: for answers streamed for as long as the
// caller reads them, which its own stop and idle limit end.
inline constexpr std::uint64_t kUnlimitedBody = UINT64_MAX;

// What a write callback may take of the body under a limit.
class BodyBudget {
public:
    explicit BodyBudget(std::uint64_t limit) : limit_(limit) {}

    // Of `length` bytes arriving now, how many still fit within the limit; they are
    // counted as taken. Fewer than `length` means the body is longer than the limit.
    std::size_t take(std::size_t length) {
        const std::uint64_t room = limit_ - received_;
        const std::size_t taken = length > room ? static_cast<std::size_t>(room) : length;
        received_ += taken;
        return taken;
    }

private:
    std::uint64_t limit_;
    std::uint64_t received_ = 0;
};

}  // namespace quillon::http
