#include "core/folder_model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include <absl/hash/hash.h>

namespace quillon {
namespace {

std::atomic<std::uint64_t> revision_counter{1};

// How many entries may be kept beside a shared array. The shared array stays alive either
// way (its other holders keep it), so the choice is between the side table and a copy of
// the array: entries are kept apart for as long as the table's room (a slot of a position
// and a whole entry for each, in a table that doubles as it fills to seven eighths) stays
// within what the copy would take: between about two fifths and seven eighths of a large
// folder's entries, by where the table's doubling falls. A scroll through the folder reads
// the metadata of fewer rows than that, so it does not copy the array.
std::size_t kept_apart_limit(std::size_t size) {
    constexpr std::size_t kSlot = sizeof(std::pair<const std::uint32_t, FileEntry>) + 1;
    const std::size_t copy = size * sizeof(FileEntry);
    std::size_t capacity = 63;
    while ((2 * capacity + 2) * kSlot <= copy) capacity = 2 * capacity + 1;
    return std::max<std::size_t>(64, capacity - capacity / 8);
}

}  // namespace

std::string_view model_error_name(ModelError error) {
    constexpr std::array<std::string_view, 5> names = {"StaleGeneration", "MissingEntry", "CapacityExceeded",
                                                       "InvalidGeneration", "InvalidOffset"};
    return names[static_cast<std::size_t>(error)];
}

std::uint64_t take_revision() {
    return revision_counter.fetch_add(1, std::memory_order_seq_cst);
}

std::size_t EntryStore::Hash::operator()(std::uint32_t position) const {
    return absl::Hash<std::string_view>{}((*block->entries)[position].name);
}

std::size_t EntryStore::Hash::operator()(std::string_view name) const {
    return absl::Hash<std::string_view>{}(name);
}

bool EntryStore::Equal::operator()(std::uint32_t position, std::string_view name) const {
    return (*block->entries)[position].name == name;
}

EntryStore::EntryStore() : block_(std::make_unique<Block>()), index_(make_index()) {}

// The copy shares the array until either store changes.
EntryStore::EntryStore(const EntryStore& other)
    : block_(std::make_unique<Block>(*other.block_)),
      index_(make_index()),
      changed_(other.changed_),
      adopted_(other.adopted_),
      marks_(other.marks_) {
    rebuild_index();
}

// A moved-from store is left empty and usable: it gets an array and an index of its own.
EntryStore::EntryStore(EntryStore&& other) noexcept
    : block_(std::exchange(other.block_, std::make_unique<Block>())),
      index_(std::exchange(other.index_, other.make_index())),
      changed_(std::exchange(other.changed_, {})),
      adopted_(std::exchange(other.adopted_, false)),
      marks_(std::exchange(other.marks_, {})) {}

EntryStore& EntryStore::operator=(const EntryStore& other) {
    if (this != &other) *this = EntryStore(other);
    return *this;
}

EntryStore& EntryStore::operator=(EntryStore&& other) noexcept {
    if (this != &other) {
        block_ = std::exchange(other.block_, std::make_unique<Block>());
        index_ = std::exchange(other.index_, other.make_index());
        changed_ = std::exchange(other.changed_, {});
        adopted_ = std::exchange(other.adopted_, false);
        marks_ = std::exchange(other.marks_, {});
    }
    return *this;
}

EntryStore::~EntryStore() = default;

EntryStore::Index EntryStore::make_index() const {
    return Index(0, Hash{block_.get()}, Equal{block_.get()});
}

void EntryStore::rebuild_index() {
    index_.clear();
    index_.reserve(size());
    for (std::uint32_t position = 0; position < size(); ++position) index_.insert(position);
}

const FileEntry& EntryStore::at(std::uint32_t position) const {
    if (!changed_.empty())
        if (auto kept = changed_.find(position); kept != changed_.end()) return kept->second;
    return (*block_->entries)[position];
}

bool EntryStore::may_keep_apart() const {
    return adopted_ && block_->entries.use_count() > 1 && changed_.size() < kept_apart_limit(size());
}

std::vector<FileEntry>& EntryStore::own() {
    if (block_->entries.use_count() > 1) {
        // The copy keeps every position, so the index stays as it is.
        block_->entries = std::make_shared<std::vector<FileEntry>>(*block_->entries);
    } else {
        // Whoever held the array last let go of it on another thread, perhaps just now:
        // its reads are done before the array changes here.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    std::vector<FileEntry>& entries = *block_->entries;
    for (auto& [position, entry] : changed_) entries[position] = std::move(entry);
    changed_.clear();
    adopted_ = false;
    return entries;
}

std::shared_ptr<const std::vector<FileEntry>> EntryStore::share() const {
    if (changed_.empty()) return block_->entries;
    auto copy = std::make_shared<std::vector<FileEntry>>(*block_->entries);
    for (const auto& [position, entry] : changed_) (*copy)[position] = entry;
    return copy;
}

bool EntryStore::adopt(const std::shared_ptr<const std::vector<FileEntry>>& array) {
    if (!array) return false;
    if (array.get() == block_->entries.get()) return true;
    const std::vector<FileEntry>& theirs = *array;
    if (theirs.size() != size()) return false;
    const std::size_t limit = kept_apart_limit(size());
    absl::flat_hash_map<std::uint32_t, FileEntry> changed;
    auto keep = [&](std::uint32_t position, const FileEntry& mine) {
        if (mine == theirs[position]) return true;
        if (changed.size() >= limit) return false;
        changed.emplace(position, mine);
        return true;
    };

    bool same_positions = true;
    for (std::uint32_t position = 0; position < theirs.size() && same_positions; ++position)
        same_positions = at(position).name == theirs[position].name;
    if (same_positions) {
        for (std::uint32_t position = 0; position < theirs.size(); ++position)
            if (!keep(position, at(position))) return false;
    } else {
        // The same names in another order: each of theirs must be one of the store's, once.
        // Its mark goes along to its new place.
        std::vector<bool> matched(size(), false);
        std::vector<std::uint64_t> marks(marks_.empty() ? 0 : (size() + 63) / 64);
        for (std::uint32_t position = 0; position < theirs.size(); ++position) {
            const auto found = index_.find(std::string_view(theirs[position].name));
            if (found == index_.end() || matched[*found]) return false;
            matched[*found] = true;
            if (!keep(position, at(*found))) return false;
            if (marked(*found)) marks[position / 64] |= std::uint64_t{1} << (position % 64);
        }
        marks_ = std::move(marks);
    }

    block_->entries = std::const_pointer_cast<std::vector<FileEntry>>(array);
    changed_ = std::move(changed);
    adopted_ = true;
    if (!same_positions) rebuild_index();
    return true;
}

std::optional<std::uint32_t> EntryStore::position(std::string_view name) const {
    const auto found = index_.find(name);
    if (found == index_.end()) return std::nullopt;
    return *found;
}

void EntryStore::set_marked(std::uint32_t position, bool marked) {
    const std::uint64_t bit = std::uint64_t{1} << (position % 64);
    if (marked) {
        if (position >= size()) return;
        // Room for every position at once, so that marking many entries grows it once.
        if (position / 64 >= marks_.size()) marks_.resize((size() + 63) / 64);
        marks_[position / 64] |= bit;
    } else if (position / 64 < marks_.size()) {
        marks_[position / 64] &= ~bit;
    }
}

const FileEntry* EntryStore::find(std::string_view name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &at(*found);
}

FileEntry* EntryStore::find(std::string_view name) {
    const auto found = index_.find(name);
    if (found == index_.end()) return nullptr;
    const std::uint32_t position = *found;
    if (auto kept = changed_.find(position); kept != changed_.end()) return &kept->second;
    // A few changes to an adopted array are kept beside it rather than copying it whole.
    if (may_keep_apart()) return &changed_.try_emplace(position, (*block_->entries)[position]).first->second;
    return &own()[position];
}

void EntryStore::add(FileEntry entry) {
    std::vector<FileEntry>& entries = own();
    entries.push_back(std::move(entry));
    index_.insert(static_cast<std::uint32_t>(entries.size() - 1));
}

bool EntryStore::erase(std::string_view name) {
    const auto found = index_.find(name);
    if (found == index_.end()) return false;
    std::vector<FileEntry>& entries = own();
    const std::uint32_t position = *found;
    index_.erase(found);
    const auto last = static_cast<std::uint32_t>(entries.size() - 1);
    if (position != last) {
        // The last entry moves into the gap: its index slot is found while it is still last.
        index_.erase(last);
        entries[position] = std::move(entries.back());
        entries.pop_back();
        index_.insert(position);
        set_marked(position, marked(last));
    } else {
        entries.pop_back();
    }
    set_marked(last, false);
    return true;
}

void EntryStore::clear() {
    index_.clear();
    changed_.clear();
    marks_ = {};
    adopted_ = false;
    if (block_->entries.use_count() > 1)
        block_->entries = std::make_shared<std::vector<FileEntry>>();
    else
        own().clear();
}

void EntryStore::trim() {
    const std::vector<FileEntry>& entries = *block_->entries;
    if (entries.capacity() - entries.size() <= entries.size() / 8) return;
    // A shared array is copied at its size; one of its own is moved into one of the right
    // size, its entries' names moving along.
    if (block_->entries.use_count() > 1)
        own();
    else
        own().shrink_to_fit();
}

FolderModel::FolderModel() {
    selection_revision_ = take_revision();
    entries_revision_ = take_revision();
}

std::expected<void, ModelError> FolderModel::begin_scan(std::uint64_t generation) {
    if (generation <= generation_) return std::unexpected(ModelError::InvalidGeneration);
    generation_ = generation;
    scanning_ = true;
    // Sorted first, the names build the set in one linear pass.
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const FileEntry& entry : entries_) names.emplace_back(entry.name);
    std::ranges::sort(names);
    NameSet unseen;
    for (std::string& name : names) unseen.emplace_hint(unseen.end(), std::move(name));
    unseen_ = std::move(unseen);
    return {};
}

std::expected<void, ModelError> FolderModel::apply_scan_batch(std::uint64_t generation, FileEntry entry) {
    if (generation != generation_ || !scanning_) return std::unexpected(ModelError::StaleGeneration);
    if (const FileEntry* known = std::as_const(entries_).find(entry.name)) {
        if (auto seen = unseen_.find(entry.name); seen != unseen_.end()) unseen_.erase(seen);
        // A rescan reports only the kind; what the metadata phase read stays until it
        // is read again. An entry that did not change is not written, so that an array
        // shared with listings is not copied for it.
        if (known->kind != entry.kind) {
            FileEntry* changed = entries_.find(entry.name);
            changed->kind = entry.kind;
            known = changed;
        }
        if (known->metadata) stale_metadata_.emplace(known->name);
    } else {
        if (entries_.size() >= capacity_) {
            // A name the scan has not reported yet would be dropped at its end anyway.
            if (unseen_.empty()) return std::unexpected(ModelError::CapacityExceeded);
            auto oldest = unseen_.begin();
            entries_.erase(*oldest);
            unseen_.erase(oldest);
        }
        // A rescan's new names get blocks of their own: a name of a batch's block keeps the
        // whole block alive, though the rest of the batch was listed already.
        if (!unseen_.empty()) entry.name = EntryName(entry.name.view());
        // A selected name back in the listing: one the outline held, or one dropped for
        // room earlier in this scan.
        const bool selected = !selection_.empty() && selection_.contains(entry.name);
        entries_.add(std::move(entry));
        if (selected) entries_.set_marked(static_cast<std::uint32_t>(entries_.size() - 1), true);
    }
    entries_revision_ = take_revision();
    return {};
}

std::expected<void, ModelError> FolderModel::finish_scan(std::uint64_t generation) {
    if (generation != generation_ || !scanning_) return std::unexpected(ModelError::StaleGeneration);
    for (const std::string& name : unseen_) entries_.erase(name);
    unseen_.clear();
    entries_.trim();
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

std::vector<EntryName> FolderModel::names_needing_metadata() const {
    std::vector<EntryName> names;
    for (const FileEntry& entry : entries_)
        if (!entry.metadata || stale_metadata_.contains(entry.name)) names.push_back(entry.name);
    std::ranges::sort(names);
    return names;
}

bool FolderModel::has_entry(std::string_view name) const {
    return entries_.contains(name) || outline_entries.contains(name);
}

const FileEntry* FolderModel::find_entry(std::string_view name) const {
    if (const FileEntry* entry = entries_.find(name)) return entry;
    if (auto it = outline_entries.find(name); it != outline_entries.end()) return &it->second;
    return nullptr;
}

bool FolderModel::share_entries(const std::shared_ptr<const std::vector<FileEntry>>& array) {
    // While a scan runs, this model is ahead of the sort worker's.
    if (scanning_) return false;
    return entries_.adopt(array);
}

FileEntry* FolderModel::find_mutable(std::string_view name) {
    if (FileEntry* entry = entries_.find(name)) return entry;
    if (auto it = outline_entries.find(name); it != outline_entries.end()) return &it->second;
    return nullptr;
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

void FolderModel::mark(std::string_view name, bool selected) {
    if (const auto position = entries_.position(name)) entries_.set_marked(*position, selected);
}

void FolderModel::select_only(std::string name) {
    if (!has_entry(name)) return;
    selection_.clear();
    selection_.insert(name);
    entries_.clear_marks();
    mark(name, true);
    selection_revision_ = take_revision();
    anchor_ = name;
    focus_ = std::move(name);
}

// The listing's positions of `names`, looked up once for the check and the marks; none when
// a name is no entry's.
std::optional<std::vector<std::uint32_t>> FolderModel::positions_of(std::span<const std::string> names) const {
    std::vector<std::uint32_t> positions;
    positions.reserve(names.size());
    for (const std::string& name : names)
        if (const auto position = entries_.position(name))
            positions.push_back(*position);
        else if (!outline_entries.contains(name))
            return std::nullopt;
    return positions;
}

void FolderModel::select_range(std::string anchor, std::string focus, std::span<const std::string> names) {
    if (!has_entry(anchor) || !has_entry(focus)) return;
    const auto positions = positions_of(names);
    if (!positions) return;
    selection_ = NameSet(names.begin(), names.end());
    entries_.clear_marks();
    for (const std::uint32_t position : *positions) entries_.set_marked(position, true);
    selection_revision_ = take_revision();
    anchor_ = std::move(anchor);
    focus_ = std::move(focus);
}

void FolderModel::select_names(std::span<const std::string> names) {
    const auto positions = positions_of(names);
    if (!positions) return;
    selection_.insert(names.begin(), names.end());
    for (const std::uint32_t position : *positions) entries_.set_marked(position, true);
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
    entries_.clear_marks();
    selection_revision_ = take_revision();
    anchor_.reset();
    focus_.reset();
}

void FolderModel::toggle_selected(std::string_view name) {
    if (!has_entry(name)) return;
    selection_revision_ = take_revision();
    if (auto selected = selection_.find(name); selected != selection_.end()) {
        mark(name, false);
        selection_.erase(selected);
        if (anchor_ == name) anchor_.reset();
        if (focus_ == name) focus_.reset();
        return;
    }
    selection_.emplace(name);
    mark(name, true);
    anchor_ = std::string(name);
    focus_ = std::string(name);
}

}  // namespace quillon
