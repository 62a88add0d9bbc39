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

#include "app/scan/listing_options.h"
#include "app/scan/search_state.h"
#include "app/scan/tab_outline.h"
#include "app/scan/tab_types.h"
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
// reads it, and its end of the sort worker. The values of its listing and the records
// exchanged with the sort worker are in tab_types.h.
namespace quillon::app::scan {

// The open inline rename of one item: the field that takes the name's place in the item's
// row, the item, its name when the field opened, and the message shown under the field.
struct RenameField {
    uikit::Handle<ui::components::TextInput> input;
    std::filesystem::path path;
    std::string old_name;
    std::optional<std::string> error;
};

// The tab's end of its sort worker: the channel to it, and the mark it reads to learn
// that the tab moved to another folder. `not_started` holds the system's reason when the
// worker's thread could not be made; the channel is closed then.
struct SortWorkerLink {
    Sender<SorterMessage> channel;
    std::shared_ptr<std::atomic<bool>> folder_changed = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::string> not_started;
};

// The label beside the file list's scroll rail that names the group at the top of the
// list while the thumb is dragged or the list scrolls fast: whether it shows, since when,
// the text it shows (kept while it fades out) and the timer that hides it.
struct PositionLabel {
    bool shown = false;
    std::optional<uikit::TimePoint> changed_at;
    std::string text;
    uikit::Task<void> timer;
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
    // The reveal glow (app/browse/reveal_glow.h): armed by a reveal of named items and taken by the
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
    scan::SearchState search;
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
    OutlineState outline;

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
