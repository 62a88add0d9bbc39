#include "app/pending/rows_pending.h"

#include <atomic>

#include "app/pending/window_pending.h"
#include "core/log.h"
#include "core/path.h"

namespace quillon::app::pending {

namespace {

// Per-row stand-ins run for every row of every frame: they log once.
bool first_call(std::atomic<bool>& logged) {
    return !logged.exchange(true);
}

}  // namespace

void row_click(state::QuillonWindow&, const std::string& name, std::size_t click_count) {
    QLOG_DEBUG(kLog, "row_click {} ({} clicks)", shown(name), click_count);
}

void folder_pointer_move(state::QuillonWindow&, const std::filesystem::path& folder) {
    static std::atomic<bool> logged{false};
    if (first_call(logged)) QLOG_DEBUG(kLog, "folder_pointer_move {}", shown(folder));
}

}  // namespace quillon::app::pending
