#pragma once

#include <bit>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/entry.h"
#include "core/ordering.h"

namespace quillon {

// Why a folder model refused an operation. The variant names appear in log lines.
enum class ModelError : std::uint8_t {
    StaleGeneration = 0,    // not the running scan's generation, or no scan running
    MissingEntry = 1,       // returned by no model operation; for callers missing a name
    CapacityExceeded = 2,   // the model is full and nothing can be evicted
    InvalidGeneration = 3,  // a scan generation not newer than the current one
    InvalidOffset = 4,      // returned by no model operation; for callers missing a row
};

std::string_view model_error_name(ModelError error);

// A fresh value of the one process-wide revision counter: never repeats, only grows.
std::uint64_t take_revision();

// Names compared as unsigned bytes, looked up without building a std::string. B-trees:
// a million names in a red-black tree cost a cache miss per level of every lookup.
using NameSet = absl::btree_set<std::string, std::less<>>;
using EntryMap = absl::btree_map<std::string, FileEntry, std::less<>>;

// A folder's entries, each name held once: the entries in one array, in the order they
// came (a removal moves the last entry into the gap), and a hash index of their positions
// looked up by name. Iteration follows that order, not the names'.
//
// The array can be shared, as it is, with listings made of it (and with copies of the
// store): while it is shared, the store copies it before its next change, so a shared
// array never changes. A listing made on one thread may be read and dropped on another.
//
// A store can also take another store's shared array in place of its own, when that array
// holds the same entries (`adopt`): the entries the two differ in are then kept beside the
// array, and so are the store's few changes to single entries while the array is shared.
//
// Each entry has a mark its owner sets and clears, one bit beside the array that follows
// the entry to wherever it moves and is never part of a shared array: the folder model
// marks the selected entries, so that they are walked in one pass without a name looked
// up. No room is taken while nothing is marked.
class EntryStore {
public:
    // The store's entries in its order, its own changes included.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FileEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const FileEntry*;
        using reference = const FileEntry&;

        const_iterator() = default;
        const_iterator(const EntryStore* store, std::uint32_t at) : store_(store), at_(at) {}
        reference operator*() const { return store_->at(at_); }
        pointer operator->() const { return &store_->at(at_); }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return {store_, at_++}; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }

    private:
        const EntryStore* store_ = nullptr;
        std::uint32_t at_ = 0;
    };

    EntryStore();
    EntryStore(const EntryStore& other);
    EntryStore(EntryStore&& other) noexcept;
    EntryStore& operator=(const EntryStore& other);
    EntryStore& operator=(EntryStore&& other) noexcept;
    ~EntryStore();

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, static_cast<std::uint32_t>(size())}; }
    std::size_t size() const { return block_->entries->size(); }
    bool empty() const { return block_->entries->empty(); }
    bool contains(std::string_view name) const { return index_.contains(name); }
    const FileEntry* find(std::string_view name) const;
    // The entry to change; the array is the store's own from then on, unless the entry is
    // kept beside a shared array.
    FileEntry* find(std::string_view name);

    // The array iterated, shared: it stays as it is whatever the store does next. The
    // store's entries kept beside it are folded into a copy first.
    std::shared_ptr<const std::vector<FileEntry>> share() const;

    // Takes `array` in place of the store's own array when it holds entries of the same
    // names; the store's entries that differ from the array's are kept beside it, so
    // lookups answer as before. Positions follow the array from then on. Refused, leaving
    // the store as it was, when the names differ or too many entries do.
    bool adopt(const std::shared_ptr<const std::vector<FileEntry>>& array);
    // Where the entry of that name sits, for the marks; valid until an entry is added or
    // removed, or another array is adopted.
    std::optional<std::uint32_t> position(std::string_view name) const;
    bool marked(std::uint32_t position) const {
        return position / 64 < marks_.size() && (marks_[position / 64] >> (position % 64) & 1) != 0;
    }
    void set_marked(std::uint32_t position, bool marked);
    // Unmarks every entry and gives back the marks' room.
    void clear_marks() { marks_ = {}; }
    // Calls `visit(const FileEntry&)` for every marked entry, its own changes included, in
    // no particular order.
    template <typename Visit>
    void for_each_marked(Visit&& visit) const;

    // Whether the array is shared with a listing or another store (for tests).
    bool shares_array() const { return block_->entries.use_count() > 1; }
    // How many entries are kept beside the array.
    std::size_t kept_apart() const { return changed_.size(); }

    // Adds an entry whose name is not held yet.
    void add(FileEntry entry);
    // Answers whether an entry of that name was there.
    bool erase(std::string_view name);
    void clear();
    // Gives back the array's room beyond its entries once they stopped growing.
    void trim();

private:
    // Held apart so that the index's functions keep pointing at it when the store moves
    // and when the array is replaced by a copy of its own.
    struct Block {
        std::shared_ptr<std::vector<FileEntry>> entries = std::make_shared<std::vector<FileEntry>>();
    };
    struct Hash {
        using is_transparent = void;
        const Block* block;
        std::size_t operator()(std::uint32_t position) const;
        std::size_t operator()(std::string_view name) const;
    };
    struct Equal {
        using is_transparent = void;
        const Block* block;
        bool operator()(std::uint32_t a, std::uint32_t b) const { return a == b; }
        bool operator()(std::uint32_t position, std::string_view name) const;
        bool operator()(std::string_view name, std::uint32_t position) const { return (*this)(position, name); }
    };
    using Index = absl::flat_hash_set<std::uint32_t, Hash, Equal>;

    const FileEntry& at(std::uint32_t position) const;
    // Whether one more entry may be kept beside the shared array rather than copying it.
    bool may_keep_apart() const;
    Index make_index() const;
    void rebuild_index();
    // The array to change: copied first while a listing or another store shares it, with
    // the entries kept beside it folded in.
    std::vector<FileEntry>& own();

    std::unique_ptr<Block> block_;
    Index index_;
    // Entries by position that differ from the shared array's; empty unless adopted.
    absl::flat_hash_map<std::uint32_t, FileEntry> changed_;
    // The array was taken from another store and is not the store's own yet.
    bool adopted_ = false;
    // One bit for each position, in as many words as the array had when its first mark was
    // set (none while nothing is marked); a position past those, or past the end, is unmarked.
    std::vector<std::uint64_t> marks_;
};

template <typename Visit>
void EntryStore::for_each_marked(Visit&& visit) const {
    if (marks_.empty()) return;
    const std::vector<FileEntry>& entries = *block_->entries;
    auto walk = [&](const std::vector<std::uint64_t>& marks) {
        for (std::size_t word = 0; word < marks.size(); ++word)
            for (std::uint64_t bits = marks[word]; bits != 0; bits &= bits - 1)
                visit(entries[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))]);
    };
    if (changed_.empty()) return walk(marks_);
    // The entries kept beside the array first, then the array's for the rest: one pass
    // over each instead of a lookup among the kept ones for every marked entry.
    std::vector<std::uint64_t> rest = marks_;
    for (const auto& [position, entry] : changed_)
        if (marked(position)) {
            visit(entry);
            rest[position / 64] &= ~(std::uint64_t{1} << (position % 64));
        }
    walk(rest);
}

// One open folder's listing in a tab, with its selection. A plain value owned by one
// thread; the tab's copies stay in step by receiving the same scan messages. Every
// change of the entries or the selection takes a fresh revision, so consumers compare
// revisions to see whether anything changed.
class FolderModel {
public:
    static constexpr std::uint64_t kCapacity = 1'000'000;

    FolderModel();

    // Entries of folders opened below this one in the outline mode, keyed by the view;
    // scans never touch them.
    EntryMap outline_entries;
    // A name the views keep with a number of their own; cleared when its entry is gone.
    std::optional<std::string> tracked_name;
    std::uint32_t tracked_value = 0;
    // The view options this listing is ordered and grouped by; only stored here.
    SortSpec sort;
    GroupMode group = GroupMode::none;

    // Scans: begin_scan(n), then apply_scan_batch(n, entry) for every entry of every
    // batch, then finish_scan(n). A newer begin_scan abandons an unfinished scan.
    std::expected<void, ModelError> begin_scan(std::uint64_t generation);
    std::expected<void, ModelError> apply_scan_batch(std::uint64_t generation, FileEntry entry);
    std::expected<void, ModelError> finish_scan(std::uint64_t generation);

    // Metadata and sizes for names that are gone, or of an older generation, are ignored.
    void set_entry_metadata(std::uint64_t generation, std::string_view name, const EntryMetadata& metadata);
    void set_folder_sizes(std::span<const std::pair<std::string, std::optional<std::uint64_t>>> sizes);

    // Names, in byte order, whose metadata the metadata phase must (re)read; they share
    // the entries' bytes.
    std::vector<EntryName> names_needing_metadata() const;

    bool has_entry(std::string_view name) const;
    // The entry of that name in the listing, else in the outline; valid until the next change.
    const FileEntry* find_entry(std::string_view name) const;

    // Selection. Names that are not entries make each operation change nothing.
    void select_only(std::string name);
    void select_range(std::string anchor, std::string focus, std::span<const std::string> names);
    void select_names(std::span<const std::string> names);
    void clear_selection();
    void toggle_selected(std::string_view name);

    // After entries left the outline: drops from the selection every name no entry holds
    // any more (a new selection revision when that changed it), and clears the anchor,
    // the focus and the tracked name whose entry is gone.
    void forget_missing_names();
    // A new entries revision, after the outline's entries changed.
    void note_outline_change() { entries_revision_ = take_revision(); }
    // Holds the listing's array of entries (the sort worker's) in place of an own copy,
    // once no scan runs and it holds the same names; see EntryStore::adopt.
    bool share_entries(const std::shared_ptr<const std::vector<FileEntry>>& array);

    const EntryStore& entries() const { return entries_; }
    const NameSet& unseen() const { return unseen_; }
    const NameSet& stale_metadata() const { return stale_metadata_; }
    const NameSet& selection() const { return selection_; }
    const std::optional<std::string>& anchor() const { return anchor_; }
    const std::optional<std::string>& focus() const { return focus_; }
    std::uint64_t generation() const { return generation_; }
    std::uint64_t capacity() const { return capacity_; }
    bool scanning() const { return scanning_; }
    std::uint64_t selection_revision() const { return selection_revision_; }
    std::uint64_t entries_revision() const { return entries_revision_; }

private:
    FileEntry* find_mutable(std::string_view name);
    // Sets or clears the mark of the listing's entry of a selected or unselected name.
    void mark(std::string_view name, bool selected);
    std::optional<std::vector<std::uint32_t>> positions_of(std::span<const std::string> names) const;

    EntryStore entries_;
    NameSet unseen_;
    NameSet stale_metadata_;
    std::uint64_t generation_ = 0;
    std::uint64_t capacity_ = kCapacity;
    bool scanning_ = false;
    NameSet selection_;
    std::optional<std::string> anchor_;
    std::optional<std::string> focus_;
    std::uint64_t selection_revision_ = 0;
    std::uint64_t entries_revision_ = 0;
};

}  // namespace quillon
