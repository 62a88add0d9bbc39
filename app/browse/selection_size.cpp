#include "app/browse/selection_size.h"

#include <optional>
#include <string>

namespace quillon::app::browse {
namespace {

void add_entry(SelectionSize& sum, const FileEntry& entry) {
    if (entry.kind == EntryKind::directory) return;
    const std::optional<std::uint64_t> size = entry.metadata.size();
    if (!size) return;
    sum.counted = true;
    sum.bytes += *size;
}

SelectionSize stamped(const FolderModel& model) {
    SelectionSize sum;
    sum.entries_revision = model.entries_revision();
    sum.selection_revision = model.selection_revision();
    return sum;
}

}  // namespace

bool sums_by_lookup(std::size_t selected, std::size_t entries) {
    return selected * 16 < entries;
}

SelectionSize sum_selection_by_lookup(const FolderModel& model) {
    SelectionSize sum = stamped(model);
    for (const std::string& name : model.selection())
        if (const FileEntry* entry = model.find_entry(name)) add_entry(sum, *entry);
    return sum;
}

SelectionSize sum_selection_by_walk(const FolderModel& model) {
    SelectionSize sum = stamped(model);
    // The model marks the listing's selected entries: one pass over the array, no name
    // looked up.
    model.entries().for_each_marked([&](const FileEntry& entry) { add_entry(sum, entry); });
    // Items of folders opened below this one in the outline live in their own map; a name
    // the listing holds was counted above.
    const NameSet& selection = model.selection();
    for (const auto& [name, entry] : model.outline_entries)
        if (!model.entries().contains(name) && selection.contains(name)) add_entry(sum, entry);
    return sum;
}

SelectionSize sum_selection(const FolderModel& model) {
    return sums_by_lookup(model.selection().size(), model.entries().size()) ? sum_selection_by_lookup(model)
                                                                            : sum_selection_by_walk(model);
}

}  // namespace quillon::app::browse
