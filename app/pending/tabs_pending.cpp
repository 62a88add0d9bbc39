/*
 * Reports drops without touching files or tabs; only a drop on a tab also lists the held keys.
 */
#include "app/pending/tabs_pending.h"

#include <string>
#include <utility>

#include "app/pending/window_pending.h"
#include "core/keystroke.h"
#include "core/log.h"

namespace quillon::app::pending {

void drop_items_into(state::QuillonWindow&, const std::vector<std::filesystem::path>& paths,
                     const std::filesystem::path& folder, const KeyModifiers&) {
    QLOG_DEBUG(kLog, "drop_items_into {} items into {}", paths.size(), folder.string());
}

void drop_on_tab(state::QuillonWindow&, std::uint64_t tab_id, const std::vector<std::filesystem::path>& paths,
                 const KeyModifiers& held) {
    std::string keys;
    // Joins the held keys in this fixed order, with a plus before each name but the first: shift
    // and ctrl held give "ctrl+shift". With no key held the text stays empty and the log shows
    // "none".
    for (const auto& [down, name] : {std::pair{held.ctrl, "ctrl"}, std::pair{held.alt, "alt"},
                                     std::pair{held.shift, "shift"}, std::pair{held.platform, "super"}})
        if (down) keys += keys.empty() ? name : std::string("+") + name;
    QLOG_DEBUG(kLog, "drop_on_tab {} items on tab {} held {}", paths.size(), tab_id, keys.empty() ? "none" : keys);
}

}  // namespace quillon::app::pending
