#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// An offset east of UTC; west of UTC every part is negative (-05:30 is -5 h, -30 min).
struct UtcOffset {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;

    static UtcOffset from_seconds(int total);
    int total_seconds() const { return hours * 3600 + minutes * 60 + seconds; }
    bool operator==(const UtcOffset&) const = default;
};

// A calendar date and time of day in the proleptic Gregorian calendar.
struct DateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const DateTime&) const = default;
};

// The UTC date and time of a moment given in seconds since the Unix epoch. Times before
// the epoch keep a time of day between 0 and 86399 s; years outside -9999..9999 give none.
std::optional<DateTime> utc_datetime_of(std::int64_t seconds);

// The date and time of day of a moment seen at `offset` east of UTC; none as for
// utc_datetime_of.
std::optional<DateTime> local_datetime_of(std::int64_t seconds, UtcOffset offset);

// The local date of a moment as "2026-12-15" (a year before 1 as "-0044-03-15");
// `fallback` when the moment has no date.
std::string format_local_date(std::int64_t seconds, UtcOffset offset, std::string_view fallback);

}  // namespace quillon
