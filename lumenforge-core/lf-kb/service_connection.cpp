/*
 * Opens the Unix socket to the knowledge service and carries one JSON line out and one back per
 * call. `connect_knowledge_service` checks the peer's user first and then its answer to "ping",
 * which goes through the same `knowledge_service_call` as later requests. That function numbers
 * each request, keeps bytes past the answer line for the next call, and closes the connection
 * whenever the stream may be out of step. Where a `CallInterrupt` is given, `wait_readable`
 * watches the socket and the interrupt together before each read.
 */
#include "lumenforge-core/lf-kb/service_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/sys/system_error.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-kb/service_framing.h"

namespace lumenforge::kb {
namespace {

constexpr std::string_view kSocketTail = "Library/Application Support/LumenForge/knowledge/knowledge.sock";
// Kept below the 108 bytes that Linux gives `sun_path`, terminator included.
constexpr std::size_t kLongestSocketPath = 100;
constexpr std::size_t kReadChunk = 8192;
constexpr std::string_view kServiceName = "lumenforge-knowledge";
constexpr std::string_view kInterrupted = "the call was interrupted";
// How often a wait looks at an interrupt that has no descriptor.
constexpr std::chrono::milliseconds kInterruptCheck{250};

ServiceError transport(std::string text) {
    return ServiceError{ServiceError::Kind::Transport, std::move(text)};
}

ServiceError protocol(std::string text) {
    return ServiceError{ServiceError::Kind::Protocol, std::move(text)};
}

ServiceError os_error(int number) {
    return transport(quillon::SystemError::from_errno(number).text);
}

// The limit is split because `tv_usec` must stay below one million: 1500 ms becomes 1 s and 500000
// µs. A limit of zero means that reads wait without end.
void set_receive_timeout(int fd, std::chrono::milliseconds limit) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
    timeval timeout{static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// Waits until `fd` can be read, for at most `limit`, ending early when `interrupt` is
// raised. A limit that passes gives the error of a read that timed out.
std::expected<void, ServiceError> wait_readable(int fd, const CallInterrupt& interrupt,
                                                std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    // No limit, as for the socket's own receive limit of zero.
    const bool unlimited = limit.count() <= 0;
    // The deadline is fixed once, so wake-ups by signals or by the interrupt check do not lengthen
    // the wait.
    const Clock::time_point deadline = Clock::now() + limit;
    while (true) {
        if (interrupt.raised()) return std::unexpected(transport(std::string(kInterrupted)));
        int wait_ms = -1;
        if (!unlimited) {
            // Rounded up so that a remainder such as 0.4 ms waits 1 ms; rounded down it would be 0
            // and count as expired too early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::unexpected(os_error(EAGAIN));
            wait_ms = static_cast<int>(
                std::min<std::chrono::milliseconds::rep>(left.count(), std::numeric_limits<int>::max()));
        }
        // Without a descriptor nothing can wake the poll, so a long wait is cut into slices: a
        // limit of 30000 ms is waited in steps of 250 ms, with the flag read after each one.
        if (interrupt.fd() < 0 && (wait_ms < 0 || wait_ms > kInterruptCheck.count()))
            wait_ms = static_cast<int>(kInterruptCheck.count());
        pollfd watched[2] = {{fd, POLLIN, 0}, {interrupt.fd(), POLLIN, 0}};
        const int ready = ::poll(watched, interrupt.fd() >= 0 ? 2 : 1, wait_ms);
        if (ready < 0 && errno != EINTR) return std::unexpected(os_error(errno));
        // Looked at before the socket's result, so an interrupt wins over an answer that arrived
        // at the same moment.
        if (interrupt.raised()) return std::unexpected(transport(std::string(kInterrupted)));
        // Any event counts, including a hang-up or an error, because the read that follows then
        // reports it without blocking.
        if (ready > 0 && watched[0].revents != 0) return {};
    }
}

}  // namespace

// --- Interrupt ------------------------------------------------------------------------

CallInterrupt::CallInterrupt() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CallInterrupt::raise() {
    // The flag is set before the descriptor is written, so a waiter woken by the descriptor
    // already finds it raised.
    raised_.store(true, std::memory_order_release);
    if (!wake_) return;
    const std::uint64_t one = 1;
    // The counter stays above zero from now on, so every later wait sees it at once.
    (void)::write(wake_.get(), &one, sizeof one);
}

// --- Socket path ---------------------------------------------------------------------

std::filesystem::path knowledge_socket_path(const std::filesystem::path& base) {
    std::string joined = base.native();
    if (!joined.ends_with('/')) joined += '/';
    joined += kSocketTail;
    // The tail is 63 bytes long, so a base of 36 bytes without a closing slash gives 36 + 1 + 63 =
    // 100 and is kept, while one of 37 bytes goes under /tmp.
    if (joined.size() <= kLongestSocketPath) return joined;
    struct stat info {};
    const unsigned long owner = ::stat(base.c_str(), &info) == 0 ? static_cast<unsigned long>(info.st_uid) : 0;
    return fmt::format("/tmp/lumenforge-{}/knowledge.sock", owner);
}
// --- Connection ----------------------------------------------------------------------

void KnowledgeConnection::close() {
    // The leftover bytes go with the descriptors, as they belong to a stream nobody will read on.
    // `is_open` looks at the writer, so it turns false here.
    reader_.reset();
    writer_.reset();
    buffer_.clear();
}

std::expected<KnowledgeConnection, ServiceError> connect_knowledge_service(
    const std::filesystem::path& path, std::chrono::milliseconds receive_timeout,
    std::optional<std::chrono::milliseconds> ping_timeout) {
    quillon::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::unexpected(os_error(errno));
    const int fd = socket.get();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    // A name that fills the whole array is refused too, which leaves room for the closing zero
    // byte already present in the zeroed address.
    if (name.size() >= sizeof address.sun_path) return std::unexpected(os_error(ENAMETOOLONG));
    std::memcpy(address.sun_path, name.data(), name.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(os_error(errno));
    // The option belongs to the socket, so the duplicate below reads under it too.
    set_receive_timeout(fd, ping_timeout.value_or(receive_timeout));
    // Takes the lowest free descriptor from 3 up, so the duplicate cannot land on standard input,
    // output or error.
    quillon::UniqueFd reader(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!reader) return std::unexpected(os_error(errno));
    KnowledgeConnection connection(std::move(reader), std::move(socket));
    connection.receive_timeout_ = ping_timeout.value_or(receive_timeout);

    // Anyone may bind a socket at a path under /tmp: only a peer of this user is believed.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        return std::unexpected(transport(std::string(kSomethingElseListening)));

    // Uses id 1 and passes no interrupt, so only the socket's receive limit set above bounds each
    // wait for the answer.
    auto pong = knowledge_service_call(connection, "ping", JsonValue(JsonValue::Object{}));
    if (!pong) return std::unexpected(std::move(pong.error()));
    const JsonValue* service = pong->find("service");
    const auto* text = service != nullptr ? service->get_if<std::string>() : nullptr;
    if (text == nullptr || *text != kServiceName)
        return std::unexpected(transport(std::string(kSomethingElseListening)));
    // From here on the longer limit applies. The socket option and `receive_timeout_` must change
    // together: plain calls rely on the option, interruptible ones on the field.
    if (ping_timeout) set_receive_timeout(fd, receive_timeout);
    connection.receive_timeout_ = receive_timeout;
    return connection;
}

std::expected<JsonValue, ServiceError> knowledge_service_call(KnowledgeConnection& connection, std::string_view method,
                                                              JsonValue params, const CallInterrupt* interrupt) {
    // The id is used up even when the call fails before sending, so no two calls on a connection
    // share one.
    const std::uint64_t id = connection.next_id_++;
    if (!connection.is_open()) return std::unexpected(transport("the connection was closed after an earlier failure"));
    // Every failure that may leave an answer unread, or has read one not ours, ends the
    // connection: otherwise the next call would take that answer for its own.
    auto broken = [&](ServiceError error) {
        connection.close();
        return std::unexpected(std::move(error));
    };
    if (interrupt != nullptr && interrupt->raised()) return broken(transport(std::string(kInterrupted)));

    const std::string request = service_request_line(id, method, std::move(params));
    std::size_t sent = 0;
    while (sent < request.size()) {
        // `send` may take only part of the line, so the loop goes on from `sent`. `MSG_NOSIGNAL`
        // turns a vanished peer into an EPIPE error instead of a signal that would end the
        // process.
        const ssize_t n = ::send(connection.writer_.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return broken(os_error(errno));
        }
        sent += static_cast<std::size_t>(n);
    }

    std::string& buffer = connection.buffer_;
    std::size_t end = buffer.find('\n');
    // The receive limit applies to each read, not to the whole answer, so an answer arriving in
    // pieces may take longer than the limit in total.
    while (end == std::string::npos) {
        if (interrupt != nullptr) {
            auto readable = wait_readable(connection.reader_.get(), *interrupt, connection.receive_timeout_);
            if (!readable) return broken(std::move(readable.error()));
        }
        char chunk[kReadChunk];
        const ssize_t n = ::recv(connection.reader_.get(), chunk, sizeof chunk, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return broken(os_error(errno));
        }
        // The peer closed its end. What has arrived so far is taken as the line, even without a
        // newline, and must still pass the checks below.
        if (n == 0) break;
        const std::size_t before = buffer.size();
        buffer.append(chunk, static_cast<std::size_t>(n));
        // Only the new bytes are searched, since the earlier ones are known to hold no newline.
        end = buffer.find('\n', before);
    }
    // The newline is taken along: with the newline at index 40, 41 bytes are removed and the rest
    // stays for the next call.
    const std::size_t taken = end == std::string::npos ? buffer.size() : end + 1;
    const std::string line = buffer.substr(0, taken);
    buffer.erase(0, taken);

    if (!quillon::is_valid_utf8(line)) return broken(transport("stream did not contain valid UTF-8"));
    auto answer = read_service_answer_line(line);
    if (!answer) return broken(protocol(std::move(answer.error())));

    // This comes before the id check, so an answer that is valid JSON but no object gives null and
    // leaves the connection open.
    if (answer->kind() != JsonValue::Kind::Object) return JsonValue();
    const JsonValue* answered = answer->find("id");
    const auto* answered_id = answered != nullptr ? answered->get_if<std::uint64_t>() : nullptr;
    if (answered_id == nullptr || *answered_id != id)
        return broken(transport(fmt::format("the answer does not belong to request {}", id)));
    // The id matched, so the stream is still in step and the connection stays open for the next
    // call. An error without a text message is reported as "error".
    if (const JsonValue* error = answer->find("error")) {
        const JsonValue* message = error->find("message");
        const auto* text = message != nullptr ? message->get_if<std::string>() : nullptr;
        return std::unexpected(protocol(text != nullptr ? *text : "error"));
    }
    const JsonValue* result = answer->find("result");
    return result != nullptr ? *result : JsonValue();
}

}  // namespace lumenforge::kb
