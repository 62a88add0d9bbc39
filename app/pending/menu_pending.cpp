/*
 * A request for an icon stores nothing, so a later look into the cache still finds it empty.
 */
#include "app/pending/menu_pending.h"

#include <atomic>

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void app_icon_for(const std::filesystem::path& path) {
    QLOG_DEBUG(kLog, "app_icon_for {}", path.string());
}

const std::unordered_map<std::string, std::shared_ptr<const uikit::Image>>& app_icon_cache(
    const state::QuillonWindow&) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) QLOG_DEBUG(kLog, "app_icon_cache");
    // The function returns a reference, so the map is static to outlive the call.
    static const std::unordered_map<std::string, std::shared_ptr<const uikit::Image>> none;
    return none;
}

}  // namespace quillon::app::pending
