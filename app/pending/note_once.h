#pragma once

#include <atomic>
#include <string_view>

namespace quillon::app::pending {

// Logs `name` at debug level under quillon::pending the first time `noted` is passed:
// stand-ins drawn on every frame log their first call only.
void note_once(std::atomic<bool>& noted, std::string_view name);

}  // namespace quillon::app::pending
