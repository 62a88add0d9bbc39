#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/browse/outline/outline_state.h"
#include "app/scan/listing_options.h"
#include "app/search/search_state.h"
#include "app/settings/settings.h"
#include "app/settings/view_options.h"
#include "core/channel.h"
#include "core/entry.h"
#include "core/folder_model.h"
#include "core/grouping.h"
#include "core/ordering.h"
#include "uikit/element/list.h"
#include "uikit/element/scrollbar.h"
#include "uikit/entity/entity.h"
#include "uikit/exec/executor.h"
#include "uikit/exec/task.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// What a tab keeps to show one folder: where it is, where it has been, the scan that
// reads it, and the records exchanged with its sort worker.
namespace quillon::app::scan {

// The open inline rename of one item: the field that takes the name's place in the item's
// row, the item, its name when the field opened, and the message shown under the field.
struct RenameField {
    uikit::Handle<ui::components::TextInput> input;
    std::filesystem::path path;
    std::string old_name;
    std::optional<std::string> error;
};

// One row the views draw: an entry (by index into the ordered entries), the heading of
// the group that starts below it, or the notice of an outline folder that could not be
// read (by index into the listing's notices, which hold its path relative to the tab's
// folder).
struct DisplayRow {
    enum class Kind : std::uint8_t { entry, group_heading, notice };
    Kind kind = Kind::entry;
    std::uint32_t index = 0;
    std::optional<GroupKey> group;  // headings only

    static DisplayRow entry_at(std::size_t index) {
        return {Kind::entry, static_cast<std::uint32_t>(index), std::nullopt};
    }
    static DisplayRow heading(GroupKey key) { return {Kind::group_heading, 0, key}; }
    static DisplayRow notice_at(std::size_t index) {
        return {Kind::notice, static_cast<std::uint32_t>(index), std::nullopt};
    }
    friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};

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

// The tab's end of its sort worker: the channel to it, and the mark it reads to learn
// that the tab moved to another folder.
struct SortWorkerLink {
    Sender<SorterMessage> channel;
    std::shared_ptr<std::atomic<bool>> folder_changed = std::make_shared<std::atomic<bool>>(false);
};

// Why the last scan of a tab failed; decides the text shown in place of the listing.
enum class FailureKind : std::uint8_t { permission = 0, gone = 1, unreachable = 2, other = 3 };

// The label beside the file list's scroll rail that names the group at the top of the
// list while the thumb is dragged or the list scrolls fast: whether it shows, since when,
// the text it shows (kept while it fades out) and the timer that hides it.
struct PositionLabel {
    bool shown = false;
    std::optional<uikit::TimePoint> changed_at;
    std::string text;
    uikit::Task<void> timer;
};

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

// The eased scrolling of one list of a tab. Offsets here are 0 at the top and negative
// further down (the scroll handles count the other way); `shown` is what the list's handle
// was last given, `previous` the animated value of the last step.
struct SmoothScroll {
    bool animating = false;
    float target = 0;
    std::optional<uikit::TimePoint> last_frame;
    float shown = 0;
    float previous = 0;
    // The wheel moved the list's handle since the last frame: the jump becomes an animation.
    bool wheel_pending = false;
};

// The last metadata read-ahead: the listing it was made for (its rows, held weakly so
// that a later listing built in the same memory never passes for it, and their length)
// and the rows it covered, [first, end).
struct ReadAheadWindow {
    std::weak_ptr<const std::vector<DisplayRow>> listing;
    std::size_t length = 0;
    std::size_t first = 0;
    std::size_t end = 0;
};

// The selected paths as last handed to the rows, with the folder and selection revision
// they were made for.
struct SelectionSnapshot {
    std::filesystem::path folder;
    std::uint64_t revision = 0;
    std::shared_ptr<const std::vector<std::filesystem::path>> paths;
};

// The navigation, scan and metadata state of one tab. The window keeps its active tab's
// state in place and its other tabs' states in a list; this record moves between them
// whole, its id and generation with it.
struct TabState {
    std::uint64_t id = 0;

    // Navigation.
    std::filesystem::path folder;
    std::vector<std::filesystem::path> back;     // newest last
    std::vector<std::filesystem::path> forward;  // newest last
    FolderModel model;
    Listing listing;        // the latest listing from the sort worker
    Listing shown_listing;  // the listing the views draw
    std::optional<CachedListing> held_listing;
    bool stale = false;
    bool folder_changed = false;
    bool keep_rows = false;
    std::optional<uikit::TimePoint> load_started;
    // The user chose to keep waiting for a slow drive; cleared whenever another folder shows.
    bool keep_waiting = false;
    // Raised whenever the rows of a newly shown folder replace those on screen; the list
    // fades in anew at every change.
    std::uint64_t swap_count = 0;
    std::uint64_t scan_generation = 0;
    uikit::Task<void> scan_task;
    uikit::Task<void> watch_task;
    uikit::Task<void> listing_task;
    NameSet sizes_sent;
    std::optional<std::vector<std::filesystem::path>> pending_reveal;
    // The reveal glow (app/reveal_glow.h): armed by a reveal of named items and taken by the
    // next glow start; the names that glow now, the glow's generation and its source.
    bool glow_request = false;
    std::optional<std::vector<std::string>> glow_names;
    std::uint64_t glow_generation = 0;
    std::uint64_t glow_counter = 0;
    // The search query of the tab, as typed.
    std::string query;
    // The query was typed straight into the file list (the quick filter), not into the
    // search field.
    bool query_typed_in_list = false;
    // The folder filter, the tree search's hits and the items waiting to be selected.
    search::SearchState search;
    // A press in the file list that has not yet become a click or a drag.
    bool pending_press = false;

    // The running scan.
    bool scanning = false;
    bool scan_aborted = false;
    bool rescan_requested = false;
    std::uint64_t unreadable_count = 0;
    std::optional<std::string> scan_error;
    std::optional<std::filesystem::path> needs_access;
    std::optional<FailureKind> failure_kind;
    std::uint64_t resort_number = 0;
    // The request number and hidden mode of the last listing applied.
    std::uint64_t applied_request = 0;
    std::optional<settings::HiddenMode> applied_hidden;
    browse::outline::OutlineState outline;

    // The scroll states of the list and of the grid; replaced whenever the rows of a newly
    // shown folder replace those on screen.
    uikit::ScrollHandle list_scroll;
    uikit::VarListState grid_scroll;
    // The grid's lines, cut again when the shown rows or the column count change.
    std::optional<GridLinesCache> grid_lines;
    SmoothScroll list_smooth;
    SmoothScroll grid_smooth;
    // Where the pointer stood at the last wheel scroll over the list: hover stays off
    // until the pointer moves 2 px away from it or another folder is shown.
    std::optional<uikit::Point<float>> wheel_point;
    // A wheel over the tab's list, grid, results or workspace view has moved in lines (a
    // mouse wheel), not in pixels (a touchpad).
    bool wheel_in_lines = false;
    // The item being renamed in place, and a name whose inline rename starts as soon as
    // the listing holds an entry of it.
    std::optional<RenameField> rename_field;
    std::optional<std::string> rename_when_listed;
    // The size of the file list's area as last laid out; 0 × 0 until the first report.
    uikit::Size<float> list_viewport;
    // The file list's scroll rail and its position label.
    uikit::ScrollbarRail files_rail;
    PositionLabel files_label;

    // The metadata phase.
    NameSet metadata_pending;
    NameSet metadata_failed;
    std::set<std::filesystem::path> stale_thumbnails;
    // The rows in view when the list last asked for their facts, and the listing they were
    // rows of, held weakly like the read-ahead's: a new listing (a rescan that renamed
    // items in place) asks again even where the range stayed the same.
    std::optional<RowRange> laid_out_rows;
    std::weak_ptr<const std::vector<DisplayRow>> laid_out_listing;
    // Every folder of the listing was queued for measuring (sorted or grouped by size).
    bool all_folders_queued = false;
    std::optional<ReadAheadWindow> read_ahead_window;

    // The rows: the selected paths they share, and the list's scroll offset when they were
    // last laid out (a change pauses hover at the wheel point).
    std::optional<SelectionSnapshot> selection_snapshot;
    float last_scroll_offset = 0;

    SortWorkerLink sort_worker;
};

}  // namespace quillon::app::scan
