/*
 * Returns the system text as a copy of its own, so it stays valid after the request is gone.
 */
#include "lumenforge-core/lf-providers/text_request.h"

namespace lumenforge::providers {

std::optional<std::string> system_text(const TextRequest& request) {
    if (request.system && request.system_extra) return *request.system + "\n\n" + *request.system_extra;
    if (request.system) return request.system;
    return request.system_extra;
}

}  // namespace lumenforge::providers
