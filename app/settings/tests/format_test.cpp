/*
 * Checks the texts made for sizes, counts, dates and relative times. Labels are constants defined
 * here, so the expected strings do not depend on the copy catalogue. Moments are written in UTC
 * through utc and at, and tests that rely on local time first set a Central European zone inside
 * expect_in_child. The checks outside it use explicit offsets or values whose result is the same
 * in any zone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/settings/format.h"
#include "app/tests/test_support.h"
#include "core/sys/time.h"

namespace quillon::app::settings {
namespace {

const settings::SizeLabels units{"B", "KiB", "MiB", "GiB", "TiB"};
// The dash is what format_datetime gives for a missing time or one it cannot write.
const settings::DateTimeLabels clock_labels{"—", "AM", "PM"};
const settings::RelativeTimeLabels relative{"Just now", "{count} min ago", "{count} h ago", "Yesterday",
                                            "{count} days ago"};

TEST(FormatSize, UnitsStepByPowersOf1024) {
    // From 1024 up, one decimal is shown: 1126 / 1024 is 1.0996 and reads 1.1. 1047553 bytes are
    // just over 1023 KiB and stay in KiB, one step below the change to MiB. TiB is the last unit,
    // so 2^50 bytes read 1024.0 TiB instead of moving on.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1126, "1.1 KiB"},
        {1536, "1.5 KiB"},
        {1024 * 1024 - 1024 + 1, "1023.0 KiB"},
        {1024 * 1024, "1.0 MiB"},
        {std::uint64_t{1} << 40, "1.0 TiB"},
        {std::uint64_t{1} << 50, "1024.0 TiB"},
    };
    for (const auto& [size, text] : cases) EXPECT_EQ(settings::format_size(size, units, "—"), text) << size;
    EXPECT_EQ(settings::format_size(std::nullopt, units, "—"), "—");
}

TEST(FormatCount, DigitsAreGroupedInThrees) {
    EXPECT_EQ(settings::format_count(0), "0");
    EXPECT_EQ(settings::format_count(999), "999");
    EXPECT_EQ(settings::format_count(1000), "1,000");
    EXPECT_EQ(settings::format_count(1234567), "1,234,567");
    EXPECT_EQ(settings::format_count(18446744073709551615ull), "18,446,744,073,709,551,615");
}

// Seconds since the epoch of a UTC date and time.
std::int64_t utc(int y, unsigned m, unsigned d, int h, int mi, int s = 0) {
    using namespace std::chrono;
    // The day count is multiplied by a 64-bit factor, which makes the whole sum 64-bit; the
    // seconds of year 9999 or -44 do not fit in 32 bits.
    const sys_days day = year(y) / month(m) / std::chrono::day(d);
    return day.time_since_epoch().count() * std::int64_t{86400} + h * 3600 + mi * 60 + s;
}

FileTime at(std::int64_t seconds) {
    return FileTime{seconds, 0};
}

// Central European time with its summer time, without any time-zone database.
void central_europe() {
    // POSIX counts zone offsets westwards, so CET-1 lies one hour ahead of UTC. M3.5.0 and M10.5.0
    // are the last Sundays of March and October, and /3 sets the autumn change at 03:00. This
    // alters the zone of the whole process, so it belongs inside expect_in_child.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
}

const UtcOffset plus_one{1, 0, 0};

TEST(FormatDates, LocalDatesUseTheOffsetOfTheirOwnMoment) {
    testing::expect_in_child([] {
        central_europe();
        // Summer time starts on 2026-03-29 at 01:00 UTC.
        EXPECT_EQ(local_utc_offset(utc(2026, 3, 29, 0, 30), {}), (UtcOffset{1, 0, 0}));
        // Half an hour before the change, 00:30 UTC reads 01:30. One hour later the local clock
        // has skipped from 02:00 to 03:00, so 01:30 UTC reads 03:30.
        EXPECT_EQ(settings::format_datetime(at(utc(2026, 3, 29, 0, 30)), settings::TimeFormat::twenty_four_hour, {},
                                            clock_labels),
                  "2026-03-29 01:30");
        EXPECT_EQ(settings::format_datetime(at(utc(2026, 3, 29, 1, 30)), settings::TimeFormat::twenty_four_hour, {},
                                            clock_labels),
                  "2026-03-29 03:30");

        EXPECT_EQ(settings::format_datetime(at(utc(2026, 12, 15, 12, 7)), settings::TimeFormat::twelve_hour, {},
                                            clock_labels),
                  "2026-12-15 01:07 PM");
        // 23:07 UTC is 00:07 local on the next day: the date moves to the 15th, and the
        // twelve-hour clock writes hour 0 as 12 AM.
        EXPECT_EQ(settings::format_datetime(at(utc(2026, 12, 14, 23, 7)), settings::TimeFormat::twelve_hour, {},
                                            clock_labels),
                  "2026-12-15 12:07 AM");
        EXPECT_EQ(
            settings::format_datetime(at(utc(2026, 12, 15, 8, 5)), settings::TimeFormat::twelve_hour, {}, clock_labels),
            "2026-12-15 09:05 AM");
        EXPECT_EQ(settings::format_datetime(at(utc(2026, 12, 15, 8, 5)), settings::TimeFormat::twenty_four_hour, {},
                                            clock_labels),
                  "2026-12-15 09:05");
    });
    EXPECT_EQ(settings::format_datetime(std::nullopt, settings::TimeFormat::twenty_four_hour, {}, clock_labels), "—");
    // This is 23:00 UTC on the first day of year 10000, late enough that no local offset brings it
    // back into 9999.
    EXPECT_EQ(settings::format_datetime(at(utc(9999, 12, 31, 23, 0) + 86400), settings::TimeFormat::twenty_four_hour,
                                        {}, clock_labels),
              "—");
    // Adding fourteen hours to the largest 64-bit count would overflow, so the fallback text must
    // come back.
    EXPECT_EQ(format_local_date(std::numeric_limits<std::int64_t>::max(), {14, 0, 0}, "none"), "none");
    EXPECT_EQ(format_local_date(utc(-44, 3, 15, 12, 0), {}, "none"), "-0044-03-15");
    EXPECT_EQ(format_local_date(utc(2026, 12, 8, 23, 30), plus_one, "none"), "2026-12-09");
}

TEST(RelativeTime, ReadsByElapsedTimeThenByLocalDays) {
    testing::expect_in_child([] {
        central_europe();
        const auto text = [](std::int64_t then, std::int64_t now) {
            return settings::relative_time_text(at(then), at(now), plus_one, "—", relative);
        };
        const std::int64_t noon = utc(2026, 12, 15, 11, 0);  // 12:00 local
        EXPECT_EQ(text(noon - 59, noon), "Just now");
        EXPECT_EQ(text(noon - 60, noon), "1 min ago");
        EXPECT_EQ(text(noon - 3599, noon), "59 min ago");
        EXPECT_EQ(text(noon - 3600 * 5, noon), "5 h ago");

        const std::int64_t late = utc(2026, 12, 14, 22, 30);  // 23:30 local
        // It is 00:20 on the next day by now, yet under an hour the minutes still decide. After 90
        // minutes it is 01:00, and the change of day wins over "1 h ago".
        EXPECT_EQ(text(late, late + 50 * 60), "50 min ago");
        EXPECT_EQ(text(late, late + 90 * 60), "Yesterday");

        EXPECT_EQ(text(noon - 86400 * 2, noon), "2 days ago");
        EXPECT_EQ(text(noon - 86400 * 6, noon), "6 days ago");
        // Day counts end at six; from the seventh day the date is shown. A time in the future,
        // even by one second, gets its date as well.
        EXPECT_EQ(text(noon - 86400 * 7, noon), "2026-12-08");
        EXPECT_EQ(text(noon + 1, noon), "2026-12-15");
        EXPECT_EQ(text(noon + 86400 * 30, noon), "2027-01-14");

        // Nanoseconds count towards the elapsed time.
        EXPECT_EQ(settings::relative_time_text(FileTime{noon - 60, 500}, FileTime{noon, 0}, plus_one, "—", relative),
                  "Just now");
    });
    EXPECT_EQ(settings::relative_time_text(std::nullopt, at(0), {}, "—", relative), "—");
    // Subtracting the smallest 64-bit count from zero would overflow, so this time is treated like
    // a missing one.
    EXPECT_EQ(settings::relative_time_text(at(std::numeric_limits<std::int64_t>::min()), at(0), {}, "—", relative),
              "—");
}

}  // namespace
}  // namespace quillon::app::settings
