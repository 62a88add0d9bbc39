#include "app/pending/window_pending.h"

#include "app/pending/note_once.h"

#include "core/log.h"

namespace quillon::app::pending {

void note_once(std::atomic<bool>& noted, std::string_view name) {
    if (!noted.exchange(true)) QLOG_DEBUG(kLog, "{}", name);
}

namespace {

void note(std::string_view name) {
    QLOG_DEBUG(kLog, "{}", name);
}

}  // namespace

void open_knowledge_page() {
    note("open_knowledge_page");
}

}  // namespace quillon::app::pending
