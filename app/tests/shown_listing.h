#pragma once

// A listing put straight into a window's active tab, in place of what its sort thread
// would deliver: tests of what the views and the visible-rows hookup do with given rows.

#include <memory>
#include <vector>

#include "app/window/state.h"

namespace quillon::app::testing {

// The scan generation of listings shown this way: the tab's real scan of its folder is of
// another generation, so its late listings are dropped.
inline constexpr std::uint64_t kShownGeneration = 1000;

inline FileEntry listed_entry(std::string name, EntryKind kind = EntryKind::file) {
    FileEntry e;
    e.name = std::move(name);
    e.kind = kind;
    return e;
}

// Stops the active tab's own reading and watching of its folder: files a test writes
// there afterwards would otherwise make it read the folder again over the test's rows.
inline void stop_folder_reading(window::QuillonWindow& w) {
    w.tab.watch_task = {};
    w.tab.scan_task = {};
    w.tab.scanning = false;
    w.tab.rescan_requested = false;
}

// The active tab's model holds `entries`, and its shown listing lists them in order, one
// row each; the hookup handles the rows afresh. The folder's own reading is stopped.
inline void show_entries(window::QuillonWindow& w, const std::vector<FileEntry>& entries) {
    stop_folder_reading(w);
    FolderModel model;
    (void)model.begin_scan(kShownGeneration);
    for (const FileEntry& e : entries) (void)model.apply_scan_batch(kShownGeneration, e);
    (void)model.finish_scan(kShownGeneration);
    w.tab.model = std::move(model);
    w.tab.scan_generation = kShownGeneration;
    w.tab.held_listing.reset();
    std::vector<scan::DisplayRow> rows;
    for (std::size_t i = 0; i < entries.size(); ++i) rows.push_back(scan::DisplayRow::entry_at(i));
    w.tab.shown_listing.entries = std::make_shared<const scan::ListedEntries>(entries);
    w.tab.shown_listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(rows);
    w.tab.laid_out_rows.reset();
}

}  // namespace quillon::app::testing
