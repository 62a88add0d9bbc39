#pragma once

#include <string.h>

#include <optional>
#include <string>

// Overwriting typed secrets before their memory is given back, so that a password or a
// passphrase does not linger in freed memory after its one use.
namespace quillon::app::places::network {

inline void wipe(std::string& secret) {
    if (!secret.empty()) ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

inline void wipe(std::optional<std::string>& secret) {
    if (secret) wipe(*secret);
    secret.reset();
}

}  // namespace quillon::app::places::network
