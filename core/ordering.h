#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/entry.h"

// The one ordering of names and entries that every list, menu and search of the program
// follows. Pure functions: no locale, no allocation, no shared state.
namespace quillon {

// What entries are compared by.
enum class SortKey : std::uint8_t { name = 0, modified = 1, created = 2, size = 3, kind = 4 };

// The sort options of a view.
struct SortSpec {
    bool descending = false;
    bool folders_first = false;
    bool natural = true;  // natural name order, else byte-wise
    SortKey key = SortKey::name;

    friend bool operator==(const SortSpec&, const SortSpec&) = default;
};

// The grouping chosen for a view; what each mode does is in core/grouping.h.
enum class GroupMode : std::uint8_t { none = 0, kind = 1, category = 2, modified = 3, size = 4, initial = 5 };

// The words the settings keep these under ("name", "modified", ...; "none", "kind", ...).
std::string_view sort_key_word(SortKey key);
std::optional<SortKey> sort_key_from_word(std::string_view word);
std::string_view group_mode_word(GroupMode mode);
std::optional<GroupMode> group_mode_from_word(std::string_view word);

// Natural order: runs of ASCII digits compare by value (leading zeros ignored, any
// length), ASCII letters without case, every other byte by its value. Names that differ
// only in letter case or leading zeros are equal here; entry comparisons break such ties.
std::weak_ordering compare_names_natural(std::string_view a, std::string_view b) noexcept;

// Lexicographic order of unsigned bytes; a proper prefix comes first.
std::strong_ordering compare_names_bytewise(std::string_view a, std::string_view b) noexcept;

// Sorts plain names ascending: natural order with byte-wise ties, or byte-wise only.
// The order is total, so any two sorts of the same names agree. Large lists are sorted
// on several threads, which the call joins before it returns.
void sort_names(std::span<std::string_view> names, bool natural);

// The size an entry sorts and groups by: a directory's counted contents, any other
// entry's metadata size; absent until known.
std::optional<std::uint64_t> entry_size(const FileEntry& entry) noexcept;

// The full order of a listing's entries under `spec`. Folders first ignores the
// direction, entries lacking a time or size come last in both directions, and equal
// keys fall back to the byte-wise name ascending, so a listing has exactly one order.
std::weak_ordering compare_entries(const FileEntry& a, const FileEntry& b, const SortSpec& spec) noexcept;

}  // namespace quillon
