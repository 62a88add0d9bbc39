#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/scan/tab_host.h"
#include "app/scan/tab_types.h"
#include "core/entry.h"
#include "core/sys/system_error.h"
#include "fs/scan.h"
#include "fs/watcher.h"
#include "uikit/exec/channel.h"
#include "uikit/exec/task.h"

// What the window does with a scan's messages, and the foreground tasks that keep a
// shown folder current.
namespace quillon::app::scan {

// How often a folder on a network share is looked at, the loading ticker's first delay
// and its period.
inline constexpr std::chrono::seconds kPollInterval{3};
inline constexpr std::chrono::milliseconds kLoadingDelay{150};
inline constexpr std::chrono::seconds kLoadingTick{1};

// The failure class of a scan's error.
FailureKind classify_failure(const SystemError& error);

// A folder's name for messages: its last component (lossy UTF-8), or the whole path.
std::string folder_item_name(const std::filesystem::path& folder);

// Applies one scan message to the tab in the active place.
void handle_scan_message(TabHost& host, fs::ScanMessage message);
// Sends the tab's sort worker a re-sort request.
void request_resort(TabHost& host, ResortFlags flags);

// Feeds every message of a scan to its tab until the scan ends.
uikit::Task<void> scan_receive_task(HostLink link, fs::ScanHandle handle, std::uint64_t tab_id);
// Change watchers of a shown folder: notification for local folders, polling of the
// modification time inside network shares. With `read_generation`, the reading of that
// scan of the tab's folder starts once the watch is in place (or could not be placed),
// so that nothing made in the folder meanwhile goes unseen. A watch `started` already (the
// start-up's, placed before its reading) is followed instead of starting one.
uikit::Task<void> watch_folder_task(HostLink link, std::filesystem::path folder, std::uint64_t tab_id,
                                    std::optional<std::uint64_t> read_generation = std::nullopt,
                                    std::optional<std::expected<fs::FolderWatch, SystemError>> started = std::nullopt);
uikit::Task<void> poll_folder_task(HostLink link, std::filesystem::path folder, std::uint64_t tab_id,
                                   std::optional<std::uint64_t> read_generation = std::nullopt);
// Reads `folder`'s modification time at once and then every kPollInterval, waiting
// while the window pauses background work, and runs `changed` on the main thread at each
// change it sees: another time, a time after a failed reading, or a first failed reading
// after a time. Ends when `changed` answers false or the window is gone. `first_reading`,
// when given, runs on the main thread once the first reading is taken.
uikit::Task<void> poll_modified_time(HostLink link, std::filesystem::path folder, std::function<bool()> changed,
                                     std::function<void()> first_reading = {});
// Redraws while a load without a listing to show is pending.
uikit::Task<void> loading_ticker_task(HostLink link, std::uint64_t tab_id, uikit::TimePoint started);

// A one-shot waiter woken when the window's pause flag clears; nothing when it is clear.
std::optional<uikit::Receiver<bool>> pause_waiter(TabHost& host);

// The modification time of an item, links followed.
std::expected<FileTime, SystemError> read_modified_time(const std::filesystem::path& path);
// Starts a folder's change notification as a background job.
uikit::Task<std::expected<fs::FolderWatch, SystemError>> start_folder_watch_job(uikit::App& app,
                                                                                std::filesystem::path folder);

}  // namespace quillon::app::scan
