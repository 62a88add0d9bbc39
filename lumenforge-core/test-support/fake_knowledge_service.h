#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A stand-in for the sibling application's knowledge service on a Unix socket: it
// answers "ping" as the service, answers every other request line as scripted per
// method, records each line it reads, can hold a method's answers until the test lets
// them go, and can drop its connections or stop and listen again on the same socket.
namespace lumenforge::test_support {

// What the service does with one request line.
struct ServiceReply {
    std::string bytes;                   // written as they are
    bool close = false;                  // then closes the connection
    std::chrono::milliseconds delay{0};  // before writing
};

// The "id" of a request line as written ("null" without one), its method and its
// "params" as written.
std::string service_request_id(std::string_view line);
std::string service_request_method(std::string_view line);
std::string service_request_params(std::string_view line);

// A reply to `line` carrying `result_json` as its result, or an error with `message`.
ServiceReply service_result(std::string_view line, std::string_view result_json);
ServiceReply service_error(std::string_view line, std::string_view message);

// The "ping" answer of the real service.
inline constexpr std::string_view kServicePong = R"({"service":"lumenforge-knowledge"})";

class FakeKnowledgeService {
public:
    // Listens at `socket`, making its folders; a service that cannot listen fails the test.
    explicit FakeKnowledgeService(std::filesystem::path socket);
    ~FakeKnowledgeService();
    FakeKnowledgeService(const FakeKnowledgeService&) = delete;
    FakeKnowledgeService& operator=(const FakeKnowledgeService&) = delete;

    const std::filesystem::path& socket() const { return socket_; }

    // The result (JSON text) every later request of `method` gets; unscripted methods get null.
    void answer(const std::string& method, std::string result_json);
    // Every later request of `method` gets an error answer with `message`.
    void fail(const std::string& method, std::string message);
    // From now on the answers of `method` wait until they are released, or until their
    // connection is dropped.
    void hold(const std::string& method);
    // Lets the answers of `method` held now go; later ones are held again.
    void release(const std::string& method);
    // Lets every held answer of `method` go and holds none from now on.
    void stop_holding(const std::string& method);
    // Answers every request but "ping" through `handler` instead of the script.
    void set_handler(std::function<ServiceReply(const std::string& line)> handler);
    void set_ping(std::function<ServiceReply(const std::string& line)> ping);

    // Every line read, "ping" included, in the order read.
    std::vector<std::string> lines() const;
    // The "params" of each request of `method`, in the order read.
    std::vector<std::string> params_of(std::string_view method) const;
    std::size_t count(std::string_view method) const;
    // Requests of `method` whose answer is held now.
    std::size_t held(std::string_view method) const;
    // Waits until at least `count` requests of `method` were read / are held.
    bool wait_for(std::string_view method, std::size_t count,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool wait_held(std::string_view method, std::size_t count,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Ends every open connection; goes on listening.
    void close_connections();
    // Stops listening and ends every connection; the socket file stays, as a service
    // that went away leaves it, and refuses connections.
    void stop();
    // Listens again at the same socket after `stop`, replacing the file left.
    void start();

private:
    void listen_now();
    void accept_loop(int listen_fd);
    void serve(int fd);
    ServiceReply reply_to(const std::string& line);

    std::filesystem::path socket_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = true;
    int listen_fd_ = -1;
    std::uint64_t drops_ = 0;  // raised by every close_connections and stop
    std::map<std::string, std::string, std::less<>> results_;
    std::map<std::string, std::string, std::less<>> errors_;
    std::set<std::string, std::less<>> holding_;
    std::map<std::string, std::uint64_t, std::less<>> releases_;  // raised by each release
    std::map<std::string, std::size_t, std::less<>> waiting_;
    std::function<ServiceReply(const std::string&)> handler_;
    std::function<ServiceReply(const std::string&)> ping_;
    std::vector<std::string> lines_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace lumenforge::test_support
