/*
 * Turns epoch seconds into calendar dates by integer arithmetic alone. A local time is the moment
 * shifted by its offset and then converted as if it were UTC, so range check and calendar rules
 * sit in one place. A moment without a date travels up as an empty optional until formatting puts
 * the caller's fallback in its place.
 */
#include "core/datetime.h"

#include <fmt/core.h>

namespace quillon {
namespace {

// Rounds down where / truncates toward zero: floor_div(-1, 86400) is -1, which leaves second 86399
// of the day before the epoch.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

// Truncating division gives each nonzero part the sign of total, so total_seconds() restores it
// exactly.
UtcOffset UtcOffset::from_seconds(int total) {
    return {total / 3600, (total % 3600) / 60, total % 60};
}

std::optional<DateTime> utc_datetime_of(std::int64_t seconds) {
    // Beyond these bounds the year is out of range anyway; checking first keeps the
    // arithmetic below far from overflow.
    constexpr std::int64_t limit = std::int64_t{400} * 366 * 86400 * 30;
    if (seconds > limit || seconds < -limit) return std::nullopt;
    const std::int64_t days = floor_div(seconds, 86400);
    const std::int64_t of_day = seconds - days * 86400;

    // Days to civil date (Howard Hinnant's algorithm), valid for the whole range above.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // Years are counted from March here, putting the leap day last; mp 10 and 11 are January and
    // February of the next year. Second 0 gives doy 306, mp 10 and so 1970-01-01.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    if (year < -9999 || year > 9999) return std::nullopt;

    return DateTime{static_cast<int>(year),
                    static_cast<int>(month),
                    static_cast<int>(day),
                    static_cast<int>(of_day / 3600),
                    static_cast<int>(of_day % 3600 / 60),
                    static_cast<int>(of_day % 60)};
}

std::optional<DateTime> local_datetime_of(std::int64_t seconds, UtcOffset offset) {
    std::int64_t shifted = 0;
    if (__builtin_add_overflow(seconds, static_cast<std::int64_t>(offset.total_seconds()), &shifted))
        return std::nullopt;
    return utc_datetime_of(shifted);
}

std::string format_local_date(std::int64_t seconds, UtcOffset offset, std::string_view fallback) {
    const auto date = local_datetime_of(seconds, offset);
    if (!date) return std::string(fallback);
    // The width of 4 would count the sign and print -44 as "-044".
    if (date->year < 0) return fmt::format("-{:04}-{:02}-{:02}", -date->year, date->month, date->day);
    return fmt::format("{:04}-{:02}-{:02}", date->year, date->month, date->day);
}

}  // namespace quillon
