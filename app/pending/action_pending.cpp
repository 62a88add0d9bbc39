#include "app/pending/action_pending.h"

#include "app/pending/window_pending.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::pending {
namespace {

// The call's name and its arguments, one space apart.
template <typename... Args>
void note(std::string_view name, const Args&... args) {
    std::string line(name);
    ((line += ' ', line += args), ...);
    QLOG_DEBUG(kLog, "{}", line);
}

}  // namespace

void open_ai_window(window::QuillonWindow&) {
    note("open_ai_window");
}

}  // namespace quillon::app::pending
