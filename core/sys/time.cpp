/*
 * Asks the C library for the local time zone's offset from UTC at a given moment, with a fallback
 * wherever no usable answer exists.
 */
#include "core/sys/time.h"

#include <ctime>
#include <limits>

namespace quillon {

UtcOffset local_utc_offset(std::int64_t seconds, UtcOffset fallback) {
    if (!utc_datetime_of(seconds)) return fallback;
    // Matters where time_t is narrower than 64 bits; the cast below would change the value.
    if (seconds > std::numeric_limits<std::time_t>::max() || seconds < std::numeric_limits<std::time_t>::min())
        return fallback;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return fallback;
    const long offset = local.tm_gmtoff;
    // Accepts offsets strictly within 26 hours either way.
    if (offset <= -93600 || offset >= 93600) return fallback;
    return UtcOffset::from_seconds(static_cast<int>(offset));
}

}  // namespace quillon
