/*
 * Writes sizes, counts, dates and relative times as text, using words supplied by the caller.
 * Dates are computed at the UTC offset in force at the moment shown, not at today's, so a time
 * keeps its clock reading across a daylight-saving change. Missing times, and moments that have no
 * calendar date, become the caller's fallback text. The label structs hold views into the
 * catalogue they were taken from.
 */
#include "app/settings/format.h"

#include <chrono>

#include <fmt/core.h>

#include "core/sys/time.h"

namespace quillon::app::settings {
namespace {

std::string with_count(std::string_view text, std::int64_t count) {
    std::string out(text);
    constexpr std::string_view slot = "{count}";
    // Only the first slot is filled, and a text without one comes back unchanged.
    if (const auto at = out.find(slot); at != std::string::npos) out.replace(at, slot.size(), std::to_string(count));
    return out;
}

// The local calendar day of a moment, counted from the epoch; none without a date.
std::optional<std::chrono::sys_days> local_day(std::int64_t seconds, UtcOffset offset) {
    // Using whole days lets the caller subtract dates across months and years without handling
    // hours.
    const auto date = local_datetime_of(seconds, offset);
    if (!date) return std::nullopt;
    return std::chrono::sys_days(std::chrono::year(date->year) / std::chrono::month(date->month) /
                                 std::chrono::day(date->day));
}

}  // namespace

// The values fill the struct by position, so this order must match the order of its fields.
SizeLabels size_labels(const CopyCatalog& catalog) {
    return {copy_str(catalog, "metadata", "bytes"), copy_str(catalog, "metadata", "kib"),
            copy_str(catalog, "metadata", "mib"), copy_str(catalog, "metadata", "gib"),
            copy_str(catalog, "metadata", "tib")};
}

std::string format_size(std::optional<std::uint64_t> size, const SizeLabels& labels, std::string_view fallback) {
    if (!size) return std::string(fallback);
    if (*size < 1024) return fmt::format("{} {}", *size, labels.bytes);
    const std::string_view units[] = {labels.kib, labels.mib, labels.gib, labels.tib};
    double value = static_cast<double>(*size) / 1024.0;
    std::size_t unit = 0;
    // The bound on `unit` stops at TiB, so larger sizes keep growing in that unit. 1536 bytes
    // start as 1.5 and never enter the loop; 1048576 start as 1024.0, are divided once and give
    // 1.0 MiB.
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.1f} {}", value, units[unit]);
}

std::string format_count(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come form whole groups of three. For 1234567
        // that is at index 1, with six left, and at index 4, with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string format_datetime(std::optional<FileTime> time, TimeFormat clock, UtcOffset default_offset,
                            const DateTimeLabels& labels) {
    if (!time) return std::string(labels.unknown);
    const UtcOffset offset = local_utc_offset(time->seconds, default_offset);
    const auto local = local_datetime_of(time->seconds, offset);
    if (!local) return std::string(labels.unknown);
    const std::string date = format_local_date(time->seconds, offset, labels.unknown);
    if (clock == TimeFormat::twenty_four_hour) return fmt::format("{} {:02}:{:02}", date, local->hour, local->minute);
    // Hours 0 and 12 both show as 12: 00:05 becomes 12:05 with the `am` label, and 13:05 becomes
    // 01:05 with `pm`.
    const int hour = local->hour % 12 == 0 ? 12 : local->hour % 12;
    return fmt::format("{} {:02}:{:02} {}", date, hour, local->minute, local->hour < 12 ? labels.am : labels.pm);
}

std::string relative_time_text(std::optional<FileTime> time, FileTime now, UtcOffset default_offset,
                               std::string_view fallback, const RelativeTimeLabels& labels) {
    if (!time) return std::string(fallback);
    const UtcOffset time_offset = local_utc_offset(time->seconds, default_offset);
    if (*time > now) return format_local_date(time->seconds, time_offset, fallback);
    const auto then_day = local_day(time->seconds, time_offset);
    const auto today = local_day(now.seconds, local_utc_offset(now.seconds, default_offset));
    if (!then_day || !today) return std::string(fallback);

    // Both have dates, so both lie within ±10000 years and the difference cannot overflow.
    std::int64_t elapsed = now.seconds - time->seconds;
    // Borrows a second when the fraction has not yet passed: from 10.9 s to 70.1 s the seconds
    // differ by 60, but only 59 whole ones elapsed, so the text is still `just_now`.
    if (now.nanoseconds < time->nanoseconds) --elapsed;
    if (elapsed < 60) return std::string(labels.just_now);
    if (elapsed < 3600) return with_count(labels.minutes_ago, elapsed / 60);
    // Calendar days are consulted only after the first hour. At 00:45, a time of 23:30 the evening
    // before is 75 minutes old and reads `yesterday`, while one of 23:55 reads as 50 minutes ago.
    const auto days = (*today - *then_day).count();
    if (days <= 0) return with_count(labels.hours_ago, elapsed / 3600);
    if (days == 1) return std::string(labels.yesterday);
    if (days < 7) return with_count(labels.days_ago, days);
    return format_local_date(time->seconds, time_offset, fallback);
}

FileTime wall_clock_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // Flooring, unlike a truncating cast, keeps the nanoseconds non-negative before the epoch:
    // -0.25 s becomes -1 s and 750,000,000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
    return FileTime{seconds.count(), static_cast<std::uint32_t>(nanoseconds.count())};
}

RelativeTimeLabels relative_time_labels(const CopyCatalog& catalog) {
    return {copy_str(catalog, "metadata", "just_now"), copy_str(catalog, "metadata", "minutes_ago"),
            copy_str(catalog, "metadata", "hours_ago"), copy_str(catalog, "metadata", "yesterday"),
            copy_str(catalog, "metadata", "days_ago")};
}

}  // namespace quillon::app::settings
