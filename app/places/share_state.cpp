/*
 * Answers by lookup alone, keying the folder with fs::path_key as the stored entries are.
 */
#include "app/places/share_state.h"

#include "fs/path_key.h"

namespace quillon::app::places {

bool is_network_share(const ShareState& state, const std::filesystem::path& folder) {
    return state.shared_folders.contains(std::filesystem::path(fs::path_key(folder.native())));
}

bool is_cloud_shared(const ShareState& state, const std::filesystem::path& folder) {
    const auto found = state.cloud_sharing.find(std::filesystem::path(fs::path_key(folder.native())));
    // A folder with no answer yet reads as not shared.
    return found != state.cloud_sharing.end() && found->second;
}

}  // namespace quillon::app::places
