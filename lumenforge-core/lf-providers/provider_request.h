#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/text_request.h"

namespace lumenforge::providers {

// One HTTP header; names are fixed lower-case texts.
struct Header {
    std::string name;
    std::string value;

    bool operator==(const Header&) const = default;
};

// The HTTP request made from a provider's settings and a text request.
struct ProviderRequest {
    std::string url;
    std::vector<Header> headers;  // only what the wire family needs; senders add their own
    JsonText body;                // every object keeps its keys in the order written

    bool operator==(const ProviderRequest&) const = default;
};

// `base_url` without its trailing "/" characters, followed by `path` (which begins with
// "/"). Nothing else is touched: no trimming, no case change, no scheme added.
std::string join_endpoint(std::string_view base_url, std::string_view path);

// The headers every request to the provider carries, in order: for Anthropic
// "anthropic-version" then "x-api-key"; for Gemini "x-goog-api-key"; for the others
// "authorization" with "Bearer ". A key header is there only when the provider has a key and
// `must_withhold_key` lets it go; its value is the key exactly as stored.
std::vector<Header> key_headers(const ProviderSpec& spec);

// The texts of `headers` that carry a key, which a provider's texts must never show: the
// value of every "authorization", "x-api-key" and "x-goog-api-key" header (names in any
// letter case), the credential after an authorization value's scheme ("Bearer "), and
// each of them trimmed, as servers echo them.
std::vector<std::string> key_texts(const std::vector<Header>& headers);

}  // namespace lumenforge::providers
