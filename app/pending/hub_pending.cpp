/*
 * Logs the filter text and returns no groups whatever it says; the hub and the label lookup go
 * unread.
 */
#include "app/pending/hub_pending.h"

#include "app/pending/window_pending.h"
#include "core/log.h"

namespace quillon::app::pending {

std::vector<ai::ModelSwitcherGroup> model_switcher_list(ai::AiHub&, std::string_view query, const ai::CopyLookup&) {
    QLOG_DEBUG(kLog, "model_switcher_list {}", query);
    return {};
}

}  // namespace quillon::app::pending
