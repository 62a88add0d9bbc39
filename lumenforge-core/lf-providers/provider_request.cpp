/*
 * Builds the parts of a request that depend on the provider's settings: its address and its key
 * headers. key_texts goes the other way and collects from finished headers the texts that must be
 * redacted later. A new key header in key_headers therefore also needs its name in key_texts, or
 * its value would not be redacted.
 */
#include "lumenforge-core/lf-providers/provider_request.h"

#include <algorithm>

#include "core/ascii.h"
#include "lumenforge-core/lf-providers/provider_address.h"

namespace lumenforge::providers {

// "host/v1//" with "/models" gives "host/v1/models".
std::string join_endpoint(std::string_view base_url, std::string_view path) {
    while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
    std::string url(base_url);
    url += path;
    return url;
}

std::vector<Header> key_headers(const ProviderSpec& spec) {
    std::vector<Header> headers;
    // Sent even when there is no key or it is withheld, as it carries no secret.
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

std::vector<std::string> key_texts(const std::vector<Header>& headers) {
    std::vector<std::string> texts;
    const auto add = [&](std::string_view text) {
        // Adds the text as given and trimmed, skipping empty and repeated forms.
        for (std::string_view form : {text, quillon::trim(text)})
            if (!form.empty() && std::ranges::find(texts, form) == texts.end()) texts.emplace_back(form);
    };
    for (const Header& header : headers) {
        const std::string name = quillon::ascii_lower(header.name);
        if (name != "authorization" && name != "x-api-key" && name != "x-goog-api-key") continue;
        add(header.value);
        if (name != "authorization") continue;
        // "Bearer sk-…": the credential alone is as secret as the whole value.
        const std::string_view value = quillon::trim(header.value);
        const std::size_t blank = value.find(' ');
        // "Bearer abc" adds "abc"; with two blanks between them, both " abc" and "abc" are added.
        if (blank != std::string_view::npos) add(value.substr(blank + 1));
    }
    return texts;
}

}  // namespace lumenforge::providers
