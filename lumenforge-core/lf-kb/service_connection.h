#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/sys/unique_fd.h"
#include "lumenforge-core/lf-providers/strict_json.h"

// The connection to the sibling application's knowledge service: a Unix-domain stream
// socket under the home folder, checked to belong to this user and to answer as the
// service, carrying one request line and one answer line per call.
namespace lumenforge::kb {

using providers::JsonValue;

// The failure of a call: `Transport` for the socket, the connection's check and text
// that is not UTF-8; `Protocol` for an answer that is not one JSON value or that carries
// an "error".
struct ServiceError {
    enum class Kind : std::uint8_t { Transport, Protocol };
    Kind kind = Kind::Transport;
    std::string text;

    bool operator==(const ServiceError&) const = default;
};

// The text of a peer that is not the knowledge service of this user.
inline constexpr std::string_view kSomethingElseListening = "something else is listening";

// The socket's path under `base` (the home folder); a path longer than a socket address
// holds goes under /tmp, named after the base folder's owner. Creates nothing.
std::filesystem::path knowledge_socket_path(const std::filesystem::path& base);

// A way to end, from another thread, a call that waits for its answer: once raised, the
// call waiting ends at once with a `Transport` error, and so does every later call given
// it. Raising it is all another thread may do while a call runs.
class CallInterrupt {
public:
    CallInterrupt();
    CallInterrupt(const CallInterrupt&) = delete;
    CallInterrupt& operator=(const CallInterrupt&) = delete;

    void raise();
    bool raised() const { return raised_.load(std::memory_order_acquire); }
    // Readable once raised; -1 when the system gave no descriptor, and a waiting call
    // then looks at the flag every quarter of a second.
    int fd() const { return wake_.get(); }

private:
    quillon::UniqueFd wake_;
    std::atomic<bool> raised_{false};
};

// One open connection to the service. Calls are blocking and must not overlap: the
// owner keeps it behind a lock held for a whole call. A call that fails in a way that
// leaves the stream out of step (a receive time-out, a transport error, an answer that
// is not one JSON value or answers another request) closes it; later calls then fail at
// once and the owner connects again.
class KnowledgeConnection {
public:
    KnowledgeConnection(KnowledgeConnection&& other) noexcept = default;
    KnowledgeConnection& operator=(KnowledgeConnection&& other) noexcept = default;

    // The id the next call carries.
    std::uint64_t next_id() const { return next_id_; }
    bool is_open() const { return static_cast<bool>(writer_); }

private:
    friend std::expected<KnowledgeConnection, ServiceError> connect_knowledge_service(
        const std::filesystem::path& path, std::chrono::milliseconds receive_timeout,
        std::optional<std::chrono::milliseconds> ping_timeout);
    friend std::expected<JsonValue, ServiceError> knowledge_service_call(KnowledgeConnection& connection,
                                                                         std::string_view method, JsonValue params,
                                                                         const CallInterrupt* interrupt);
    KnowledgeConnection(quillon::UniqueFd reader, quillon::UniqueFd writer)
        : reader_(std::move(reader)), writer_(std::move(writer)) {}
    void close();

    quillon::UniqueFd reader_;                      // a duplicate of the socket, read through buffer_
    quillon::UniqueFd writer_;                      // the socket itself, written without a buffer
    std::chrono::milliseconds receive_timeout_{0};  // the socket's own limit on each read
    std::uint64_t next_id_ = 1;
    std::string buffer_;  // bytes received past the last answer line
};

inline constexpr std::chrono::milliseconds kServiceReceiveTimeout{30'000};

// Connects, checks that the peer runs under this user and answers "ping" as the
// knowledge service, and hands back the connection (its next call carries id 2). The
// "ping" answer is waited for `ping_timeout` (the receive limit when none is given), so
// that a caller which cannot wait long may give up on a peer that accepts but never
// answers; later calls wait `receive_timeout`.
std::expected<KnowledgeConnection, ServiceError> connect_knowledge_service(
    const std::filesystem::path& path, std::chrono::milliseconds receive_timeout = kServiceReceiveTimeout,
    std::optional<std::chrono::milliseconds> ping_timeout = std::nullopt);

// Sends one request and reads its answer line: the answer's "result", or null when it
// has none or is not an object. With an interrupt, its raising ends the wait for the
// answer and closes the connection.
std::expected<JsonValue, ServiceError> knowledge_service_call(KnowledgeConnection& connection, std::string_view method,
                                                              JsonValue params,
                                                              const CallInterrupt* interrupt = nullptr);

}  // namespace lumenforge::kb
