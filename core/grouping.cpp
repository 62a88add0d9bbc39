/*
 * Sorts file entries into display groups and orders, labels and colours them. group_key turns an
 * entry and a mode into an optional key; a caller stores it with the entry in an EntryPair, and
 * sort_entry_pairs orders those pairs by key first and by compare_entries within a key.
 * group_label later maps a key to a catalogue text or a letter. The tag colour functions stand
 * apart from this path and share one word table. Nothing here keeps mutable state, so results
 * depend on the arguments, including the clock passed in.
 */
#include "core/grouping.h"

#include <algorithm>
#include <array>

#include "core/parallel_sort.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint64_t kMebibyte = 1ull << 20;

// A word's position is the TagColor value it stands for, and lookups in both directions rely on
// that, so this table and the enum must change together.
constexpr std::array<std::string_view, 8> kTagColorWords = {"none", "gray",   "green", "purple",
                                                            "blue", "yellow", "red",   "orange"};

KindGroup kind_group(const FileEntry& entry) {
    switch (entry.kind) {
        case EntryKind::directory:
            // A directory is split by its category, while a plain file stays in the file group
            // even if its category is application.
            return category_of(entry.name, EntryKind::directory) == FileCategory::application ? KindGroup::application
                                                                                              : KindGroup::folder;
        case EntryKind::file:
            return KindGroup::file;
        case EntryKind::symlink:
            return KindGroup::symlink;
        case EntryKind::other:
            break;
    }
    return KindGroup::other;
}

// The local day of a time: whole seconds toward zero, shifted by the offset, then
// divided rounding toward minus infinity. Extreme times saturate instead of wrapping.
std::int64_t local_day(const FileTime& t, std::int32_t offset) {
    std::int64_t seconds = t.seconds;
    // Seconds and a positive fraction add up, so -1 s with 500000000 ns means -0.5 s, which
    // becomes 0 here.
    if (seconds < 0 && t.nanoseconds > 0) ++seconds;
    std::int64_t local = 0;
    // The sum can only overflow in the direction of the offset's sign, so that sign picks the
    // bound replacing the wrapped value.
    if (__builtin_add_overflow(seconds, static_cast<std::int64_t>(offset), &local))
        local = offset > 0 ? INT64_MAX : INT64_MIN;
    std::int64_t day = local / kSecondsPerDay;
    // Division truncates toward zero, so local second -1 gives day 0 with remainder -1 and must
    // step down to day -1; -86400 has no remainder and stays at -1.
    if (local % kSecondsPerDay < 0) --day;
    return day;
}

DateGroup date_group(const FileEntry& entry, const GroupClock& clock) {
    const std::optional<FileTime> modified = entry.metadata.modified();
    if (!modified) return DateGroup::no_date;
    const std::int64_t today = local_day(clock.now, clock.utc_offset_seconds);
    const std::int64_t day = local_day(*modified, clock.utc_offset_seconds);
    // Days lie within about ±1.1e14, so their difference cannot overflow.
    const std::int64_t d = today - day;
    // Differences count calendar days, not 24-hour spans: a file changed at 23:59 is yesterday's
    // two minutes later. Times in the future give a negative difference and land in today.
    if (d <= 0) return DateGroup::today;
    if (d == 1) return DateGroup::yesterday;
    // Yesterday is already taken, so this holds differences 2 to 6; 7 to 29 fall to the next test
    // and 30 is earlier.
    if (d <= 6) return DateGroup::previous_7_days;
    if (d <= 29) return DateGroup::previous_30_days;
    return DateGroup::earlier;
}

SizeGroup size_group(const FileEntry& entry) {
    const std::optional<std::uint64_t> size = entry_size(entry);
    // An unknown size is kept apart from a known size of zero, which has its own group.
    if (!size) return SizeGroup::unknown;
    if (*size == 0) return SizeGroup::empty;
    // 1048575 bytes are small and 1048576 are medium; likewise exactly 100 MiB is large and
    // exactly 1024 MiB is huge.
    if (*size < kMebibyte) return SizeGroup::small;
    if (*size < 100 * kMebibyte) return SizeGroup::medium;
    if (*size < 1024 * kMebibyte) return SizeGroup::large;
    return SizeGroup::huge;
}

char32_t upper_initial(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    std::string single;
    append_utf8(single, c);
    const std::string upper = unicode::to_upper_full(single);
    // Upper-casing may yield several characters; the first alone names the group, so "SS" gives S.
    // If nothing can be decoded, the character stays as it was.
    const DecodedChar first = decode_utf8(upper, 0);
    return first.length > 0 ? first.code_point : c;
}

InitialGroup initial_group(std::string_view name) {
    if (name.empty()) return InitialGroup::other();
    // An ill-formed first byte reads as U+FFFD, which is neither a letter nor a digit.
    const char32_t c = decode_utf8(name, 0).code_point;
    // Letters are tested first, so a character that is both alphabetic and numeric gets a letter
    // group.
    if (unicode::is_alphabetic(c)) return InitialGroup::of_letter(upper_initial(c));
    if (unicode::is_numeric(c)) return InitialGroup::digit();
    return InitialGroup::other();
}

}  // namespace

std::optional<GroupKey> group_key(const FileEntry& entry, GroupMode mode, const GroupClock& clock) {
    switch (mode) {
        case GroupMode::none:
            return std::nullopt;
        case GroupMode::kind:
            return GroupKey(kind_group(entry));
        case GroupMode::category:
            return GroupKey(category_of(entry.name, entry.kind));
        case GroupMode::modified:
            return GroupKey(date_group(entry, clock));
        case GroupMode::size:
            return GroupKey(size_group(entry));
        case GroupMode::initial:
            return GroupKey(initial_group(entry.name));
    }
    // Reached only for a mode value outside the enumerators, which is treated as no grouping.
    return std::nullopt;
}

std::weak_ordering compare_grouped_entries(const EntryPair& a, const EntryPair& b, const SortSpec& spec) {
    if (a.group && b.group) {
        // Variants order by alternative first, then by value: the fixed group order.
        if (const auto order = *a.group <=> *b.group; order != 0) return order;
    } else if (a.group || b.group) {
        // A pair without a group sorts before one with a group, which keeps the order consistent
        // if a listing mixes both.
        return a.group ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    // Reached when the groups are equal or both absent; both entry pointers must be non-null.
    return compare_entries(*a.entry, *b.entry, spec);
}

void sort_entry_pairs(std::span<EntryPair> pairs, const SortSpec& spec) {
    // The comparison is a strict "less": equal pairs answer false both ways, as a sort requires.
    sort_on_cores(pairs,
                  [&spec](const EntryPair& a, const EntryPair& b) { return compare_grouped_entries(a, b, spec) < 0; });
}

GroupLabel group_label(const GroupKey& group) {
    struct Visitor {
        GroupLabel operator()(KindGroup g) const {
            // Indexed by the enum's value, so the keys must follow the enumerators' order. The
            // returned views point at string literals and outlive this array.
            constexpr std::array<std::string_view, 5> keys = {"directory", "application_group", "file", "symlink",
                                                              "unknown"};
            return {"kinds", keys[static_cast<std::size_t>(g)], {}};
        }
        GroupLabel operator()(FileCategory c) const { return {"categories", category_key(c), {}}; }
        GroupLabel operator()(DateGroup g) const {
            constexpr std::array<std::string_view, 6> keys = {
                "today", "yesterday", "previous_7_days", "previous_30_days", "earlier", "no_date"};
            return {"groups", keys[static_cast<std::size_t>(g)], {}};
        }
        GroupLabel operator()(SizeGroup g) const {
            constexpr std::array<std::string_view, 6> keys = {"size_huge",  "size_large", "size_medium",
                                                              "size_small", "size_empty", "size_unknown"};
            return {"groups", keys[static_cast<std::size_t>(g)], {}};
        }
        GroupLabel operator()(const InitialGroup& g) const {
            switch (g.kind) {
                case InitialGroup::Kind::letter: {
                    GroupLabel label;
                    // Section and key stay empty, which tells the caller to show the letter
                    // itself.
                    append_utf8(label.letter, g.letter);
                    return label;
                }
                case InitialGroup::Kind::digit:
                    return {"groups", "digit", {}};
                case InitialGroup::Kind::other:
                    break;
            }
            return {"groups", "other", {}};
        }
    };
    // Each alternative of GroupKey needs its own overload above; a new one without it does not
    // compile.
    return std::visit(Visitor{}, group);
}

std::optional<TagColor> tag_color_from_name(std::string_view word) {
    for (std::size_t i = 0; i < kTagColorWords.size(); ++i)
        if (kTagColorWords[i] == word) return static_cast<TagColor>(i);
    return std::nullopt;
}

std::string_view tag_color_name(TagColor color) {
    return kTagColorWords[static_cast<std::size_t>(color)];
}

std::string_view tag_color_key(TagColor color) {
    return color == TagColor::none ? std::string_view("no_color") : tag_color_name(color);
}

std::uint32_t tag_display_rgb(TagColor color) {
    static constexpr std::array<std::uint32_t, 8> kRgb = {0xC7C7CC, 0xA3A3A8, 0x34C759, 0xAF52DE,
                                                          0x007AFF, 0xFFCC00, 0xFF3B30, 0xFF9500};
    const auto index = static_cast<std::size_t>(color);
    // A value past the table gets the colour of none.
    return index < kRgb.size() ? kRgb[index] : kRgb[0];
}

}  // namespace quillon
