#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// A small HTTP/1.1 server on a loopback address that stands in for AI providers and web
// sites in tests: each request gets the next scripted answer, and every request is
// recorded as it came. It speaks plain HTTP or HTTPS.
namespace lumenforge::test_support {

// Plain HTTP, or HTTP over TLS with a certificate for localhost, 127.0.0.1 and 127.0.0.2
// that the test authority (test_ca_file) signed.
enum class Transport { Plain, Tls };

// The PEM file of the certificate authority made for this test program, valid for the
// run: a client that trusts it (and only it) accepts every TLS server here.
const std::filesystem::path& test_ca_file();

// One piece of an answer's body, sent after waiting `delay`.
struct BodyPiece {
    std::string bytes;
    std::chrono::milliseconds delay{0};
};

// How the body's end is marked.
enum class Framing { ContentLength, Chunked, Close };

// What the server does with one request.
struct FakeAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<BodyPiece> body;
    Framing framing = Framing::ContentLength;
    std::chrono::milliseconds head_delay{0};  // before the status line
    bool close_mid_body = false;              // drop the connection after the pieces, before the body is complete
    bool silent = false;                      // read the request, then answer nothing until the server stops

    static FakeAnswer text(int status, std::string body, std::string content_type = "application/json");
};

// One request as it arrived; header names as sent.
struct RecordedRequest {
    std::string method;
    std::string target;  // as written in the request line: a path, or a whole URL through a proxy
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header with this name, compared without letter case.
    std::optional<std::string> header(std::string_view name) const;
};

class FakeHttpServer {
public:
    // Listens on `address` (127.0.0.1 or another loopback address) at a port the system picks;
    // a server that cannot listen ends the test program.
    explicit FakeHttpServer(std::string address = "127.0.0.1", Transport transport = Transport::Plain);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "http://<address>:<port>", or "https://…" over TLS
    std::string base_url() const;

    // Queues the answer for the next request without one; with none queued, the responder
    // (or a 404) answers.
    void push(FakeAnswer answer);
    void set_responder(std::function<FakeAnswer(const RecordedRequest&)> responder);

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    std::size_t connection_count() const;
    // Requests read whose answer is not finished yet, now and at the most.
    std::size_t in_flight() const;
    std::size_t max_in_flight() const;

    // Waits until at least `count` requests have arrived.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Closes the listening socket and every connection; waits for the threads.
    void stop();

private:
    class Connection;

    void accept_loop();
    void serve(int fd);
    bool answer(Connection& connection, const FakeAnswer& answer, bool keep_alive);
    bool pause(std::chrono::milliseconds delay);  // false when the server stops meanwhile

    std::string address_;
    Transport transport_;
    int listen_fd_ = -1;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::deque<FakeAnswer> script_;
    std::function<FakeAnswer(const RecordedRequest&)> responder_;
    std::vector<RecordedRequest> requests_;
    std::vector<int> connections_;
    std::size_t connection_count_ = 0;
    std::size_t in_flight_ = 0;
    std::size_t max_in_flight_ = 0;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace lumenforge::test_support
