#include "app/desktop/http_client.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "core/ascii.h"

namespace quillon::app::desktop {
namespace {

using Clock = std::chrono::steady_clock;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A host name or address that can stand in a CURLOPT_CONNECT_TO entry unchanged.
bool is_plain_host(std::string_view text) {
    return !text.empty() && std::ranges::none_of(text, [](char c) {
        return c == ':' || c == '/' || c == '[' || c == ']' || static_cast<unsigned char>(c) <= ' ';
    });
}

bool is_connect_address(std::string_view text) {
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        return std::ranges::all_of(text.substr(1, text.size() - 2), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
    return is_plain_host(text);
}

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
    HttpResponse response;
    std::uint64_t body_limit = 0;
    std::uint64_t received = 0;
    bool too_large = false;
    CURL* easy = nullptr;
    const HttpClient::BodySink* sink = nullptr;
    bool stopped = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::uint64_t room = transfer->body_limit - transfer->received;
    // What fits within the limit still reaches a sink, which so sees the answer's head
    // however the body runs on; the rest ends the transfer with a write error.
    const std::size_t taken = length > room ? static_cast<std::size_t>(room) : length;
    transfer->received += taken;
    if (taken > 0 && transfer->sink == nullptr) {
        transfer->response.body.append(data, taken);
    } else if (taken > 0) {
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

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    // Every status line starts a new answer (after a 100 Continue, say): only the last counts.
    if (line.starts_with("HTTP/")) {
        transfer->response.headers.clear();
        return length;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos)
        transfer->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                                std::string(trim(line.substr(colon + 1))));
    return length;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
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
    explicit Shared(HttpClientOptions given) : options(std::move(given)) {}

    HttpClientOptions options;
    CURLSH* share = nullptr;
    Slist connect_to;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    std::mutex idle_mutex;
    std::vector<CURL*> idle;

    ~Shared() {
        for (CURL* handle : idle) curl_easy_cleanup(handle);
        if (share != nullptr) curl_share_cleanup(share);
    }

    CURL* take_handle() {
        {
            std::lock_guard lock(idle_mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                return handle;
            }
        }
        return curl_easy_init();
    }

    void give_back(CURL* handle) {
        std::lock_guard lock(idle_mutex);
        idle.push_back(handle);
    }
};

namespace {

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).unlock();
}

}  // namespace

std::expected<HttpClient, std::string> HttpClient::create(HttpClientOptions options) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    if (options.body_limit == 0) return std::unexpected(std::string("an HTTP client needs a limit on answer bodies"));
    Slist connect_to;
    for (const ConnectTo& entry : options.connect_to) {
        if (!is_plain_host(entry.host) || !is_connect_address(entry.address))
            return std::unexpected("the address to connect to for \"" + entry.host + "\" is malformed");
        if (!append(connect_to, entry.host + "::" + entry.address + ":"))
            return std::unexpected(std::string("out of memory"));
    }
    if (!options.ca_file.empty() && ::access(options.ca_file.c_str(), R_OK) != 0)
        return std::unexpected("the certificate file " + options.ca_file.native() + " cannot be read");

    auto shared = std::make_unique<Shared>(std::move(options));
    shared->connect_to = std::move(connect_to);
    shared->share = curl_share_init();
    if (shared->share == nullptr) return std::unexpected(std::string("the HTTP library could not be set up"));
    void* locks = &shared->locks;
    if (curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, lock_share) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, unlock_share) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_USERDATA, locks) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
        return std::unexpected(std::string("the HTTP library could not be set up"));
    return HttpClient(std::move(shared));
}

HttpClient::HttpClient(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const {
    return shared_->options;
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
    const HttpClientOptions& options = shared_->options;
    std::unique_ptr<CURL, void (*)(CURL*)> handle(nullptr, curl_easy_cleanup);
    CURL* easy = shared_->take_handle();
    if (easy == nullptr) return std::unexpected(HttpError{HttpFailure::Failed, "the HTTP library could not be set up"});
    // A handle is given back for its open connections only after a request that ended well.
    handle.reset(easy);

    Slist request_headers;
    for (const auto& [name, value] : headers)
        if (!append(request_headers, name + ": " + value))
            return std::unexpected(HttpError{HttpFailure::Failed, "out of memory"});

    const auto deadline = Clock::now() + options.request_limit;
    std::vector<std::string> visited{std::string(url)};
    while (true) {
        std::chrono::milliseconds remaining{0};
        if (options.request_limit.count() > 0) {
            remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (remaining.count() <= 0)
                return std::unexpected(HttpError{HttpFailure::TimedOut, "the time limit passed"});
        }

        Transfer transfer;
        transfer.body_limit = options.body_limit;
        transfer.easy = easy;
        transfer.sink = sink;
        char error_text[CURL_ERROR_SIZE] = {};
        curl_easy_reset(easy);
        curl_easy_setopt(easy, CURLOPT_URL, visited.back().c_str());
        curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        if (sink != nullptr) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 65'536L);
        if (!options.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
        if (remaining.count() > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        if (options.connect_limit.count() > 0)
            curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_limit.count()));
        // A streamed answer's sink sees the head first and decides on the announced length.
        if (sink == nullptr)
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(
                                 std::min<std::uint64_t>(options.body_limit, std::numeric_limits<curl_off_t>::max())));
        if (shared_->connect_to) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, shared_->connect_to.get());
        if (!options.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file.c_str());
        if (request_headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request_headers.get());

        const CURLcode code = curl_easy_perform(easy);
        if (code != CURLE_OK) {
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

        const char* location = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
        if (is_redirect_status(status) && location != nullptr && options.follow_redirect &&
            options.follow_redirect(visited, location)) {
            visited.emplace_back(location);
            continue;
        }
        shared_->give_back(handle.release());
        return std::move(transfer.response);
    }
}

}  // namespace quillon::app::desktop
