// Natural ordering and grouping of raw name bytes: the comparison every listing sorts
// by must be a strict weak order over any bytes, and grouping by initial must accept any
// name.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/entry.h"
#include "core/grouping.h"
#include "core/ordering.h"
#include "fuzz/fuzz_input.h"

using quillon::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // The low bit of the first byte picks the order, and the names follow, cut at each '/': byte
    // 0x01 and then "b/a" give natural order over b and a.
    const bool natural = input.flag();
    // The names are views into the input, which stays in place for the whole call. Taking at most
    // 64 holds the loops below to 2016 pairs.
    std::vector<std::string_view> names;
    while (!input.empty() && names.size() < 64) names.push_back(input.text('/'));

    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto self = quillon::compare_names_natural(names[i], names[i]);
        QUILLON_FUZZ_CHECK(self == std::weak_ordering::equivalent);
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            const auto ab = quillon::compare_names_natural(names[i], names[j]);
            const auto ba = quillon::compare_names_natural(names[j], names[i]);
            // Swapping the arguments must mirror the answer: equal stays equal, and ab is less
            // exactly when ba is greater.
            QUILLON_FUZZ_CHECK(ab == 0 ? ba == 0 : (ab < 0) == (ba > 0));
        }
    }
    std::vector<std::string_view> sorted = names;
    quillon::sort_names(sorted, natural);
    // Neighbours may compare equal, since the input can hold a name twice.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (natural)
            QUILLON_FUZZ_CHECK(quillon::compare_names_natural(sorted[i - 1], sorted[i]) <= 0);
        else
            QUILLON_FUZZ_CHECK(quillon::compare_names_bytewise(sorted[i - 1], sorted[i]) <= 0);
    }

    const quillon::GroupMode mode = input.flag() ? quillon::GroupMode::initial : quillon::GroupMode::category;
    std::vector<quillon::FileEntry> entries;
    entries.reserve(names.size());
    for (std::string_view name : names)
        entries.push_back(quillon::FileEntry{.name = std::string(name), .metadata = {}, .content_size = {}});
    std::vector<quillon::EntryPair> pairs;
    // Bound by reference because each pair keeps the entry's address, so entries must not grow or
    // move until the last comparison below.
    for (const auto& entry : entries) {
        auto group = quillon::group_key(entry, mode, quillon::GroupClock{});
        // The label is read before the group is moved into the pair, and only when there is a
        // group.
        if (group) (void)quillon::group_label(*group);
        pairs.push_back({std::move(group), &entry});
    }
    quillon::SortSpec spec;
    spec.natural = natural;
    quillon::sort_entry_pairs(pairs, spec);
    for (std::size_t i = 1; i < pairs.size(); ++i)
        QUILLON_FUZZ_CHECK(quillon::compare_grouped_entries(pairs[i - 1], pairs[i], spec) <= 0);
    return 0;
}
