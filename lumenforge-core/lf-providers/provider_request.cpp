#include "lumenforge-core/lf-providers/provider_request.h"

#include "lumenforge-core/lf-providers/provider_address.h"

namespace lumenforge::providers {

std::string join_endpoint(std::string_view base_url, std::string_view path) {
    while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
    std::string url(base_url);
    url += path;
    return url;
}

std::vector<Header> key_headers(const ProviderSpec& spec) {
    std::vector<Header> headers;
    if (spec.kind == ProviderKind::Anthropic) headers.push_back({"anthropic-version", "2023-06-01"});
    if (!spec.api_key || must_withhold_key(spec)) return headers;
    const std::string& key = *spec.api_key;
    switch (spec.kind) {
        case ProviderKind::Anthropic:
            headers.push_back({"x-api-key", key});
            break;
        case ProviderKind::Gemini:
            headers.push_back({"x-goog-api-key", key});
            break;
        default:
            headers.push_back({"authorization", "Bearer " + key});
            break;
    }
    return headers;
}

}  // namespace lumenforge::providers
