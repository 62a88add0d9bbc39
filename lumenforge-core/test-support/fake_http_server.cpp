#include "lumenforge-core/test-support/fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace lumenforge::test_support {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

const char* reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

FakeAnswer FakeAnswer::text(int status, std::string body, std::string content_type) {
    FakeAnswer answer;
    answer.status = status;
    answer.headers.emplace_back("Content-Type", std::move(content_type));
    answer.body.push_back({std::move(body), {}});
    return answer;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equal_ignoring_case(key, name)) return value;
    return std::nullopt;
}

FakeHttpServer::FakeHttpServer(std::string address) : address_(std::move(address)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t length = sizeof addr;
    if (listen_fd_ < 0 || ::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1 ||
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        std::fprintf(stderr, "fake HTTP server: cannot listen on %s\n", address_.c_str());
        std::abort();
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

FakeHttpServer::~FakeHttpServer() {
    stop();
}

std::string FakeHttpServer::base_url() const {
    return "http://" + address_ + ":" + std::to_string(port_);
}

void FakeHttpServer::push(FakeAnswer answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
}

void FakeHttpServer::set_responder(std::function<FakeAnswer(const RecordedRequest&)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeHttpServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t FakeHttpServer::connection_count() const {
    std::lock_guard lock(mutex_);
    return connection_count_;
}

std::size_t FakeHttpServer::in_flight() const {
    std::lock_guard lock(mutex_);
    return in_flight_;
}

std::size_t FakeHttpServer::max_in_flight() const {
    std::lock_guard lock(mutex_);
    return max_in_flight_;
}

bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeHttpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (std::thread& worker : workers) worker.join();
    ::close(listen_fd_);
}

void FakeHttpServer::accept_loop() {
    while (true) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        connections_.push_back(fd);
        ++connection_count_;
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

bool FakeHttpServer::pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    if (delay.count() > 0) changed_.wait_for(lock, delay, [&] { return stopping_; });
    return !stopping_;
}

void FakeHttpServer::serve(int fd) {
    std::string buffer;
    char chunk[16384];
    const auto fill = [&]() {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    };
    bool open = true;
    while (open) {
        std::size_t head_end;
        while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos && open) open = fill();
        if (!open) break;

        RecordedRequest request;
        const std::string_view head = std::string_view(buffer).substr(0, head_end);
        std::size_t line_end = head.find("\r\n");
        const std::string_view request_line = head.substr(0, line_end);
        const std::size_t first_space = request_line.find(' ');
        const std::size_t second_space = request_line.find(' ', first_space + 1);
        request.method = std::string(request_line.substr(0, first_space));
        request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
        while (line_end != std::string_view::npos) {
            const std::size_t start = line_end + 2;
            line_end = head.find("\r\n", start);
            const std::string_view line =
                head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
        }
        buffer.erase(0, head_end + 4);

        if (const auto expect = request.header("expect"); expect && equal_ignoring_case(*expect, "100-continue"))
            send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        const std::size_t body_length = std::stoul(request.header("content-length").value_or("0"));
        while (buffer.size() < body_length)
            if (!fill()) break;
        if (buffer.size() < body_length) break;
        request.body = buffer.substr(0, body_length);
        buffer.erase(0, body_length);
        const bool client_keeps_alive = !equal_ignoring_case(request.header("connection").value_or(""), "close");

        FakeAnswer reply;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            ++in_flight_;
            max_in_flight_ = std::max(max_in_flight_, in_flight_);
            if (!script_.empty()) {
                reply = std::move(script_.front());
                script_.pop_front();
            } else if (responder_) {
                reply = responder_(request);
            } else {
                reply = FakeAnswer::text(404, "{\"error\":\"no answer scripted\"}");
            }
        }
        changed_.notify_all();
        open = answer(fd, reply, client_keeps_alive);
        {
            std::lock_guard lock(mutex_);
            --in_flight_;
        }
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    connections_.erase(std::remove(connections_.begin(), connections_.end(), fd), connections_.end());
    ::close(fd);
}

bool FakeHttpServer::answer(int fd, const FakeAnswer& reply, bool keep_alive) {
    if (reply.silent) {
        pause(std::chrono::hours(24));
        return false;
    }
    if (!pause(reply.head_delay)) return false;
    std::size_t total = 0;
    for (const BodyPiece& piece : reply.body) total += piece.bytes.size();

    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    switch (reply.framing) {
        case Framing::ContentLength:
            // A body cut short promises more than it sends.
            head += "Content-Length: " + std::to_string(total + (reply.close_mid_body ? 100 : 0)) + "\r\n";
            break;
        case Framing::Chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case Framing::Close:
            head += "Connection: close\r\n";
            break;
    }
    head += "\r\n";
    if (!send_all(fd, head)) return false;

    for (const BodyPiece& piece : reply.body) {
        if (!pause(piece.delay)) return false;
        if (piece.bytes.empty()) continue;
        std::string out;
        if (reply.framing == Framing::Chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.bytes.size());
            out = size + piece.bytes + "\r\n";
        } else {
            out = piece.bytes;
        }
        if (!send_all(fd, out)) return false;
    }
    if (reply.close_mid_body) return false;
    if (reply.framing == Framing::Chunked && !send_all(fd, "0\r\n\r\n")) return false;
    return keep_alive && reply.framing != Framing::Close;
}

}  // namespace lumenforge::test_support
