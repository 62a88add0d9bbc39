#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "fs/network_mount.h"

// Which folders the user shares with other computers, as the file list marks them: the
// Samba user shares that "net usershare info" lists, and a sharing flag per folder
// inside the cloud drive folders. In memory only, one copy per window.
namespace quillon::app::places {

struct ShareState {
    // The user shares of the last listing applied, keyed by their components.
    std::set<std::filesystem::path> shared_folders;
    // When the last listing was applied, and whether one runs now.
    std::optional<std::chrono::steady_clock::time_point> checked_at;
    bool loading = false;
    // Cloud folders' answers, kept for the window's life, and the folders being checked.
    std::map<std::filesystem::path, bool> cloud_sharing;
    std::set<std::filesystem::path> cloud_pending;
    // The clock the listing's age is read on; empty: the application's.
    fs::MonotonicClock clock;
};

// How long a listing is trusted.
inline constexpr std::chrono::seconds kShareListingAge{60};

// Whether the folder is a user share of the last listing.
bool is_network_share(const ShareState& state, const std::filesystem::path& folder);
// Whether the cloud check found the folder shared.
bool is_cloud_shared(const ShareState& state, const std::filesystem::path& folder);

}  // namespace quillon::app::places
