#include "app/pending/window_state_pending.h"

#include <utility>

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void start_folder_task(const std::string& kind, const std::filesystem::path& folder) {
    QLOG_DEBUG(kLog, "start_folder_task {} {}", kind, folder.native());
}

void apply_settings_tool(std::uint8_t answer) {
    QLOG_DEBUG(kLog, "apply_settings_tool {}", answer);
}

}  // namespace quillon::app::pending
