/*
 * Decides whether a provider's address is on this machine and, from that, whether its key may
 * travel. Both checks on a spec rest on is_local_base_url, which compares text and looks up no
 * name. must_withhold_key trims the address first, while runs_on_this_machine passes it as stored.
 */
#include "lumenforge-core/lf-providers/provider_address.h"

#include <string>

#include "core/ascii.h"
#include "core/unicode.h"

namespace lumenforge::providers {

bool is_local_base_url(std::string_view url) {
    if (url.starts_with("http://"))
        url.remove_prefix(7);
    else if (url.starts_with("https://"))
        url.remove_prefix(8);
    const std::string_view authority = url.substr(0, url.find_first_of("#/?"));
    // In "localhost:1@other" the host is "other", so cutting at the first colon would wrongly find
    // localhost.
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host;
    if (authority.starts_with('[')) {
        host = authority.substr(1);
        host = host.substr(0, host.find(']'));
    } else {
        // "localhost:8080" gives "localhost"; an unbracketed "::1" gives an empty host and so is
        // not local.
        host = authority.substr(0, authority.find(':'));
    }
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

bool must_withhold_key(const ProviderSpec& spec) {
    if (!spec.api_key || quillon::unicode::trim_white_space(*spec.api_key).empty()) return false;
    const std::string_view base = quillon::unicode::trim_white_space(spec.base_url);
    const std::string scheme = quillon::ascii_lower(base.substr(0, 7));
    if (scheme != "http://") return false;
    return !is_local_base_url(base);
}

bool runs_on_this_machine(const ProviderSpec& spec) {
    return is_local_kind(spec.kind) && is_local_base_url(spec.base_url);
}

}  // namespace lumenforge::providers
