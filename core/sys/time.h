#pragma once

#include <cstdint>

#include "core/datetime.h"

namespace quillon {

// The local offset from UTC at a moment (seconds since the Unix epoch) under the
// system's time-zone rules; `fallback` when the moment has no date, the lookup fails or
// the answer is not strictly within 26 hours of UTC.
UtcOffset local_utc_offset(std::int64_t seconds, UtcOffset fallback);

}  // namespace quillon
