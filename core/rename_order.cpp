/*
 * Computes the row order of a batch rename as a list of item indices, leaving the items in place.
 * It starts from the input order and keeps it, sorts it by natural name, or sorts it by an
 * optional key read from each item. Ties end at the index, so the parallel sort gives one result
 * however many parts it uses.
 */
#include "core/rename_order.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "core/ordering.h"
#include "core/parallel_sort.h"

namespace quillon {

namespace {

// Without a found photo date the modified time stands in; if that is absent too, the item has no
// key and sorts last.
std::optional<LocalStamp> photo_or_modified(const RenameItem& item) {
    if (item.photo.state == PhotoDateState::found) return item.photo.taken;
    return item.modified;
}

// Sorts the indices by `key`, keyless items last; ties fall back to the index, which
// makes the order total and the result that of a stable sort.
template <typename Key>
void sort_by_key(std::vector<std::size_t>& order, std::span<const RenameItem> items, Key key) {
    using Value = typename decltype(key(items[0]))::value_type;
    struct Keyed {
        std::optional<Value> value;
        std::size_t index;
    };
    // Each key is read once here instead of in every comparison. The old contents of order are not
    // used, only its length, which must not exceed that of items.
    std::vector<Keyed> keyed(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) keyed[i] = {key(items[i]), i};
    sort_on_cores(std::span<Keyed>(keyed), [](const Keyed& a, const Keyed& b) {
        if (a.value.has_value() != b.value.has_value()) return a.value.has_value();
        if (a.value && *a.value != *b.value) return *a.value < *b.value;
        return a.index < b.index;
    });
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = keyed[i].index;
}

}  // namespace

std::vector<std::size_t> rename_order(std::span<const RenameItem> items, RenameOrder order, bool reverse) {
    std::vector<std::size_t> rows(items.size());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    if (rows.size() < 2) return rows;
    switch (order) {
        case RenameOrder::list:
            break;
        case RenameOrder::name:
            sort_on_cores(std::span<std::size_t>(rows), [items](std::size_t a, std::size_t b) {
                const auto by_name = compare_names_natural(items[a].name, items[b].name);
                if (by_name != 0) return by_name < 0;
                // "IMG1" and "img01" tie in natural order, so the lower index goes first.
                return a < b;
            });
            break;
        case RenameOrder::modified:
            sort_by_key(rows, items, [](const RenameItem& item) { return item.modified; });
            break;
        case RenameOrder::created:
            sort_by_key(rows, items, [](const RenameItem& item) { return item.created; });
            break;
        case RenameOrder::photo_taken:
            sort_by_key(rows, items, photo_or_modified);
            break;
        case RenameOrder::size:
            sort_by_key(rows, items, [](const RenameItem& item) { return item.size; });
            break;
    }
    // Keyless rows and ties turn around too: sizes none, 5, 5 give rows 1, 2, 0, reversed 0, 2, 1.
    if (reverse) std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace quillon
