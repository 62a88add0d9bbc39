#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/scan/tab_host.h"
#include "app/scan/tab_types.h"
#include "fs/scan.h"
#include "fs/watcher.h"

// Moving the active tab between folders: history, the window's cache of left listings,
// and the start of every scan with a fresh generation. Runs on the UI thread.
namespace quillon::app::scan {

// Opens a folder, recording the folder left in the history.
void navigate_to(TabHost& host, std::filesystem::path path);
// Opens a folder without touching the history.
void show_folder(TabHost& host, std::filesystem::path path);
void go_back(TabHost& host);
void go_forward(TabHost& host);
// Reads the tab's folder again under a new scan generation.
void rescan_folder(TabHost& host);

// The generation after `current`: never 0, so after the largest value comes 1.
std::uint64_t next_generation(std::uint64_t current);

// Files a left folder's listing: replaces one of the same folder, refuses one above the
// entry limit, then evicts the oldest until the cache is within its limits.
void cache_folder_listing(ListingCache& cache, std::filesystem::path path, CachedListing listing);
// Files the held listing and ends the pending load; called once the new folder shows a
// listing or its scan failed.
void settle_left_listing(TabHost& host);

// The index of the first entry row named exactly `name`.
std::optional<std::size_t> find_row_by_name(const Listing& listing, std::string_view name);

// Starts the change watcher of the tab's folder: a poller inside network shares, change
// notification elsewhere. With `read_generation`, the watcher starts that scan's reading
// once it is in place. A notification watch `started` already is taken over outside
// network shares.
void watch_shown_folder(TabHost& host, std::optional<std::uint64_t> read_generation = std::nullopt,
                        std::optional<std::expected<fs::FolderWatch, SystemError>> started = std::nullopt);
// Starts the reader of the tab's folder for the scan `generation` and its receiver, when
// that scan is still the tab's and has no reader yet.
void start_reading(TabHost& host, std::uint64_t generation);
void spawn_scan_receiver(TabHost& host, fs::ScanHandle handle);
void spawn_folder_task(TabHost& host, uikit::Receiver<SortedListing> listings);

}  // namespace quillon::app::scan
