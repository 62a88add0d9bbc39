/*
 * Runs a small HTTP/1.1 server inside the test program, plain or over TLS, that records requests
 * and plays back prepared answers. One thread accepts connections and gives each its own worker,
 * which reads a request, records it, picks an answer and sends it with the wanted delays and
 * framing, then repeats while the connection stays open. The workers and the test's own calls
 * share the answer queue, the records and the counters under `mutex_`, and `changed_` wakes those
 * who wait for a change. Stopping wakes the blocked threads first and then joins them. The
 * certificates for TLS are made once per program.
 */
#include "lumenforge-core/test-support/fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "core/ascii.h"
#include "core/tests/support/end_of_run.h"

namespace lumenforge::test_support {

namespace {

// The four-iterator form of std::equal also compares the lengths, so a prefix is not equal. The
// casts are needed because std::tolower is undefined for negative char values.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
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
            // Clients go by the number, so an unlisted status still works with this filler phrase.
            return "Status";
    }
}

// A failed setup ends the whole test program, after printing what OpenSSL has queued as errors.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fake HTTP server: %s\n", what);
    ERR_print_errors_fp(stderr);
    std::abort();
}

// `value` is in the text syntax of OpenSSL's configuration files. The context names issuer and
// subject because key identifiers are computed from those certificates. X509_add_ext stores a
// copy, so the extension made here is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr || X509_add_ext(cert, extension, -1) != 1) fail("cannot add a certificate extension");
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `common_name`, signed by `issuer_key` (itself when
// `issuer` is null), valid from an hour ago for a day.
X509* make_certificate(EVP_PKEY* key, const char* common_name, long serial, X509* issuer, EVP_PKEY* issuer_key) {
    X509* cert = X509_new();
    if (cert == nullptr) fail("no certificate");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Both offsets count from now, so the certificate is valid over a span of 25 hours; the hour
    // before now allows for small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // For a self-signed certificate the signer is the certificate itself, so its public key,
    // subject name and subject key identifier must be set before the steps that read them back.
    X509* signer = issuer != nullptr ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
    add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
    if (issuer == nullptr) {
        // Verifiers accept a certificate as an issuer only if it is marked as an authority that
        // may sign certificates.
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2");
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(cert, issuer_key, EVP_sha256()) == 0) fail("cannot sign a certificate");
    return cert;
}

// The test program's certificate authority and the one server certificate it signed,
// made on first use; the authority's file is removed when the program's tests end.
class TestAuthority {
public:
    // Initialisation of a local static runs once even if several threads arrive together.
    static TestAuthority& get() {
        static TestAuthority authority;
        return authority;
    }

    SSL_CTX* server_context() const { return context_; }
    const std::filesystem::path& ca_file() const { return ca_file_; }

private:
    TestAuthority() {
        // A client that hangs up mid-answer must not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        EVP_PKEY* ca_key = EVP_EC_gen("P-256");
        EVP_PKEY* server_key = EVP_EC_gen("P-256");
        if (ca_key == nullptr || server_key == nullptr) fail("cannot make a key");
        X509* ca = make_certificate(ca_key, "Quillon test authority", 1, nullptr, ca_key);
        X509* server = make_certificate(server_key, "localhost", 2, ca, ca_key);

        // A writable array is needed, since mkdtemp replaces the X's in place with the folder's
        // real name.
        char pattern[] = "/tmp/fake-https-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) fail("no temporary folder");
        ca_file_ = std::filesystem::path(pattern) / "authority.pem";
        quillon::testing::remove_when_the_run_ends(pattern);
        FILE* file = std::fopen(ca_file_.c_str(), "w");
        // The result of fclose counts too, because buffered bytes may reach the disk only then and
        // fail there.
        if (file == nullptr || PEM_write_X509(file, ca) != 1 || std::fclose(file) != 0)
            fail("cannot write the authority's certificate");

        context_ = SSL_CTX_new(TLS_server_method());
        // The context takes its own references to the certificate and the key, so the local ones
        // can be freed below. The last check makes sure that the two belong together.
        if (context_ == nullptr || SSL_CTX_use_certificate(context_, server) != 1 ||
            SSL_CTX_use_PrivateKey(context_, server_key) != 1 || SSL_CTX_check_private_key(context_) != 1)
            fail("cannot set up TLS");
        X509_free(server);
        X509_free(ca);
        EVP_PKEY_free(server_key);
        EVP_PKEY_free(ca_key);
    }

    SSL_CTX* context_ = nullptr;
    std::filesystem::path ca_file_;
};

}  // namespace

// The first call makes the authority, even if no TLS server exists yet. The reference points into
// a static object, and a client must trust this file to accept the TLS servers here.
const std::filesystem::path& test_ca_file() {
    return TestAuthority::get().ca_file();
}

// One accepted connection, plain or TLS.
class FakeHttpServer::Connection {
public:
    // The TLS handshake runs here, on the worker's thread, so a slow client does not hold up the
    // accepting of others. A failed handshake does not throw; it shows in usable(). The descriptor
    // is only borrowed: serve() closes it.
    Connection(int fd, Transport transport) : fd_(fd) {
        if (transport == Transport::Plain) return;
        ssl_ = SSL_new(TestAuthority::get().server_context());
        if (ssl_ == nullptr || SSL_set_fd(ssl_, fd) != 1 || SSL_accept(ssl_) != 1) {
            // OpenSSL's error queue belongs to the thread, so it is emptied to keep this failure
            // out of later reports.
            ERR_clear_error();
            broken_ = true;
        }
    }
    ~Connection() {
        if (ssl_ != nullptr) {
            // This sends the TLS closing notice. OpenSSL forbids it after a fatal error on the
            // connection, hence the flag. SSL_free leaves a descriptor given by SSL_set_fd open.
            if (!broken_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool usable() const { return !broken_; }

    // Reads what is there into `buffer`; false at the end or on an error.
    bool read_into(std::string& buffer) {
        char chunk[16384];
        while (true) {
            if (ssl_ != nullptr) {
                const int got = SSL_read(ssl_, chunk, sizeof chunk);
                // An orderly close by the client also ends up here, not just an error.
                if (got <= 0) {
                    ERR_clear_error();
                    broken_ = true;
                    return false;
                }
                buffer.append(chunk, static_cast<std::size_t>(got));
                return true;
            }
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
    }

    // A send may take only part of the bytes, so the loop goes on with the rest. Empty input
    // returns true without a write, which matters because SSL_write is not defined for zero bytes.
    bool send_all(std::string_view bytes) {
        while (!bytes.empty()) {
            if (ssl_ != nullptr) {
                const int sent = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
                if (sent <= 0) {
                    ERR_clear_error();
                    broken_ = true;
                    return false;
                }
                bytes.remove_prefix(static_cast<std::size_t>(sent));
                continue;
            }
            // The flag turns a send to a closed connection into an error instead of a SIGPIPE,
            // which is ignored process-wide only once the TLS authority exists.
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool broken_ = false;
};

// The body becomes one piece without a delay. Length or chunking headers are added when the answer
// is sent, according to its framing.
FakeAnswer FakeAnswer::text(int status, std::string body, std::string content_type) {
    FakeAnswer answer;
    answer.status = status;
    answer.headers.emplace_back("Content-Type", std::move(content_type));
    answer.body.push_back({std::move(body), {}});
    return answer;
}

// The first header with the name wins, whatever its letter case. A header present with an empty
// value is returned as empty, unlike a missing one.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equal_ignoring_case(key, name)) return value;
    return std::nullopt;
}

FakeHttpServer::FakeHttpServer(std::string address, Transport transport)
    : address_(std::move(address)), transport_(transport) {
    if (transport_ == Transport::Tls) (void)TestAuthority::get();  // before any thread needs it
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
    // reads it back. The address must be a numeric IPv4 address: inet_pton rejects a host name,
    // which ends the program.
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
    // The thread starts last, when the socket listens and the port is known. Clients can connect
    // as soon as the constructor returns, since the system queues them.
    acceptor_ = std::thread([this] { accept_loop(); });
}

FakeHttpServer::~FakeHttpServer() {
    stop();
}

// There is no slash at the end, so callers add a path that starts with one.
std::string FakeHttpServer::base_url() const {
    return (transport_ == Transport::Tls ? "https://" : "http://") + address_ + ":" + std::to_string(port_);
}

// Each answer serves one request, in the order pushed, whichever connection the request comes on.
void FakeHttpServer::push(FakeAnswer answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
}

// The responder is asked only while no pushed answer is left.
void FakeHttpServer::set_responder(std::function<FakeAnswer(const RecordedRequest&)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

// Returns a copy, so the caller can look through it while workers go on recording.
std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeHttpServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// Counts the connections accepted since the start, including closed ones and those whose handshake
// failed, so it shows whether a client reused its connection.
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

// Returns at once if enough requests are already recorded, and false if the time runs out first. A
// request counts once it is read in full, before its answer is sent.
bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeHttpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // A later call, such as the destructor's after an explicit stop, has nothing left to do.
        if (stopping_) return;
        stopping_ = true;
        ::shutdown(listen_fd_, SHUT_RDWR);
        // Shutting the sockets down makes blocked reads and writes return. It happens under the
        // lock because a worker removes and closes its descriptor under the same lock, so no
        // number in the list can already belong to another file.
        for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    // The acceptor is joined before the workers are collected, as it is the thread that adds to
    // `workers_`.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    // The joins run without the lock, because each worker needs it once more to finish.
    for (std::thread& worker : workers) worker.join();
    ::close(listen_fd_);
}

void FakeHttpServer::accept_loop() {
    while (true) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(mutex_);
        // A connection accepted while the server is stopping is closed here, since stop() has
        // already gone through its list.
        if (stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            // An interrupted call or a client that gave up before being accepted does not end the
            // loop.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // The descriptor is listed and its worker started under one lock, so stop() sees both or
        // neither, and the worker cannot remove the entry before it exists.
        connections_.push_back(fd);
        ++connection_count_;
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

// Waits for the delay but wakes early when the server stops; false tells the caller to give up.
// With no delay it only checks for the stop. The condition is tested again on each wake-up, as
// `changed_` is also notified for requests.
bool FakeHttpServer::pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    if (delay.count() > 0) changed_.wait_for(lock, delay, [&] { return stopping_; });
    return !stopping_;
}

void FakeHttpServer::serve(int fd) {
    // Held in an optional so that it can be destroyed before the descriptor is closed.
    std::optional<Connection> connection;
    connection.emplace(fd, transport_);
    // Kept across requests, because one read may already bring bytes of the next one.
    std::string buffer;
    const auto fill = [&]() { return connection->read_into(buffer); };
    bool open = connection->usable();
    while (open) {
        std::size_t head_end;
        while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos && open) open = fill();
        if (!open) break;

        RecordedRequest request;
        // `head` and the views cut from it point into `buffer`, so everything needed is copied out
        // before the erase below.
        const std::string_view head = std::string_view(buffer).substr(0, head_end);
        std::size_t line_end = head.find("\r\n");
        const std::string_view request_line = head.substr(0, line_end);
        // For "GET /v1 HTTP/1.1" the spaces are at 3 and 7, which gives the method "GET" and the
        // three bytes "/v1" from position 4.
        const std::size_t first_space = request_line.find(' ');
        const std::size_t second_space = request_line.find(' ', first_space + 1);
        request.method = std::string(request_line.substr(0, first_space));
        request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
        // `head` ends before the blank line, so the last header has no line end after it and turns
        // `line_end` into npos. A request without headers skips the loop.
        while (line_end != std::string_view::npos) {
            const std::size_t start = line_end + 2;
            line_end = head.find("\r\n", start);
            const std::string_view line =
                head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            request.headers.emplace_back(std::string(line.substr(0, colon)),
                                         std::string(quillon::trim(line.substr(colon + 1))));
        }
        buffer.erase(0, head_end + 4);

        // A client that sends this header may hold its body back until it gets the interim answer.
        if (const auto expect = request.header("expect"); expect && equal_ignoring_case(*expect, "100-continue"))
            connection->send_all("HTTP/1.1 100 Continue\r\n\r\n");
        // A request without a Content-Length is taken to have no body.
        const std::size_t body_length = std::stoul(request.header("content-length").value_or("0"));
        while (buffer.size() < body_length)
            if (!fill()) break;
        // The client hung up before sending the whole body, so the request is not recorded.
        if (buffer.size() < body_length) break;
        request.body = buffer.substr(0, body_length);
        buffer.erase(0, body_length);
        // HTTP/1.1 connections stay open unless the client says otherwise.
        const bool client_keeps_alive = !equal_ignoring_case(request.header("connection").value_or(""), "close");

        FakeAnswer reply;
        {
            // Recording the request and choosing its answer under one lock keeps both in the same
            // order when several connections are busy.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            ++in_flight_;
            max_in_flight_ = std::max(max_in_flight_, in_flight_);
            if (!script_.empty()) {
                reply = std::move(script_.front());
                script_.pop_front();
            } else if (responder_) {
                // The responder runs with the lock held, so its calls do not overlap, and it must
                // not wait for anything that another worker needs the lock for.
                reply = responder_(request);
            } else {
                reply = FakeAnswer::text(404, "{\"error\":\"no answer scripted\"}");
            }
        }
        changed_.notify_all();
        open = answer(*connection, reply, client_keeps_alive);
        {
            // A request counts as in flight until its answer is sent or given up. The client may
            // have read the whole answer shortly before the count drops.
            std::lock_guard lock(mutex_);
            --in_flight_;
        }
        changed_.notify_all();
    }
    // The TLS closing notice is sent over the socket, so this must come before the descriptor is
    // closed.
    connection.reset();
    std::lock_guard lock(mutex_);
    connections_.erase(std::remove(connections_.begin(), connections_.end(), fd), connections_.end());
    ::close(fd);
}

// Returns whether the connection can take another request. A failed send, a stop of the server or
// an answer meant to break off gives false, and serve() then closes the connection.
bool FakeHttpServer::answer(Connection& connection, const FakeAnswer& reply, bool keep_alive) {
    if (reply.silent) {
        // In effect this waits until the server stops: the client gets no byte and has to rely on
        // its own timeout.
        pause(std::chrono::hours(24));
        return false;
    }
    if (!pause(reply.head_delay)) return false;
    // The length goes into the head, so it is summed over all pieces before the first is sent.
    // Pieces "ab" and "cde" give 5, or 105 when the body is to be cut short.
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
            // With this framing the end of the connection marks the end of the body.
            head += "Connection: close\r\n";
            break;
    }
    head += "\r\n";
    if (!connection.send_all(head)) return false;

    for (const BodyPiece& piece : reply.body) {
        if (!pause(piece.delay)) return false;
        // In chunked framing a piece of size zero would end the body early. Its delay has already
        // been waited for, so an empty piece can serve as a pause.
        if (piece.bytes.empty()) continue;
        std::string out;
        if (reply.framing == Framing::Chunked) {
            char size[32];
            // Chunk sizes are written in hexadecimal: 26 bytes are announced as "1a".
            std::snprintf(size, sizeof size, "%zx\r\n", piece.bytes.size());
            out = size + piece.bytes + "\r\n";
        } else {
            out = piece.bytes;
        }
        if (!connection.send_all(out)) return false;
    }
    // For a chunked body this leaves out the final zero chunk, which shows the client that the
    // body is incomplete.
    if (reply.close_mid_body) return false;
    if (reply.framing == Framing::Chunked && !connection.send_all("0\r\n\r\n")) return false;
    return keep_alive && reply.framing != Framing::Close;
}

}  // namespace lumenforge::test_support
