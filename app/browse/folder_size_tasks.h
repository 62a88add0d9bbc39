#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/browse/browse_host.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/scan/tab_host.h"

// Folder sizes as the window runs them: the visible rows queue folders, at most two are
// measured at a time, and each result reaches the tab that asked for it, through its
// sort thread, as soon as it is stored.
namespace quillon::app::browse::folder_sizes {

// The visible-rows hookup's step, while the setting is on in the details view: the
// visible folders, those of the rows one screen around them and, when the list is ordered
// or grouped by size, once every folder of the listing, in that order. Sizes known
// already go to the sort thread once per listing; the others are queued and measured.
void prepare_folder_sizes(BrowseHost& host, std::span<const std::filesystem::path> visible_folders, std::size_t first,
                          std::size_t s, std::size_t e);

// Starts measurements from the front of the queue while fewer than kMeasuringAtOnce run.
void request_folder_sizes(BrowseHost& host);

// One measurement on the background executor, its result handed to the window to store.
uikit::Task<void> folder_size_task(BrowseLink link, FolderSizeRequest request,
                                   std::shared_ptr<std::atomic<bool>> cancel, fs::FolderSizeEnvironment environment);

// A measurement's result: stored while it is current and handed to the tab that asked;
// the next measurement starts in every case.
void store_folder_sizes(BrowseHost& host, const FolderSizeResult& result);

// Hands a measured folder inside the active tab's folder to its sort thread.
void apply_folder_sizes(scan::TabHost& host, const std::filesystem::path& folder, std::uint64_t bytes);
// Sends sizes to the active tab's sort thread, with a re-sort when the list is ordered or
// grouped by size.
void send_folder_sizes(scan::TabHost& host, std::vector<std::pair<std::string, std::uint64_t>> sizes);
// The setting changed to `enabled`: the active tab forgets what it sent when it went off,
// and its visible rows are handled afresh.
void clear_folder_sizes(scan::TabHost& host, bool enabled);

// Turns the setting on or off for the window: off stops every measurement and forgets
// every size, in the sort threads too. Saving the setting is the caller's.
void set_folder_sizes(BrowseHost& host, bool enabled);

}  // namespace quillon::app::browse::folder_sizes
