#pragma once

#include <cstddef>
#include <cstdint>

#include "core/folder_model.h"

// The summed size of a folder model's selection, as the status line shows it.
namespace quillon::app::browse {

// The sum and the model revisions it was taken for. `counted`: at least one selected item
// had a size.
struct SelectionSize {
    std::uint64_t entries_revision = 0;
    std::uint64_t selection_revision = 0;
    bool counted = false;
    std::uint64_t bytes = 0;

    bool operator==(const SelectionSize&) const = default;
};

// Whether a selection of `selected` names among `entries` is summed by looking each name
// up (fewer than one in sixteen) rather than by one walk over the listing.
bool sums_by_lookup(std::size_t selected, std::size_t entries);

// The sizes of the selected items that are not folders and whose metadata has arrived;
// names no entry holds add nothing. Both give the same answer.
SelectionSize sum_selection_by_lookup(const FolderModel& model);
SelectionSize sum_selection_by_walk(const FolderModel& model);
// The one `sums_by_lookup` picks.
SelectionSize sum_selection(const FolderModel& model);

}  // namespace quillon::app::browse
