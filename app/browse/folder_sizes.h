#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "app/scan/tab_host.h"
#include "uikit/exec/executor.h"

// The window's folder-size record as far as the tabs' request tokens and the refresh
// after the program's own changes use it. A token is a generation and a shared cancel
// flag per tab: work started for a tab holds the flag, and renewing the token raises it.
namespace quillon::app::browse {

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

// Paths in the sets and maps below are stored as size_key gives them, so that /a/b, /a/b/
// and /a/./b are one key.
struct FolderSizeState {
    std::unordered_map<std::uint64_t, RequestToken> tokens;
    std::deque<FolderSizeRequest> queue;
    std::set<std::filesystem::path> pending;  // queued or being measured
    std::map<std::filesystem::path, FolderSizeEntry> cache;
    std::set<std::filesystem::path> stale;  // cached, to be measured again
};

// The key form of a folder path in FolderSizeState.
std::filesystem::path size_key(const std::filesystem::path& folder);

// The tab's token generation and another handle to its cancel flag; a tab without a
// token gets one (generation 0, flag down).
std::pair<std::uint64_t, std::shared_ptr<std::atomic<bool>>> token_for(FolderSizeState& sizes, std::uint64_t tab_id);

// Stops the tab's running work (raises its flag, then gives it a fresh one under the next
// generation) and drops its queued requests; a tab without a token gets none.
void renew_cancel_token(FolderSizeState& sizes, std::uint64_t tab_id);

// After the program changed files itself: every tab forgets the item counts of its
// sub-folders and asks again for the data of the rows in view; with folder sizes on,
// every measured size is to be measured again. Listings are not rescanned here.
void refresh_changed_paths(scan::TabHost& host, FolderSizeState& sizes);

}  // namespace quillon::app::browse
