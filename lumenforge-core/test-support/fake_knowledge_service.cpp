/*
 * Reads newline-terminated JSON-RPC lines from a Unix socket and writes back scripted replies,
 * with one acceptor thread and one worker thread per connection. A worker splits the stream into
 * lines, records a line, waits while its method is held, then asks reply_to for the answer. The
 * script, the recorded lines and the hold counters are shared under one mutex, and the condition
 * variable wakes both held workers and tests that wait for requests. Requests are picked apart by
 * plain text search rather than a JSON parser, so they must be written compactly, without spaces
 * after the colons.
 */
#include "lumenforge-core/test-support/fake_knowledge_service.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace lumenforge::test_support {

namespace {

// The text after `key` up to the first of `ends`, or nothing when the key is missing.
std::optional<std::string_view> after_key(std::string_view line, std::string_view key, std::string_view ends) {
    // The first match wins, wherever it stands in the line, so a key of the same spelling inside
    // an earlier value would be taken instead.
    const auto at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    // When none of `ends` follows, find_first_of gives npos and the whole rest is returned.
    return rest.substr(0, rest.find_first_of(ends));
}

}  // namespace

std::string service_request_id(std::string_view line) {
    // The value ends at a comma or a brace, so both `"id":7,"method":"ping"` and a closing
    // `"id":7}` give 7. A string id keeps its quotes, which lets the reply echo it unchanged.
    return std::string(after_key(line, "\"id\":", ",}").value_or("null"));
}

std::string service_request_method(std::string_view line) {
    return std::string(after_key(line, "\"method\":\"", "\"").value_or(""));
}

// Takes everything after the key to the end of the line, so "params" must be the request's last
// member: `{"id":1,"method":"m","params":{"q":2}}` gives `{"q":2}`.
std::string service_request_params(std::string_view line) {
    constexpr std::string_view key = "\"params\":";
    const auto at = line.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view rest = line.substr(at + key.size());
    while (rest.ends_with('\n') || rest.ends_with('\r')) rest.remove_suffix(1);
    // Just one brace goes; a second one belongs to the params object and has to stay.
    if (rest.ends_with('}')) rest.remove_suffix(1);  // the request object's own brace
    return std::string(rest);
}

ServiceReply service_result(std::string_view line, std::string_view result_json) {
    return {"{\"jsonrpc\":\"2.0\",\"id\":" + service_request_id(line) + ",\"result\":" + std::string(result_json) +
            "}\n"};
}

// The message is put between the quotes as it stands, so it must be text that needs no JSON
// escaping.
ServiceReply service_error(std::string_view line, std::string_view message) {
    return {"{\"jsonrpc\":\"2.0\",\"id\":" + service_request_id(line) + ",\"error\":{\"message\":\"" +
            std::string(message) + "\"}}\n"};
}

FakeKnowledgeService::FakeKnowledgeService(std::filesystem::path socket) : socket_(std::move(socket)) {
    std::error_code ignored;
    std::filesystem::create_directories(socket_.parent_path(), ignored);
    start();
}

FakeKnowledgeService::~FakeKnowledgeService() {
    stop();
}

void FakeKnowledgeService::start() {
    std::lock_guard lock(mutex_);
    // `stopping_` starts out true, which lets the constructor's call through; on a service that
    // already listens this does nothing.
    if (!stopping_) return;
    std::error_code ignored;
    // bind fails on a path that exists, and stop leaves the socket file behind.
    std::filesystem::remove(socket_, ignored);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ADD_FAILURE() << "the fake knowledge service cannot listen at " << socket_ << ": " << std::strerror(errno);
        if (fd >= 0) ::close(fd);
        // `stopping_` is still true here, so a later stop returns at once and start may be tried
        // again.
        return;
    }
    listen_fd_ = fd;
    stopping_ = false;
    // The descriptor is passed by value, so the thread need not read `listen_fd_`. The acceptor
    // takes the mutex after its first accept and so waits until this method is done.
    acceptor_ = std::thread([this, fd] { accept_loop(fd); });
}

// Sets the flag and shuts the sockets down under the lock, then joins without it, because the
// workers and the acceptor need the mutex to finish. A reply delay already running is waited out.
void FakeKnowledgeService::stop() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        // Held workers wait on the condition variable, not on their socket, so the shutdown alone
        // would not wake them; the changed count does.
        ++drops_;
        ::shutdown(listen_fd_, SHUT_RDWR);
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    {
        // With the acceptor joined, no new worker can be added, so this swap takes them all.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (std::thread& worker : workers) worker.join();
    ::close(listen_fd_);
    // The listening socket is closed after the join, so accept4 cannot run on a number the system
    // has given to something else.
    listen_fd_ = -1;
}

void FakeKnowledgeService::close_connections() {
    {
        std::lock_guard lock(mutex_);
        // A held worker compares this count with the one it saw on reading its line, and leaves
        // without answering when they differ.
        ++drops_;
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
}

void FakeKnowledgeService::answer(const std::string& method, std::string result_json) {
    std::lock_guard lock(mutex_);
    // A method has either a result or an error, so the later of answer and fail decides. Without
    // the erase an old error would win, as reply_to looks at errors first.
    errors_.erase(method);
    results_[method] = std::move(result_json);
}

void FakeKnowledgeService::fail(const std::string& method, std::string message) {
    std::lock_guard lock(mutex_);
    results_.erase(method);
    errors_[method] = std::move(message);
}

void FakeKnowledgeService::hold(const std::string& method) {
    std::lock_guard lock(mutex_);
    holding_.insert(method);
}

void FakeKnowledgeService::release(const std::string& method) {
    {
        std::lock_guard lock(mutex_);
        // Counts up even when nothing is held; a line that arrives later remembers the new count
        // and still waits for the next release.
        ++releases_[method];
    }
    changed_.notify_all();
}

void FakeKnowledgeService::stop_holding(const std::string& method) {
    {
        std::lock_guard lock(mutex_);
        holding_.erase(method);
    }
    changed_.notify_all();
}

void FakeKnowledgeService::set_handler(std::function<ServiceReply(const std::string& line)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void FakeKnowledgeService::set_ping(std::function<ServiceReply(const std::string& line)> ping) {
    std::lock_guard lock(mutex_);
    ping_ = std::move(ping);
}

std::vector<std::string> FakeKnowledgeService::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> FakeKnowledgeService::params_of(std::string_view method) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> params;
    for (const std::string& line : lines_)
        if (service_request_method(line) == method) params.push_back(service_request_params(line));
    return params;
}

std::size_t FakeKnowledgeService::count(std::string_view method) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::ranges::count_if(lines_, [&](const std::string& line) { return service_request_method(line) == method; }));
}

std::size_t FakeKnowledgeService::held(std::string_view method) const {
    std::lock_guard lock(mutex_);
    const auto it = waiting_.find(method);
    return it == waiting_.end() ? 0 : it->second;
}

bool FakeKnowledgeService::wait_for(std::string_view method, std::size_t wanted,
                                    std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The lines are counted before the first wait, so requests that arrived earlier count too;
    // false means the timeout passed.
    return changed_.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(std::ranges::count_if(
                   lines_, [&](const std::string& line) { return service_request_method(line) == method; })) >= wanted;
    });
}

bool FakeKnowledgeService::wait_held(std::string_view method, std::size_t wanted,
                                     std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        const auto it = waiting_.find(method);
        return it != waiting_.end() && it->second >= wanted;
    });
}

// Runs until stop shuts the listening socket down, which makes the blocked accept4 return.
void FakeKnowledgeService::accept_loop(int listen_fd) {
    while (true) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        // Checked under the same lock that adds to `connections_`: either stop finds the new
        // descriptor in the list and shuts it down, or this loop sees the flag and closes it. No
        // connection slips between the two.
        if (stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            // A signal or a client that gave up before being accepted concerns that one call, not
            // the listening socket.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        connections_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

// Picks the answer in a fixed order: ping on its own path, then the handler, then a scripted
// error, a scripted result, and null. A handler therefore hides whatever answer and fail have set.
ServiceReply FakeKnowledgeService::reply_to(const std::string& line) {
    const std::string method = service_request_method(line);
    std::function<ServiceReply(const std::string&)> custom;
    {
        // A handler runs without the lock, so that it may look at the service itself.
        std::lock_guard lock(mutex_);
        if (method == "ping") {
            if (!ping_) return service_result(line, kServicePong);
            // Copied under the lock, so a test may replace the callable while this one runs.
            custom = ping_;
        } else if (handler_) {
            custom = handler_;
        } else if (const auto it = errors_.find(method); it != errors_.end()) {
            return service_error(line, it->second);
        } else if (const auto found = results_.find(method); found != results_.end()) {
            return service_result(line, found->second);
        } else {
            return service_result(line, "null");
        }
    }
    return custom(line);
}

void FakeKnowledgeService::serve(int fd) {
    std::string pending;
    char chunk[4096];
    while (true) {
        // One recv may bring part of a line or several lines. With "a\nb" pending, "a\n" is
        // handled now and "b" stays until its newline comes; an unfinished line at the end of the
        // connection is not recorded.
        const auto end = pending.find('\n');
        if (end == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            pending.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        std::string line = pending.substr(0, end + 1);
        pending.erase(0, end + 1);
        const std::string method = service_request_method(line);
        bool dropped = false;
        {
            std::unique_lock lock(mutex_);
            // Recorded before any hold or reply, so a test can see a request whose answer is still
            // waiting.
            lines_.push_back(line);
            const std::uint64_t drops = drops_;
            if (holding_.contains(method)) {
                // The count seen at the start tells this hold from later ones: a line that saw 2
                // goes on when release makes it 3, while a line read after that sees 3 and waits
                // for 4.
                const std::uint64_t releases = releases_[method];
                ++waiting_[method];
                // Wakes wait_held, which needs the raised count while this worker is still
                // waiting.
                changed_.notify_all();
                changed_.wait(lock, [&] {
                    return !holding_.contains(method) || releases_[method] != releases || drops_ != drops;
                });
                --waiting_[method];
            }
            dropped = drops_ != drops;
        }
        changed_.notify_all();
        if (dropped) break;
        const ServiceReply reply = reply_to(line);
        if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
        // MSG_NOSIGNAL keeps a client that has already gone from ending the test program with
        // SIGPIPE.
        if (!reply.bytes.empty()) (void)::send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
        if (reply.close) break;
    }
    // Removing the descriptor from the list and closing it happen under one lock, so stop and
    // close_connections cannot shut down a number that has been reused.
    std::lock_guard lock(mutex_);
    ::shutdown(fd, SHUT_RDWR);
    std::erase(connections_, fd);
    ::close(fd);
}

}  // namespace lumenforge::test_support
