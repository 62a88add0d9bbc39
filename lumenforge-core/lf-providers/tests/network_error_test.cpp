/*
 * Checks how transport failures become short messages, first with real libcurl transfers against
 * loopback sockets and then with a table of hand-written failures. In the real cases fetch records
 * libcurl's code, the system error and the error text in a TransportFailure,
 * classify_network_error turns that into a ProviderError, and message_of takes out the text to
 * compare. A socket or server must exist before its address is fetched, because its port is known
 * only after construction. A server takes a single connection, so a block that needs one builds
 * its own.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/network_error.h"
#include "printers.h"

namespace {

using namespace lumenforge::providers;

// A socket on 127.0.0.1 with a port the system chose; closed on destruction.
struct LoopbackSocket {
    // Stays -1 when no socket could be made, which tells the destructor that there is nothing to
    // close.
    int fd = -1;
    // Stays 0 when binding or reading the address failed, so a test can check it before use.
    int port = 0;

    LoopbackSocket() {
        // The zeroed address asks for port 0, which makes the system pick a free one; getsockname
        // then reads back which port that was. An early return leaves port at 0, and the
        // destructor still closes the descriptor.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~LoopbackSocket() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would hold the same descriptor, and the second destructor would close it again,
    // perhaps after the number had been reused.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
};

// An HTTP server on 127.0.0.1 for one connection: it reads the request, then sends
// `answer` (nothing at all when empty) and closes, or, when silent, waits for the client
// to hang up.
class OneShotServer {
public:
    enum class Mode { Answer, Silent };

    OneShotServer(std::string answer, Mode mode = Mode::Answer) {
        ::listen(socket_.fd, 1);
        // The socket already listens when the thread starts, so a client may connect as soon as
        // the constructor returns; the system queues the connection until accept4 takes it. The
        // thread uses members through this, so the object has to stay where it is.
        thread_ = std::thread([this, answer = std::move(answer), mode] {
            const int client = ::accept4(socket_.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            // The blank line ends the header block, and the GET requests sent here have no body.
            // Reading the request first also matters for the hang-up case: closing with unread
            // bytes can reset the connection, and the client would then see a receive error
            // instead of an empty reply.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            if (mode == Mode::Silent) {
                // read gives 0 once the client closes, so the thread ends by itself after the
                // client's time-out.
                while (::read(client, buffer, sizeof buffer) > 0) {
                }
            } else if (!answer.empty()) {
                [[maybe_unused]] const ssize_t sent = ::write(client, answer.data(), answer.size());
            }
            ::close(client);
        });
    }
    // Joining comes before the members are destroyed, so the thread never uses a closed socket. It
    // also means that a test must connect once, since the thread otherwise stays in accept4 and
    // the join waits with it.
    ~OneShotServer() { thread_.join(); }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(socket_.port) + "/v1/models"; }

private:
    LoopbackSocket socket_;
    std::thread thread_;
};

struct Fetched {
    TransportFailure failure;
    std::string body;
};

// One GET with libcurl, its outcome recorded the way the provider transport records it.
Fetched fetch(const std::string& url, long timeout_ms = 20000) {
    Fetched out;
    CURL* curl = curl_easy_init();
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    // Keeps libcurl from using signals for its time-outs, which would not suit a process that also
    // runs server threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Setting this option makes libcurl decode compressed bodies. Without it the false gzip body
    // would be handed over as it came and the transfer would count as a success.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    // The unary plus turns the lambda into a plain function pointer, which a variadic call such as
    // curl_easy_setopt needs. Returning fewer bytes than were offered would make libcurl abort the
    // transfer.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
            static_cast<std::string*>(user)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
    const CURLcode code = curl_easy_perform(curl);
    long os_errno = 0;
    // Read before the cleanup, which frees the handle that holds the value.
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno);
    curl_easy_cleanup(curl);
    // The last value says that the body could not be decoded. It starts as false here because only
    // the caller knows which format it expected.
    out.failure = {static_cast<int>(code), static_cast<int>(os_errno), error_buffer, false};
    return out;
}

std::string message_of(const ProviderError& error) {
    const auto* network = error.get_if<ProviderError::Network>();
    // An error of another kind comes back as a marked text, so a failed comparison shows what
    // arrived instead of crashing on a null pointer.
    return network != nullptr ? network->message : "(not a network error: " + error.text() + ")";
}

TEST(ClassifyNetworkError, ClosedLoopbackPortIsConnectionRefused) {
    // Holding the port without listening keeps other programs from taking it, while the system
    // refuses connections to it.
    const LoopbackSocket bound_but_not_listening;
    ASSERT_NE(bound_but_not_listening.port, 0);
    const Fetched fetched = fetch("http://127.0.0.1:" + std::to_string(bound_but_not_listening.port) + "/v1");
    EXPECT_EQ(fetched.failure.curl_code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(message_of(classify_network_error(fetched.failure)), "connection refused");
}

TEST(ClassifyNetworkError, UnknownHostIsServerNotFound) {
    // The invalid top-level domain is reserved and never resolves, so the result does not depend
    // on who registers names.
    const Fetched fetched = fetch("http://quillon-provider-test.invalid/v1");
    EXPECT_EQ(fetched.failure.curl_code, CURLE_COULDNT_RESOLVE_HOST);
    EXPECT_EQ(message_of(classify_network_error(fetched.failure)), "server not found");
}

TEST(ClassifyNetworkError, AnswerThatIsNoApiBody) {
    {
        // The address answers, but with a web page where the caller expects JSON.
        OneShotServer server(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 15\r\n"
            "Connection: close\r\n\r\n<html>hi</html>");
        Fetched fetched = fetch(server.url());
        ASSERT_EQ(fetched.failure.curl_code, CURLE_OK);
        // For libcurl the page is a complete success, so this flag, set because the body is no
        // JSON, is the only sign of failure.
        fetched.failure.body_undecodable = !nlohmann::json::accept(fetched.body);
        EXPECT_EQ(message_of(classify_network_error(fetched.failure)), "the answer is not from an API");
    }
    {
        // A body that claims a compression it does not have cannot be decoded by libcurl.
        OneShotServer server(
            "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 15\r\n"
            "Connection: close\r\n\r\nnot gzip at all");
        const Fetched fetched = fetch(server.url());
        // Here the flag stays false and libcurl's code alone leads to the same message.
        EXPECT_EQ(fetched.failure.curl_code, CURLE_BAD_CONTENT_ENCODING);
        EXPECT_EQ(message_of(classify_network_error(fetched.failure)), "the answer is not from an API");
    }
}

TEST(ClassifyNetworkError, HangUpAndSilenceFromARealServer) {
    {
        OneShotServer server("");  // closes without a word
        const Fetched fetched = fetch(server.url());
        EXPECT_EQ(fetched.failure.curl_code, CURLE_GOT_NOTHING);
        EXPECT_EQ(message_of(classify_network_error(fetched.failure)), "connection dropped");
    }
    {
        OneShotServer server("", OneShotServer::Mode::Silent);
        // The server accepts and reads the request, so the 200 ms run out while waiting for the
        // answer, not while connecting.
        const Fetched fetched = fetch(server.url(), 200);
        EXPECT_EQ(fetched.failure.curl_code, CURLE_OPERATION_TIMEDOUT);
        EXPECT_EQ(message_of(classify_network_error(fetched.failure)), "timed out");
    }
}

TEST(ClassifyNetworkError, UnknownFailureKeepsItsChainedText) {
    // libcurl rejects the unknown scheme before it looks up the host, so no network is needed.
    const Fetched fetched = fetch("gopherx://example.com/");
    EXPECT_EQ(fetched.failure.curl_code, CURLE_UNSUPPORTED_PROTOCOL);
    const std::string message = message_of(classify_network_error(fetched.failure));
    EXPECT_TRUE(message.starts_with("Unsupported protocol: ")) << message;
    EXPECT_NE(message.find("gopherx"), std::string::npos) << message;
}

TEST(ClassifyNetworkError, CodesFirstThenTheTextRules) {
    struct Case {
        TransportFailure failure;
        std::string expected;
    };
    // The prefix takes 45 characters, so the full message would have 445; cut at 300, it keeps 255
    // of the 400 letters.
    const std::string long_text(400, 'x');
    // Rows with neither a system error nor a text show the code deciding alone. The weird-reply
    // rows have a code that settles nothing, so words in the text choose the message. Where no
    // rule fits, as with EHOSTUNREACH, the message chains libcurl's description, the error text
    // and the system's words with colons.
    const Case cases[] = {
        {{CURLE_COULDNT_CONNECT, ECONNREFUSED, "Failed to connect to h port 1 after 0 ms: Couldn't connect to server"},
         "connection refused"},
        // Refused only by its words in the chain.
        {{CURLE_COULDNT_CONNECT, 0, "connect failed: Connection refused"}, "connection refused"},
        // A time-out known only by the system's error, with no time-out words anywhere.
        {{CURLE_COULDNT_CONNECT, ETIMEDOUT, ""}, "timed out"},
        {{CURLE_COULDNT_CONNECT, EHOSTUNREACH, "Failed to connect to h port 1 after 3 ms"},
         "Couldn't connect to server: Failed to connect to h port 1 after 3 ms: No route to host"},
        {{CURLE_COULDNT_RESOLVE_PROXY, 0, ""}, "server not found"},
        {{CURLE_PEER_FAILED_VERIFICATION, 0, "SSL certificate problem: unable to get local issuer certificate"},
         "certificate not trusted"},
        {{CURLE_SSL_CONNECT_ERROR, 0, ""}, "certificate not trusted"},
        {{CURLE_RECV_ERROR, ECONNRESET, ""}, "connection dropped"},
        {{CURLE_SEND_ERROR, EPIPE, ""}, "connection dropped"},
        {{CURLE_PARTIAL_FILE, 0, ""}, "connection dropped"},
        {{CURLE_HTTP2, 0, "Stream closed before the answer"}, "connection dropped"},
        {{CURLE_WEIRD_SERVER_REPLY, 0, "TLS handshake went wrong"}, "certificate not trusted"},
        {{CURLE_WEIRD_SERVER_REPLY, 0, "Temporary failure in name resolution"}, "server not found"},
        // A decoding failure wins over whatever the chain says.
        {{CURLE_OPERATION_TIMEDOUT, 0, "", true}, "the answer is not from an API"},
        {{CURLE_URL_MALFORMAT, 0, long_text},
         std::string("URL using bad/illegal format or missing URL: " + long_text).substr(0, 300)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message_of(classify_network_error(c.failure)), c.expected)
            << c.failure.curl_code << " " << c.failure.os_errno << " " << c.failure.error_text;
}

}  // namespace
