/*
 * Condenses a failed transfer into one short message inside a network error. The evidence is tried
 * from firmest to weakest: an undecodable body, then libcurl's code, then the system error number
 * and words found in a text chained from the available descriptions. If nothing matches, the
 * chained text itself becomes the message, cut to a fixed length.
 */
#include "lumenforge-core/lf-providers/network_error.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include <curl/curl.h>

#include "core/unicode.h"

namespace lumenforge::providers {
namespace {

namespace unicode = quillon::unicode;

// Limits only the chained text; the fixed messages do not pass through it.
constexpr std::size_t kMessageScalars = 300;

// The search is case-sensitive, so callers pass lowered text and lower-case needles.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (std::string_view needle : needles)
        if (text.find(needle) != std::string_view::npos) return true;
    return false;
}

// The message libcurl's own code settles, before any text is read.
std::optional<std::string_view> message_for_code(const TransportFailure& failure) {
    switch (static_cast<CURLcode>(failure.curl_code)) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "server not found";
        case CURLE_OPERATION_TIMEDOUT:
            return kTimedOutMessage;
        case CURLE_COULDNT_CONNECT:
            // The code alone covers many causes. Only a refusal is settled here; ETIMEDOUT, for
            // one, falls through and is recognised by its number in message_for.
            if (failure.os_errno == ECONNREFUSED) return "connection refused";
            return std::nullopt;
        // The TLS codes listed here share one message, whether the peer's certificate or the local
        // setup failed.
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return "certificate not trusted";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return "connection dropped";
        default:
            // No value means undecided, which sends message_for on to the text search.
            return std::nullopt;
    }
}

// libcurl's description of the code, then each more specific cause after ": ".
std::string chained_text(const TransportFailure& failure) {
    std::string text = curl_easy_strerror(static_cast<CURLcode>(failure.curl_code));
    const std::string_view detail = unicode::trim_white_space(failure.error_text);
    // The detail is left out when it merely repeats the description.
    if (!detail.empty() && detail != text) {
        text += ": ";
        text += detail;
    }
    if (failure.os_errno != 0) {
        char buffer[256];
        // This form of strerror_r returns the text and may leave the buffer unused, so the
        // returned pointer must be read, not the buffer.
        const char* os_text = strerror_r(failure.os_errno, buffer, sizeof buffer);
        // The system's text is added only if it is not already there: EHOSTUNREACH appends "No
        // route to host" unless libcurl's detail has said so.
        if (text.find(os_text) == std::string::npos) {
            text += ": ";
            text += os_text;
        }
    }
    return text;
}

std::string message_for(const TransportFailure& failure) {
    // A body that arrived but could not be decoded means the address answers, but not as an API.
    if (failure.body_undecodable || failure.curl_code == CURLE_BAD_CONTENT_ENCODING)
        return "the answer is not from an API";
    if (const auto message = message_for_code(failure)) return std::string(*message);

    const std::string text = chained_text(failure);
    // Only the search uses the lowered copy; the fallback message keeps the original letter case.
    const std::string lowered = unicode::to_lower_full(text);
    // The order of these tests decides mixed texts. "SSL handshake timed out" is reported as a
    // time-out because this test runs before the one for "handshake".
    if (failure.os_errno == ETIMEDOUT || contains_any(lowered, {"timed out", "timeout"}))
        return std::string(kTimedOutMessage);
    if (contains_any(lowered, {"connection refused"})) return "connection refused";
    if (contains_any(lowered, {"dns error", "failed to lookup", "name or service not known", "no such host",
                               "nodename nor servname", "name resolution", "no address associated"}))
        return "server not found";
    // Comes before the test for dropped connections, so a reset whose text mentions the handshake
    // counts as a certificate problem.
    if (contains_any(lowered,
                     {"certificate", "unknownissuer", "invalid peer", "self-signed", "self signed", "handshake"}))
        return "certificate not trusted";
    if (contains_any(lowered,
                     {"connection reset", "broken pipe", "closed before", "unexpected eof", "incomplete message"}))
        return "connection dropped";
    return std::string(unicode::first_scalars(text, kMessageScalars));
}

}  // namespace

// The error kind is the same for every failure; callers can tell causes apart only by the message.
ProviderError classify_network_error(const TransportFailure& failure) {
    return ProviderError::Network{message_for(failure)};
}

}  // namespace lumenforge::providers
