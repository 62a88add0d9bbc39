#include "app/pending/menu_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void app_icon_for(const std::filesystem::path& path) {
    QLOG_DEBUG(kLog, "app_icon_for {}", path.string());
}

}  // namespace quillon::app::pending
