#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/scan/tab_host.h"
#include "fs/folder_size.h"
#include "uikit/exec/executor.h"

// The window's record of folder sizes: what was measured, what waits to be, and each
// tab's request token. A token is a generation and a shared cancel flag per tab: work
// started for a tab holds the flag, and renewing the token raises it. Main thread only;
// the measurement itself runs on the background executor.
namespace quillon::app::browse::folder_sizes {

// Measurements running at once, and folders whose size is kept.
inline constexpr std::uint64_t kMeasuringAtOnce = 2;
inline constexpr std::size_t kFolderSizeCacheLimit = 4096;

struct RequestToken {
    std::uint64_t generation = 0;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// A folder waiting to be measured for a tab, under the tab's token generation of the time.
struct FolderSizeRequest {
    std::filesystem::path folder;
    std::uint64_t tab_id = 0;
    std::uint64_t generation = 0;

    friend bool operator==(const FolderSizeRequest&, const FolderSizeRequest&) = default;
};

enum class FolderSizeOutcome : std::uint8_t { complete = 0, incomplete = 1, unmeasured = 2 };

struct FolderSizeEntry {
    std::uint64_t bytes = 0;
    FolderSizeOutcome outcome = FolderSizeOutcome::complete;
    uikit::TimePoint measured_at;
};

// What one measurement found, with the request it answers.
struct FolderSizeResult {
    FolderSizeRequest request;
    std::uint64_t bytes = 0;
    FolderSizeOutcome outcome = FolderSizeOutcome::complete;

    friend bool operator==(const FolderSizeResult&, const FolderSizeResult&) = default;
};

// Paths in the sets and maps below are stored as size_key gives them, so that /a/b, /a/b/
// and /a/./b are one key.
struct FolderSizeState {
    std::deque<std::filesystem::path> order;  // keys of `cache`, oldest first, each once
    std::deque<FolderSizeRequest> queue;
    std::map<std::filesystem::path, FolderSizeEntry> cache;
    std::set<std::filesystem::path> stale;    // cached, to be measured again
    std::set<std::filesystem::path> pending;  // queued or being measured
    std::unordered_map<std::uint64_t, RequestToken> tokens;
    std::uint64_t in_flight = 0;  // measurements started and not stored yet
    // What the measurements ask of the system; tests replace it.
    fs::FolderSizeEnvironment environment = fs::system_folder_size_environment();
};

// The key form of a folder path in FolderSizeState.
std::filesystem::path size_key(const std::filesystem::path& folder);

// The tab's token generation and another handle to its cancel flag; a tab without a
// token gets one (generation 0, flag down).
std::pair<std::uint64_t, std::shared_ptr<std::atomic<bool>>> token_for(FolderSizeState& sizes, std::uint64_t tab_id);

// Stops the tab's running work (raises its flag, then gives it a fresh one under the next
// generation) and drops its queued requests; a tab without a token gets none.
void renew_cancel_token(FolderSizeState& sizes, std::uint64_t tab_id);

// Queues the candidates for the tab in order: a folder queued or being measured is
// skipped, a measured one is queued again only when it is stale and was measured at
// least 5 s before `now`. Answers how many were queued.
std::size_t queue_folder_sizes(FolderSizeState& sizes, std::span<const std::filesystem::path> candidates,
                               std::uint64_t tab_id, uikit::TimePoint now);

// Takes a measurement's result: it is no longer in flight or pending, and while the tab's
// token still has the request's generation and the setting is on it is stored (a folder
// measured before keeps its place; past kFolderSizeCacheLimit the oldest leave). Answers
// whether it was stored.
bool store_folder_size(FolderSizeState& sizes, const FolderSizeResult& result, bool setting_on, uikit::TimePoint now);

// The measured sizes of `folder`'s direct sub-folders are to be measured again.
void collect_children_in(FolderSizeState& sizes, const std::filesystem::path& folder);

// The measured sizes of the folders directly inside `folder`, by name; unmeasured ones
// are left out.
std::vector<std::pair<std::string, std::uint64_t>> counted_sizes_in(const FolderSizeState& sizes,
                                                                    const std::filesystem::path& folder);

// The setting went off: every token's work stops and everything measured or waiting is
// forgotten. Measurements in flight stay counted until their results come back.
void forget_folder_sizes(FolderSizeState& sizes);

// Measures a folder for the file list; a folder on a network mount is not walked.
FolderSizeResult folder_size_worker(FolderSizeRequest request, const std::atomic<bool>& cancel,
                                    const fs::FolderSizeEnvironment& environment);

// After the program changed files itself: every tab forgets the item counts of its
// sub-folders and asks again for the data of the rows in view; with folder sizes on,
// every measured size is to be measured again. Listings are not rescanned here.
void refresh_changed_paths(scan::TabHost& host, FolderSizeState& sizes);

}  // namespace quillon::app::browse::folder_sizes
