#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/categories.h"
#include "core/entry.h"
#include "core/ordering.h"

// Groups of a listing (by kind, category, date, size or initial) and the order of a
// listing as pairs of a group and an entry. Group order never follows the direction.
namespace quillon {

// The kind groups, in their order; a folder that is an application bundle has its own.
enum class KindGroup : std::uint8_t { folder = 0, application = 1, file = 2, symlink = 3, other = 4 };

// The date groups of the modified time, newest first.
enum class DateGroup : std::uint8_t {
    today = 0,
    yesterday = 1,
    previous_7_days = 2,
    previous_30_days = 3,
    earlier = 4,
    no_date = 5,
};

// The size buckets, largest first; each limit belongs to the larger bucket.
enum class SizeGroup : std::uint8_t { huge = 0, large = 1, medium = 2, small = 3, empty = 4, unknown = 5 };

// The group of a name's first character: a letter (upper-cased), a digit, or anything else.
struct InitialGroup {
    enum class Kind : std::uint8_t { letter = 0, digit = 1, other = 2 };
    Kind kind = Kind::other;
    char32_t letter = 0;  // only for letters

    static constexpr InitialGroup of_letter(char32_t c) { return {Kind::letter, c}; }
    static constexpr InitialGroup digit() { return {Kind::digit, 0}; }
    static constexpr InitialGroup other() { return {Kind::other, 0}; }

    friend constexpr auto operator<=>(const InitialGroup&, const InitialGroup&) = default;
};

// The group of one entry. Alternatives are in group order, and so are their values.
using GroupKey = std::variant<KindGroup, FileCategory, DateGroup, SizeGroup, InitialGroup>;

// The moment dates are grouped against, taken once for a whole sort.
struct GroupClock {
    FileTime now;                         // wall-clock time
    std::int32_t utc_offset_seconds = 0;  // the local offset from UTC
};

// One element of a sorted listing: the entry's group (none without grouping) and the entry.
struct EntryPair {
    std::optional<GroupKey> group;
    const FileEntry* entry = nullptr;
};

// The entry's group under `mode`; none for GroupMode::none.
std::optional<GroupKey> group_key(const FileEntry& entry, GroupMode mode, const GroupClock& clock);

// Groups first in their fixed order, then the entries by compare_entries.
std::weak_ordering compare_grouped_entries(const EntryPair& a, const EntryPair& b, const SortSpec& spec);

// Orders a listing's pairs in place; the order is total, so any sort gives the same result.
// Large listings are sorted on several threads, which the call joins before it returns.
void sort_entry_pairs(std::span<EntryPair> pairs, const SortSpec& spec);

// How the file list labels a group: a catalogue text, or the letter itself.
struct GroupLabel {
    std::string_view section;  // empty for a letter
    std::string_view key;
    std::string letter;  // the letter as UTF-8, for letter groups only
};

GroupLabel group_label(const GroupKey& group);

// Colours of tags, in their order.
enum class TagColor : std::uint8_t {
    none = 0,
    gray = 1,
    green = 2,
    purple = 3,
    blue = 4,
    yellow = 5,
    red = 6,
    orange = 7
};

// The colour named by exactly one of "none", "gray", "green", "purple", "blue", "yellow",
// "red" and "orange" (lower case, nothing around it); nothing for any other word.
std::optional<TagColor> tag_color_from_name(std::string_view word);

// The word that names a colour, as tag_color_from_name reads it.
std::string_view tag_color_name(TagColor color);

// The key of a colour's label in the catalogue section `tags` ("no_color" for none).
std::string_view tag_color_key(TagColor color);

// The opaque colour a tag of `color` is drawn in, as 0xRRGGBB (#C7C7CC for none).
std::uint32_t tag_display_rgb(TagColor color);

}  // namespace quillon
