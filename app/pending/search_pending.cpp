#include "app/pending/search_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

void follow_quick_view(const std::filesystem::path& item) {
    QLOG_DEBUG(kLog, "follow_quick_view {}", item.native());
}

void start_reveal_glow(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined += ' ';
        joined += name;
    }
    QLOG_DEBUG(kLog, "start_reveal_glow {}", joined);
}
void arm_reveal_glow(bool armed) {
    QLOG_DEBUG(kLog, "arm_reveal_glow {}", armed);
}

}  // namespace quillon::app::pending
