/*
 * Performs blocking GET requests through libcurl and walks redirects in its own loop, one transfer
 * per address. Both public request methods end in perform, which takes an easy handle out of a
 * shared pool, gives each hop a fresh Transfer and lets two callbacks fill it with headers and
 * body. When the body callback ends a transfer it leaves the reason in the Transfer's flags, since
 * libcurl itself reports just a write error. The pool and the libcurl share object live in Shared
 * behind mutexes, so requests can run on several threads at once. A handle returns to the pool
 * after success and is destroyed after a failure.
 */
#include "app/desktop/http_client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "core/http/curl_setup.h"

namespace quillon::app::desktop {
namespace {

using Clock = std::chrono::steady_clock;

// The four-iterator std::equal returns false for different lengths instead of reading past the
// shorter text. The casts matter because tolower is undefined for negative char values.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Certificate and TLS handshake errors count as Unreachable, like a failed connection. A write
// error caused by on_body lands in the default case, so perform must look at the Transfer's flags
// before trusting this result.
HttpFailure failure_kind(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return HttpFailure::Unreachable;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::TimedOut;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::TooLarge;
        default:
            return HttpFailure::Failed;
    }
}

// What one transfer collects.
struct Transfer {
    explicit Transfer(std::uint64_t body_limit) : budget(body_limit) {}

    HttpResponse response;
    http::BodyBudget budget;
    // Set by on_body when a piece exceeds what is left of the budget; perform then reports
    // TooLarge whatever the libcurl code says.
    bool too_large = false;
    CURL* easy = nullptr;
    // Null when the body is to be collected in the response; otherwise borrowed from the caller
    // for the length of the transfer.
    const HttpClient::BodySink* sink = nullptr;
    bool stopped = false;
};

// Returning anything other than the full length makes libcurl abort with a write error. With 100
// bytes left and a piece of 300, the first 100 are delivered, too_large is set and 0 is returned.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // What fits within the limit still reaches a sink, which so sees the answer's head
    // however the body runs on; the rest ends the transfer with a write error.
    const std::size_t taken = transfer->budget.take(length);
    if (taken > 0 && transfer->sink == nullptr) {
        transfer->response.body.append(data, taken);
    } else if (taken > 0) {
        // The status is fetched here because perform fills it in only after the transfer, and the
        // sink needs it with its first piece. The response's url is still empty at this point.
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        transfer->response.status = static_cast<int>(status);
        if (!(*transfer->sink)(transfer->response, std::string_view(data, taken))) {
            transfer->stopped = true;
            return 0;
        }
    }
    if (taken < length) {
        transfer->too_large = true;
        return 0;
    }
    return length;
}

// libcurl calls this once per header line, and lines that are neither a status line nor a field,
// such as the blank one ending the head, are accepted and ignored. Repeated names stay as separate
// entries in arrival order.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    // Every status line starts a new answer (after a 100 Continue, say): only the last counts.
    if (http::starts_answer(line)) {
        transfer->response.headers.clear();
        return length;
    }
    if (const auto field = http::header_field(line))
        transfer->response.headers.emplace_back(std::string(field->first), std::string(field->second));
    return length;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equal_ignoring_case(key, name)) return value;
    return std::nullopt;
}

// Name look-ups and TLS sessions are shared between the client's threads through one
// share object. Connections are not: libcurl does not support one connection cache used
// by concurrent threads, so each easy handle keeps its own, and finished handles wait in
// `idle` for the next request, connections still open.
struct HttpClient::Shared {
    explicit Shared(http::CurlSetup given) : setup(std::move(given)) {}

    http::CurlSetup setup;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::mutex idle_mutex;
    std::vector<CURL*> idle;

    // The easy handles go first, since libcurl refuses to free a share object that handles still
    // use. Their cleanup may call the lock callbacks, and the mutexes are still alive because
    // members are destroyed after this body.
    ~Shared() {
        for (CURL* handle : idle) curl_easy_cleanup(handle);
        if (share != nullptr) curl_share_cleanup(share);
    }

    // A handle taken out belongs to one request alone until it is given back, as an easy handle
    // must not be used by two threads at once. The most recently returned one is reused first, and
    // a new one is made outside the lock; the result can be null.
    CURL* take_handle() {
        {
            std::lock_guard lock(idle_mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                return handle;
            }
        }
        return setup.new_handle();
    }

    void give_back(CURL* handle) {
        std::lock_guard lock(idle_mutex);
        idle.push_back(handle);
    }
};

namespace {

// Each kind of shared data has its own mutex, so a DNS look-up does not wait for a TLS session.
// The access kind is ignored: readers exclude one another too.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).unlock();
}

}  // namespace

std::expected<HttpClient, std::string> HttpClient::create(HttpClientOptions options) {
    auto setup = http::CurlSetup::create(std::move(options));
    if (!setup) return std::unexpected(std::move(setup.error()));

    auto shared = std::make_unique<Shared>(std::move(*setup));
    shared->share = curl_share_init();
    if (shared->share == nullptr) return std::unexpected(std::string("the HTTP library could not be set up"));
    // The address stays valid when the client is moved, because Shared is on the heap and a move
    // passes on just its pointer. It must point to the whole array, the type the callbacks cast
    // back to.
    void* locks = &shared->locks;
    if (curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, lock_share) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, unlock_share) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_USERDATA, locks) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
        return std::unexpected(std::string("the HTTP library could not be set up"));
    return HttpClient(std::move(shared));
}

// The constructor, moves and destructor are defined here because Shared is incomplete in the
// header. A moved-from client holds a null pointer, so it may be assigned to or destroyed but not
// used for requests.
HttpClient::HttpClient(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const {
    return shared_->setup.caps();
}

std::expected<HttpResponse, HttpError> HttpClient::get(std::string_view url,
                                                       std::span<const HttpHeader> headers) const {
    return perform(url, headers, nullptr);
}

std::expected<HttpResponse, HttpError> HttpClient::get_streamed(std::string_view url,
                                                                std::span<const HttpHeader> headers,
                                                                const BodySink& sink) const {
    return perform(url, headers, &sink);
}

std::expected<HttpResponse, HttpError> HttpClient::perform(std::string_view url, std::span<const HttpHeader> headers,
                                                           const BodySink* sink) const {
    const http::CurlSetup& setup = shared_->setup;
    const HttpClientOptions& options = setup.caps();
    std::unique_ptr<CURL, void (*)(CURL*)> handle(nullptr, curl_easy_cleanup);
    CURL* easy = shared_->take_handle();
    if (easy == nullptr) return std::unexpected(HttpError{HttpFailure::Failed, "the HTTP library could not be set up"});
    // A handle is given back for its open connections only after a request that ended well.
    handle.reset(easy);

    http::CurlList request_headers;
    for (const auto& [name, value] : headers)
        if (auto added = request_headers.add_header(name, value); !added)
            return std::unexpected(HttpError{HttpFailure::Failed, std::move(added.error())});

    // One deadline covers all hops: with a limit of 10 s and a first hop of 4 s, the redirect
    // target gets at most 6 s. A limit of 0 skips the check and leaves remaining at 0.
    const auto deadline = Clock::now() + options.request_limit;
    std::vector<std::string> visited{std::string(url)};
    while (true) {
        std::chrono::milliseconds remaining{0};
        if (options.request_limit.count() > 0) {
            // The cast truncates, so less than one millisecond left becomes 0 and counts as timed
            // out here.
            remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (remaining.count() <= 0)
                return std::unexpected(HttpError{HttpFailure::TimedOut, "the time limit passed"});
        }

        Transfer transfer(options.body_limit);
        transfer.easy = easy;
        transfer.sink = sink;
        char error_text[CURL_ERROR_SIZE] = {};
        // Clears the options of the previous hop or request, including pointers to its finished
        // Transfer and error text, but keeps open connections. All options therefore have to be
        // set again after it.
        curl_easy_reset(easy);
        // A streamed answer's sink sees the head first and decides on the announced length.
        setup.apply(easy, error_text, sink == nullptr);
        http::CurlSetup::limit_time(easy, remaining);
        curl_easy_setopt(easy, CURLOPT_URL, visited.back().c_str());
        curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        if (sink != nullptr) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 65'536L);
        if (request_headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request_headers.get());

        const CURLcode code = curl_easy_perform(easy);
        if (code != CURLE_OK) {
            // The flags outrank the libcurl code, which is a plain write error in both cases. They
            // cannot both be set, as on_body returns at once when the sink refuses a piece.
            HttpError error{transfer.too_large ? HttpFailure::TooLarge : failure_kind(code),
                            error_text[0] != '\0' ? error_text : curl_easy_strerror(code)};
            if (transfer.too_large) error.text = "the answer is longer than the limit";
            if (transfer.stopped) error = HttpError{HttpFailure::Failed, "the receiver stopped the transfer"};
            return std::unexpected(std::move(error));
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        transfer.response.status = static_cast<int>(status);
        transfer.response.url = visited.back();

        // The new address goes to the end of the list, from which the next round takes its URL and
        // the response its final url. This hop's Transfer is dropped with its headers and body.
        if (auto next = setup.redirect_to_follow(easy, visited)) {
            visited.push_back(std::move(*next));
            continue;
        }
        // release must come with the hand-over, or the unique_ptr would destroy a handle that is
        // now in the pool.
        shared_->give_back(handle.release());
        return std::move(transfer.response);
    }
}

}  // namespace quillon::app::desktop
