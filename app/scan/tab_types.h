#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/scan/listing_options.h"
#include "app/settings/setting_words.h"
#include "core/entry.h"
#include "core/folder_model.h"
#include "core/grouping.h"
#include "core/ordering.h"

// The values a tab's listing is made of: the ordered entries and display rows that the
// views draw, the listings kept of folders left, and the records exchanged with the sort
// worker. The tab's own state is in tab.h.
namespace quillon::app::scan {

// The group a display row heads, packed in 32 bits: which alternative it is (plus one;
// zero for no group) in the top bits and its value below. An initial's letter is a code
// point, which stays below 2^21.
class RowGroup {
public:
    constexpr RowGroup() = default;
    constexpr RowGroup(std::nullopt_t) {}
    constexpr RowGroup(const GroupKey& key) : bits_(pack(key)) {}
    constexpr RowGroup(const std::optional<GroupKey>& key) : bits_(key ? pack(*key) : 0) {}

    constexpr bool has_value() const { return bits_ != 0; }
    constexpr explicit operator bool() const { return bits_ != 0; }
    constexpr GroupKey operator*() const {
        const auto value = static_cast<std::uint8_t>(bits_);
        switch (bits_ >> kAlternativeShift) {
            case kKindTag:
                return static_cast<KindGroup>(value);
            case kCategoryTag:
                return static_cast<FileCategory>(value);
            case kDateTag:
                return static_cast<DateGroup>(value);
            case kSizeTag:
                return static_cast<SizeGroup>(value);
            case kInitialTag:
            default:  // a group is never read when there is none
                return InitialGroup{static_cast<InitialGroup::Kind>((bits_ >> kInitialKindShift) & 3u),
                                    static_cast<char32_t>(bits_ & kLetter)};
        }
    }
    constexpr operator std::optional<GroupKey>() const {
        if (!has_value()) return std::nullopt;
        return **this;
    }

    friend constexpr bool operator==(const RowGroup&, const RowGroup&) = default;
    friend constexpr bool operator==(const RowGroup& group, const GroupKey& key) { return group == RowGroup(key); }

private:
    // The tag in the top bits: the alternative's index in GroupKey, plus one.
    enum Tag : std::uint32_t { kKindTag = 1, kCategoryTag, kDateTag, kSizeTag, kInitialTag };
    template <Tag tag, typename T>
    static constexpr bool tags = std::is_same_v<std::variant_alternative_t<tag - 1, GroupKey>, T>;
    static_assert(tags<kKindTag, KindGroup> && tags<kCategoryTag, FileCategory> && tags<kDateTag, DateGroup> &&
                      tags<kSizeTag, SizeGroup> && tags<kInitialTag, InitialGroup> &&
                      std::variant_size_v<GroupKey> == kInitialTag,
                  "each tag stands for its alternative of GroupKey");
    static constexpr unsigned kAlternativeShift = 28;
    static constexpr unsigned kInitialKindShift = 24;
    static constexpr std::uint32_t kLetter = (1u << kInitialKindShift) - 1;

    static constexpr std::uint32_t pack(const GroupKey& key) {
        const auto alternative = static_cast<std::uint32_t>(key.index() + 1) << kAlternativeShift;
        return alternative | std::visit(
                                 [](const auto& value) -> std::uint32_t {
                                     if constexpr (std::is_same_v<std::decay_t<decltype(value)>, InitialGroup>)
                                         return (static_cast<std::uint32_t>(value.kind) << kInitialKindShift) |
                                                (static_cast<std::uint32_t>(value.letter) & kLetter);
                                     else
                                         return static_cast<std::uint8_t>(value);
                                 },
                                 key);
    }

    std::uint32_t bits_ = 0;
};

// One row the views draw: an entry (by index into the ordered entries), the heading of
// the group that starts below it, or the notice of an outline folder that could not be
// read (by index into the listing's notices, which hold its path relative to the tab's
// folder).
struct DisplayRow {
    enum class Kind : std::uint8_t { entry, group_heading, notice };
    Kind kind = Kind::entry;
    std::uint32_t index = 0;
    RowGroup group;  // headings only

    static DisplayRow entry_at(std::size_t index) {
        return {Kind::entry, static_cast<std::uint32_t>(index), std::nullopt};
    }
    static DisplayRow heading(GroupKey key) { return {Kind::group_heading, 0, key}; }
    static DisplayRow notice_at(std::size_t index) {
        return {Kind::notice, static_cast<std::uint32_t>(index), std::nullopt};
    }
    friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};
static_assert(sizeof(DisplayRow) == 12);

// The entries of a listing in its order: positions into an array of entries that never
// changes, which the sort worker shares with its model (see EntryStore), or an array of
// the listing's own in that order.
class ListedEntries {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = FileEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const FileEntry*;
        using reference = const FileEntry&;

        const_iterator() = default;
        const_iterator(const ListedEntries* entries, std::size_t at) : entries_(entries), at_(at) {}
        reference operator*() const { return (*entries_)[at_]; }
        pointer operator->() const { return &(*entries_)[at_]; }
        reference operator[](difference_type n) const { return (*entries_)[at_ + n]; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return {entries_, at_++}; }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { return {entries_, at_--}; }
        const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        const ListedEntries* entries_ = nullptr;
        std::size_t at_ = 0;
    };

    ListedEntries() = default;
    // Entries of the listing's own, in the order given.
    explicit ListedEntries(std::vector<FileEntry> entries)
        : block_(std::make_shared<const std::vector<FileEntry>>(std::move(entries))), in_order_(true) {}
    // The entries at these positions of a shared array, in this order.
    ListedEntries(std::shared_ptr<const std::vector<FileEntry>> block, std::vector<std::uint32_t> order)
        : block_(std::move(block)), order_(std::move(order)), in_order_(false) {}

    // The entries of a shared array, all of them, in its order.
    explicit ListedEntries(std::shared_ptr<const std::vector<FileEntry>> block)
        : block_(block ? std::move(block) : std::make_shared<const std::vector<FileEntry>>()), in_order_(true) {}

    // A copy of the entries in the listing's order.
    operator std::vector<FileEntry>() const { return {begin(), end()}; }

    std::size_t size() const { return in_order_ ? block_->size() : order_.size(); }
    bool empty() const { return size() == 0; }
    const FileEntry& operator[](std::size_t i) const { return (*block_)[in_order_ ? i : order_[i]]; }
    const FileEntry& front() const { return (*this)[0]; }
    const FileEntry& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // The array the entries are in, in its own order.
    const std::shared_ptr<const std::vector<FileEntry>>& array() const { return block_; }

private:
    std::shared_ptr<const std::vector<FileEntry>> block_ = std::make_shared<const std::vector<FileEntry>>();
    std::vector<std::uint32_t> order_;
    bool in_order_ = true;
};

// A listing's shared entries; an array of entries given in their order is taken as it is,
// without a copy.
class ListedEntriesRef {
public:
    ListedEntriesRef() : entries_(std::make_shared<const ListedEntries>()) {}
    ListedEntriesRef(std::shared_ptr<const ListedEntries> entries) : entries_(std::move(entries)) {}
    ListedEntriesRef(std::shared_ptr<const std::vector<FileEntry>> entries)
        : entries_(std::make_shared<const ListedEntries>(std::move(entries))) {}
    ListedEntriesRef(std::shared_ptr<std::vector<FileEntry>> entries)
        : ListedEntriesRef(std::shared_ptr<const std::vector<FileEntry>>(std::move(entries))) {}
    ListedEntriesRef(std::nullptr_t) {}

    const ListedEntries& operator*() const { return *entries_; }
    const ListedEntries* operator->() const { return entries_.get(); }
    const ListedEntries* get() const { return entries_.get(); }
    explicit operator bool() const { return entries_ != nullptr; }
    friend bool operator==(const ListedEntriesRef&, const ListedEntriesRef&) = default;

private:
    std::shared_ptr<const ListedEntries> entries_;
};

// The shared values of a sorted listing: the ordered entries, the display rows, and the
// paths of the notice rows.
struct Listing {
    ListedEntriesRef entries;
    std::shared_ptr<const std::vector<DisplayRow>> rows = std::make_shared<const std::vector<DisplayRow>>();
    std::shared_ptr<const std::vector<std::string>> notices = std::make_shared<const std::vector<std::string>>();

    std::size_t entry_count() const { return entries ? entries->size() : 0; }
};

// The listing of a folder as the tab left it, selection included.
struct CachedListing {
    std::filesystem::path path;
    FolderModel model;
    Listing listing;
    ListingOptions view_options;
};

// Listings of folders left, oldest first, shared by a window's tabs.
struct ListingCache {
    static constexpr std::size_t kMaxListings = 8;
    static constexpr std::size_t kMaxEntries = 300'000;

    std::deque<CachedListing> listings;
};

// Three yes-or-no marks a re-sort request carries through to the listing that answers
// it. `forced`: the tab applies the listing even while it refreshes its folder in place.
// `final`: the listing ends a change (a scan, a new order or hidden mode), so the tab
// brings its scroll anchor back into view. `immediate`: the sort thread sorts without
// waiting out the spacing between sorts.
struct ResortFlags {
    bool forced = false;
    bool final = false;
    bool immediate = false;

    // After a scan batch; at the end of a scan.
    static constexpr ResortFlags none() { return {}; }
    static constexpr ResortFlags all() { return {true, true, true}; }
    // After a new sort order or hidden mode.
    static constexpr ResortFlags order_changed() { return {false, true, true}; }
    // After new folder sizes, and after folder sizes were switched off; forced unless a
    // scan of the tab is running.
    static constexpr ResortFlags sizes_arrived(bool scanning) { return {!scanning, false, false}; }
    static constexpr ResortFlags sizes_cleared(bool scanning) { return {!scanning, false, true}; }

    ResortFlags& operator|=(const ResortFlags& other) {
        forced |= other.forced;
        final |= other.final;
        immediate |= other.immediate;
        return *this;
    }
    friend bool operator==(const ResortFlags&, const ResortFlags&) = default;
};

// Messages to a tab's sort worker.
struct SorterReset {
    std::filesystem::path folder;
    std::uint64_t generation = 0;
    bool folder_changed = false;
};
struct SorterBatch {
    std::vector<FileEntry> entries;
    std::uint64_t generation = 0;
};
struct SorterEndGeneration {
    std::uint64_t generation = 0;
};
struct SorterFolderSizes {
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> sizes;
};
// Forgets every folder size the worker knows.
struct SorterClearSizes {};
struct SorterResort {
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    std::int32_t utc_offset_seconds = 0;
    settings::HiddenMode hidden = settings::HiddenMode::hide;
    SortSpec sort;
    GroupMode group = GroupMode::none;
    ResortFlags flags;
};
using SorterMessage =
    std::variant<SorterReset, SorterBatch, SorterEndGeneration, SorterFolderSizes, SorterClearSizes, SorterResort>;

// The sort worker's answer to a re-sort request.
struct SortedListing {
    Listing listing;
    std::uint64_t generation = 0;
    std::uint64_t request_number = 0;
    ResortFlags flags;
    settings::HiddenMode hidden = settings::HiddenMode::hide;  // the hidden mode the entries were filtered by
};

// Why the last scan of a tab failed; decides the text shown in place of the listing.
enum class FailureKind : std::uint8_t { permission = 0, gone = 1, unreachable = 2, other = 3 };

// The rows last laid out, [first, last).
struct RowRange {
    std::size_t first = 0;
    std::size_t last = 0;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

// One line of the grid view: a group heading (kind 0, the row `first` alone) or a strip
// of entry rows [first, end) (kind 1).
struct GridLine {
    std::uint8_t kind = 1;
    std::size_t first = 0;
    std::size_t end = 0;
    friend bool operator==(const GridLine&, const GridLine&) = default;
};

// The grid's lines as last cut: the shown rows they were cut from (the list itself, held
// so that its identity stays meaningful), the lines and the column count.
struct GridLinesCache {
    std::shared_ptr<const std::vector<DisplayRow>> rows;
    std::shared_ptr<const std::vector<GridLine>> lines;
    std::size_t columns = 0;
};

}  // namespace quillon::app::scan
