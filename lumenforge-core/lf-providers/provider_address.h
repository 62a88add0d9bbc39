#pragma once

#include <string_view>

#include "lumenforge-core/lf-providers/provider_spec.h"

namespace lumenforge::providers {

// Whether a provider address points at this machine: its host, after an optional
// "http://" or "https://" (lower case only), is exactly "localhost", "127.0.0.1" or
// "::1", and its authority holds no "@".
bool is_local_base_url(std::string_view base_url);

// Whether the provider's key must stay out of its requests: a key that is not blank
// would go over plain http to another machine.
bool must_withhold_key(const ProviderSpec& spec);

// Whether the provider runs on this machine: a local kind at an address that
// `is_local_base_url` accepts. Local-only paths may go to such providers alone.
bool runs_on_this_machine(const ProviderSpec& spec);

}  // namespace lumenforge::providers
