#include "core/ordering.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "core/categories.h"
#include "core/parallel_sort.h"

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

// Length of the common prefix of two byte ranges, eight bytes at a time.
std::size_t common_prefix(const unsigned char* a, const unsigned char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
            else
                return i + static_cast<std::size_t>(std::countl_zero(x ^ y) / 8);
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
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

// The first bytes of a name's sort key, packed into integers, so that most comparisons
// of a sort read only the array being sorted and not the names' scattered bytes. The
// natural key is the name with letters folded and each digit run written as '0', the
// length of its number and the number's digits: compared byte by byte, such keys order
// exactly as the natural order does ('0' stands for any digit, since a digit only ever
// faces a non-digit as a byte). A shorter key is padded with zeros. A smaller prefix
// means a smaller name; equal prefixes decide nothing.
struct SortPrefix {
    std::uint64_t high;
    std::uint64_t low;
    friend auto operator<=>(const SortPrefix&, const SortPrefix&) = default;
};

class PrefixWriter {
public:
    bool full() const { return count_ == 16; }
    void put(unsigned char byte) {
        if (full()) return;
        std::uint64_t& word = count_ < 8 ? prefix_.high : prefix_.low;
        word |= static_cast<std::uint64_t>(byte) << (8 * (7 - count_ % 8));
        ++count_;
    }
    void close() { count_ = 16; }
    SortPrefix prefix() const { return prefix_; }

private:
    SortPrefix prefix_{0, 0};
    std::size_t count_ = 0;
};

SortPrefix sort_prefix(std::string_view name, bool natural) {
    PrefixWriter out;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t n = name.size();
    for (std::size_t i = 0; i < n && !out.full();) {
        if (!natural || !is_digit(p[i])) {
            out.put(natural ? fold_ascii(p[i]) : p[i]);
            ++i;
            continue;
        }
        while (i < n && p[i] == '0') ++i;
        std::size_t end = i;
        while (end < n && is_digit(p[end])) ++end;
        out.put('0');
        if (end - i >= 0xFF) {
            // Numbers this long are left to the full comparison.
            out.put(0xFF);
            out.close();
            break;
        }
        out.put(static_cast<unsigned char>(end - i));
        for (; i < end; ++i) out.put(p[i]);
    }
    return out.prefix();
}

std::optional<FileTime> entry_time(const FileEntry& entry, SortKey key) {
    return key == SortKey::modified ? entry.metadata.modified() : entry.metadata.created();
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
    // Identical leading bytes compare equal under every rule, except that a digit run
    // must be compared whole: resume at the start of the run the common part ends in.
    std::size_t i = common_prefix(pa, pb, std::min(na, nb));
    while (i > 0 && is_digit(pa[i - 1])) --i;
    std::size_t j = i;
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

void sort_names(std::span<std::string_view> names, bool natural) {
    struct Keyed {
        SortPrefix prefix;
        std::string_view name;
    };
    const std::size_t n = names.size();
    const std::size_t parts = n < (1 << 16) ? 1 : sort_parts_for_this_machine();
    // The prefixes are made side by side too: on a million names that is a good part
    // of the work, and it spreads the first touches of the fresh array over the cores.
    const auto keyed = std::make_unique_for_overwrite<Keyed[]>(n);
    parallel_sort_detail::run_side_by_side(parts, [&](std::size_t k) {
        for (std::size_t i = n * k / parts; i < n * (k + 1) / parts; ++i)
            keyed[i] = {sort_prefix(names[i], natural), names[i]};
    });
    auto less = [natural](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (natural)
            if (const auto order = compare_names_natural(a.name, b.name); order != 0) return order < 0;
        return compare_names_bytewise(a.name, b.name) < 0;
    };
    sort_on_cores(std::span<Keyed>(keyed.get(), n), less, parts);
    for (std::size_t i = 0; i < n; ++i) names[i] = keyed[i].name;
}

std::optional<std::uint64_t> entry_size(const FileEntry& entry) noexcept {
    if (entry.kind == EntryKind::directory) return entry.content_size;
    return entry.metadata.size();
}

namespace {

// Where an entry sorts under the kind key: by what the Kind column shows for it. Files
// and folders of a known category show that category, in the categories' own order; a
// plain folder shows "Folder" before them, a plain file "File" after them, then links
// and other entries show their kind.
std::uint8_t shown_kind_rank(const FileEntry& entry) noexcept {
    constexpr auto kPlainFile = static_cast<std::uint8_t>(FileCategory::other);
    switch (entry.kind) {
        case EntryKind::directory:
        case EntryKind::file: {
            const FileCategory category = category_of(entry.name, entry.kind);
            if (category == FileCategory::folder || category == FileCategory::other)
                return entry.kind == EntryKind::directory ? 0 : kPlainFile;
            return static_cast<std::uint8_t>(category);
        }
        case EntryKind::symlink:
            return kPlainFile + 1;
        case EntryKind::other:
            break;
    }
    return kPlainFile + 2;
}

}  // namespace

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
            order = reversed_if(shown_kind_rank(a) <=> shown_kind_rank(b), spec.descending);
            break;
    }
    if (order != 0) return order;
    return compare_names_bytewise(a.name, b.name);
}

}  // namespace quillon
