#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "core/datetime.h"
#include "core/entry.h"

// How every view writes sizes, counts, dates and times. The unit and relative-time words
// are the catalogue's [metadata] texts, handed in by the caller.
namespace quillon::app::settings {

struct SizeLabels {
    std::string_view bytes;
    std::string_view kib;
    std::string_view mib;
    std::string_view gib;
    std::string_view tib;
};

// "999 B" below 1024 bytes, else one decimal in the largest unit up to TiB that keeps
// the value at least 1 ("1.5 KiB", "1024.0 TiB"); `fallback` for no size.
std::string format_size(std::optional<std::uint64_t> size, const SizeLabels& labels, std::string_view fallback);

// The unit labels of [metadata]; they view the catalogue, which must outlive them.
SizeLabels size_labels(const CopyCatalog& catalog);

// The number with "," between groups of three digits ("1,234,567").
std::string format_count(std::uint64_t count);

struct DateTimeLabels {
    std::string_view unknown;  // "—"
    std::string_view am;
    std::string_view pm;
};

// The local date and time at the time's own offset ("2026-12-15 09:05", or
// "2026-12-15 09:05 PM" on the 12-hour clock); `labels.unknown` for no time or no date.
std::string format_datetime(std::optional<FileTime> time, TimeFormat clock, UtcOffset default_offset,
                            const DateTimeLabels& labels);

// The texts with "{count}" in them take a plain decimal number.
struct RelativeTimeLabels {
    std::string_view just_now;
    std::string_view minutes_ago;
    std::string_view hours_ago;
    std::string_view yesterday;
    std::string_view days_ago;
};

// How long ago a time was, by local calendar days beyond the first hour; a time in the
// future or a week or more back gives its date; `fallback` for no time or no date.
std::string relative_time_text(std::optional<FileTime> time, FileTime now, UtcOffset default_offset,
                               std::string_view fallback, const RelativeTimeLabels& labels);

// The wall clock now, to the nanosecond: a file changed in this very second is not yet
// in the future.
FileTime wall_clock_now();

// The relative-time texts of [metadata]; they view the catalogue, which must outlive them.
RelativeTimeLabels relative_time_labels(const CopyCatalog& catalog);

}  // namespace quillon::app::settings
