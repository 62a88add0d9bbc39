#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/browse/outline/outline_host.h"
#include "app/scan/tab_host.h"
#include "app/settings/setting_words.h"
#include "core/ordering.h"
#include "uikit/exec/task.h"

// The outline's background work as tasks of the window: reading one folder, opening a
// whole subtree, and keeping an open folder current. Each hands its result to the tab it
// was started for, active or not; a closed tab or a window that is gone drops it.
namespace quillon::app::browse::outline {

// What a folder read carries: copies of everything it needs.
struct OutlineReadRequest {
    std::uint64_t tab_id = 0;
    std::filesystem::path folder;  // the tab's folder
    std::string relative;          // the folder to read, below the tab's folder
    std::uint64_t generation = 0;
    SortSpec sort;
    settings::HiddenMode hidden = settings::HiddenMode::hide;
    std::uint64_t budget = 0;  // subtree reads only
    std::chrono::steady_clock::time_point requested;
};

// Starts the read of the open folder `relative` of the active tab under a new
// generation, with the window's sort order and hidden mode as they are now. Nothing
// cancels it: a listing no longer wanted is dropped when it arrives.
void outline_load_folders(OutlineHost& host, const std::string& relative);

// Reads one folder on the background executor and applies its listing.
uikit::Task<void> outline_load_task(OutlineLink link, OutlineReadRequest request);
// Reads the subtree below `request.relative` within its budget and opens what it read.
uikit::Task<void> outline_expand_all_task(OutlineLink link, OutlineReadRequest request);
// Keeps the open folder `relative` (at `full`) current: its modification time is polled
// every 3 s when `poll` is set (network shares), its changes are watched otherwise. Each
// change reads the folder again while it is open.
uikit::Task<void> outline_watch_task(OutlineLink link, std::uint64_t tab_id, std::string relative,
                                     std::filesystem::path full, bool poll);

}  // namespace quillon::app::browse::outline
