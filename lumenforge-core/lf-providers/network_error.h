#pragma once

#include <string>
#include <string_view>

#include "lumenforge-core/lf-providers/provider_error.h"

namespace lumenforge::providers {

// A failure of the HTTP transport itself, as libcurl reported it.
struct TransportFailure {
    int curl_code = 0;              // the transfer's CURLcode
    int os_errno = 0;               // CURLINFO_OS_ERRNO; 0 when the system reported nothing
    std::string error_text;         // libcurl's error buffer; may be empty
    bool body_undecodable = false;  // an answer arrived but its body could not be decoded
};

// The message of a call that timed out: at connect, or with no byte arriving for the
// runtime's idle limit.
inline constexpr std::string_view kTimedOutMessage = "timed out";

// The Network error for a transport failure, with one of the short messages the
// connection check relies on ("timed out", "connection refused", "server not found",
// "certificate not trusted", "connection dropped", "the answer is not from an API"), or
// else the failure's chained text cut to 300 characters.
ProviderError classify_network_error(const TransportFailure& failure);

}  // namespace lumenforge::providers
