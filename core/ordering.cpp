#include "core/ordering.h"

#include <array>
#include <cstring>

namespace quillon {
namespace {

constexpr std::array<std::string_view, 5> kSortKeyWords = {"name", "modified", "created", "size", "kind"};
constexpr std::array<std::string_view, 6> kGroupModeWords = {"none", "kind", "category", "modified", "size", "initial"};

constexpr bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

constexpr unsigned char fold_ascii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
}

std::weak_ordering reversed_if(std::weak_ordering order, bool reverse) {
    return reverse ? 0 <=> order : order;
}

// Absent values come last whatever the direction; present ones follow it.
template <typename T>
std::weak_ordering compare_present_first(const std::optional<T>& a, const std::optional<T>& b, bool descending) {
    if (!a && !b) return std::weak_ordering::equivalent;
    if (!a) return std::weak_ordering::greater;
    if (!b) return std::weak_ordering::less;
    return reversed_if(*a <=> *b, descending);
}

std::optional<FileTime> entry_time(const FileEntry& entry, SortKey key) {
    if (!entry.metadata) return std::nullopt;
    return key == SortKey::modified ? entry.metadata->modified : entry.metadata->created;
}

}  // namespace

std::string_view sort_key_word(SortKey key) {
    return kSortKeyWords[static_cast<std::size_t>(key)];
}

std::optional<SortKey> sort_key_from_word(std::string_view word) {
    for (std::size_t i = 0; i < kSortKeyWords.size(); ++i)
        if (kSortKeyWords[i] == word) return static_cast<SortKey>(i);
    return std::nullopt;
}

std::string_view group_mode_word(GroupMode mode) {
    return kGroupModeWords[static_cast<std::size_t>(mode)];
}

std::optional<GroupMode> group_mode_from_word(std::string_view word) {
    for (std::size_t i = 0; i < kGroupModeWords.size(); ++i)
        if (kGroupModeWords[i] == word) return static_cast<GroupMode>(i);
    return std::nullopt;
}

std::weak_ordering compare_names_natural(std::string_view a, std::string_view b) noexcept {
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    const std::size_t na = a.size();
    const std::size_t nb = b.size();
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < na && j < nb) {
        const unsigned char x = pa[i];
        const unsigned char y = pb[j];
        if (is_digit(x) && is_digit(y)) {
            // Digit runs compare as numbers written out: without leading zeros the longer
            // run is larger, and equal lengths compare digit by digit. Nothing overflows.
            while (i < na && pa[i] == '0') ++i;
            while (j < nb && pb[j] == '0') ++j;
            std::size_t end_a = i;
            std::size_t end_b = j;
            while (end_a < na && is_digit(pa[end_a])) ++end_a;
            while (end_b < nb && is_digit(pb[end_b])) ++end_b;
            const std::size_t len_a = end_a - i;
            const std::size_t len_b = end_b - j;
            if (len_a != len_b) return len_a <=> len_b;
            if (const int diff = len_a ? std::memcmp(pa + i, pb + j, len_a) : 0; diff != 0) return diff <=> 0;
            i = end_a;
            j = end_b;
            continue;
        }
        const unsigned char fx = fold_ascii(x);
        const unsigned char fy = fold_ascii(y);
        if (fx != fy) return fx <=> fy;
        ++i;
        ++j;
    }
    return (na - i != 0) <=> (nb - j != 0);
}

std::strong_ordering compare_names_bytewise(std::string_view a, std::string_view b) noexcept {
    // std::string_view compares through char_traits<char>, which orders as unsigned char.
    return a.compare(b) <=> 0;
}

std::optional<std::uint64_t> entry_size(const FileEntry& entry) noexcept {
    if (entry.kind == EntryKind::directory) return entry.content_size;
    if (!entry.metadata) return std::nullopt;
    return entry.metadata->size;
}

std::weak_ordering compare_entries(const FileEntry& a, const FileEntry& b, const SortSpec& spec) noexcept {
    if (spec.folders_first) {
        const bool a_dir = a.kind == EntryKind::directory;
        const bool b_dir = b.kind == EntryKind::directory;
        if (a_dir != b_dir) return a_dir ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    std::weak_ordering order = std::weak_ordering::equivalent;
    switch (spec.key) {
        case SortKey::name:
            order = reversed_if(spec.natural ? compare_names_natural(a.name, b.name)
                                             : std::weak_ordering(compare_names_bytewise(a.name, b.name)),
                                spec.descending);
            break;
        case SortKey::modified:
        case SortKey::created:
            order = compare_present_first(entry_time(a, spec.key), entry_time(b, spec.key), spec.descending);
            break;
        case SortKey::size:
            order = compare_present_first(entry_size(a), entry_size(b), spec.descending);
            break;
        case SortKey::kind:
            order = reversed_if(a.kind <=> b.kind, spec.descending);
            break;
    }
    if (order != 0) return order;
    return compare_names_bytewise(a.name, b.name);
}

}  // namespace quillon
