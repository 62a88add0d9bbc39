#include "core/folder_model.h"

#include <array>
#include <atomic>

namespace quillon {
namespace {

std::atomic<std::uint64_t> revision_counter{1};

}  // namespace

std::string_view model_error_name(ModelError error) {
    constexpr std::array<std::string_view, 5> names = {"StaleGeneration", "MissingEntry", "CapacityExceeded",
                                                       "InvalidGeneration", "InvalidOffset"};
    return names[static_cast<std::size_t>(error)];
}

std::uint64_t take_revision() {
    return revision_counter.fetch_add(1, std::memory_order_seq_cst);
}

FolderModel::FolderModel() {
    selection_revision_ = take_revision();
    entries_revision_ = take_revision();
}

std::expected<void, ModelError> FolderModel::begin_scan(std::uint64_t generation) {
    if (generation <= generation_) return std::unexpected(ModelError::InvalidGeneration);
    generation_ = generation;
    scanning_ = true;
    // The keys are already in order, so the set is built in one linear pass.
    NameSet unseen;
    for (const auto& [name, entry] : entries_) unseen.emplace_hint(unseen.end(), name);
    unseen_ = std::move(unseen);
    return {};
}

std::expected<void, ModelError> FolderModel::apply_scan_batch(std::uint64_t generation, FileEntry entry) {
    if (generation != generation_ || !scanning_) return std::unexpected(ModelError::StaleGeneration);
    auto place = entries_.lower_bound(entry.name);
    if (place != entries_.end() && place->first == entry.name) {
        if (auto seen = unseen_.find(entry.name); seen != unseen_.end()) unseen_.erase(seen);
        // A rescan reports only the kind; what the metadata phase read stays until it
        // is read again.
        place->second.kind = entry.kind;
        if (place->second.metadata) stale_metadata_.insert(place->first);
    } else {
        if (entries_.size() >= capacity_) {
            // A name the scan has not reported yet would be dropped at its end anyway.
            if (unseen_.empty()) return std::unexpected(ModelError::CapacityExceeded);
            auto oldest = unseen_.begin();
            entries_.erase(*oldest);
            unseen_.erase(oldest);
            place = entries_.lower_bound(entry.name);
        }
        std::string key = entry.name;
        entries_.emplace_hint(place, std::move(key), std::move(entry));
    }
    entries_revision_ = take_revision();
    return {};
}

std::expected<void, ModelError> FolderModel::finish_scan(std::uint64_t generation) {
    if (generation != generation_ || !scanning_) return std::unexpected(ModelError::StaleGeneration);
    for (const std::string& name : unseen_) entries_.erase(name);
    unseen_.clear();
    absl::erase_if(stale_metadata_, [this](const std::string& name) { return !entries_.contains(name); });
    scanning_ = false;
    absl::erase_if(selection_, [this](const std::string& name) { return !has_entry(name); });
    selection_revision_ = take_revision();
    if (anchor_ && !selection_.contains(*anchor_)) anchor_.reset();
    if (focus_ && !selection_.contains(*focus_)) focus_.reset();
    if (tracked_name && !has_entry(*tracked_name)) {
        tracked_name.reset();
        tracked_value = 0;
    }
    return {};
}

void FolderModel::set_entry_metadata(std::uint64_t generation, std::string_view name, const EntryMetadata& metadata) {
    if (generation != generation_) return;
    FileEntry* entry = find_mutable(name);
    if (!entry) return;
    entry->metadata = metadata;
    entry->kind = metadata.kind;
    if (auto stale = stale_metadata_.find(name); stale != stale_metadata_.end()) stale_metadata_.erase(stale);
    entries_revision_ = take_revision();
}

void FolderModel::set_folder_sizes(std::span<const std::pair<std::string, std::optional<std::uint64_t>>> sizes) {
    for (const auto& [name, size] : sizes)
        if (FileEntry* entry = find_mutable(name)) entry->content_size = size;
    entries_revision_ = take_revision();
}

std::vector<std::string> FolderModel::names_needing_metadata() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries_)
        if (!entry.metadata || stale_metadata_.contains(name)) names.push_back(name);
    return names;
}

bool FolderModel::has_entry(std::string_view name) const {
    return entries_.contains(name) || outline_entries.contains(name);
}

const FileEntry* FolderModel::find_entry(std::string_view name) const {
    if (auto it = entries_.find(name); it != entries_.end()) return &it->second;
    if (auto it = outline_entries.find(name); it != outline_entries.end()) return &it->second;
    return nullptr;
}

FileEntry* FolderModel::find_mutable(std::string_view name) {
    return const_cast<FileEntry*>(std::as_const(*this).find_entry(name));
}

void FolderModel::forget_missing_names() {
    const std::size_t before = selection_.size();
    absl::erase_if(selection_, [this](const std::string& name) { return !has_entry(name); });
    if (selection_.size() != before) selection_revision_ = take_revision();
    if (anchor_ && !has_entry(*anchor_)) anchor_.reset();
    if (focus_ && !has_entry(*focus_)) focus_.reset();
    if (tracked_name && !has_entry(*tracked_name)) {
        tracked_name.reset();
        tracked_value = 0;
    }
}

void FolderModel::select_only(std::string name) {
    if (!has_entry(name)) return;
    selection_.clear();
    selection_.insert(name);
    selection_revision_ = take_revision();
    anchor_ = name;
    focus_ = std::move(name);
}

void FolderModel::select_range(std::string anchor, std::string focus, std::span<const std::string> names) {
    if (!has_entry(anchor) || !has_entry(focus)) return;
    for (const std::string& name : names)
        if (!has_entry(name)) return;
    selection_ = NameSet(names.begin(), names.end());
    selection_revision_ = take_revision();
    anchor_ = std::move(anchor);
    focus_ = std::move(focus);
}

void FolderModel::select_names(std::span<const std::string> names) {
    for (const std::string& name : names)
        if (!has_entry(name)) return;
    selection_.insert(names.begin(), names.end());
    selection_revision_ = take_revision();
    anchor_.reset();
    focus_.reset();
    if (!names.empty()) {
        anchor_ = names.back();
        focus_ = names.back();
    }
}

void FolderModel::clear_selection() {
    selection_.clear();
    selection_revision_ = take_revision();
    anchor_.reset();
    focus_.reset();
}

void FolderModel::toggle_selected(std::string_view name) {
    if (!has_entry(name)) return;
    selection_revision_ = take_revision();
    if (auto selected = selection_.find(name); selected != selection_.end()) {
        selection_.erase(selected);
        if (anchor_ == name) anchor_.reset();
        if (focus_ == name) focus_.reset();
        return;
    }
    selection_.emplace(name);
    anchor_ = std::string(name);
    focus_ = std::string(name);
}

}  // namespace quillon
