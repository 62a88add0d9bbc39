/*
 * Logs the kind and the folder and starts no task, so no result follows a call.
 */
#include "app/pending/window_state_pending.h"

#include <utility>

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void start_folder_task(const std::string& kind, const std::filesystem::path& folder) {
    QLOG_DEBUG(kLog, "start_folder_task {} {}", kind, folder.native());
}

}  // namespace quillon::app::pending
