/*
 * Answers the menu of a right press: the full menu comes back without rows, while the Properties
 * entry is a finished item with a label and a command.
 */
#include "app/pending/item_menu_pending.h"

#include "app/copy.h"
#include "app/pending/window_pending.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::pending {

std::vector<state::OverlayMenuItem> file_context_menu(const state::QuillonWindow&, const std::filesystem::path& target,
                                                      std::size_t selection_count, bool alt) {
    QLOG_DEBUG(kLog, "file_context_menu {} selected {} alt {}", target.string(), selection_count, alt);
    return {};
}

state::OverlayMenuItem properties_item(const state::QuillonWindow& w, const std::filesystem::path& target,
                                       bool is_file) {
    QLOG_DEBUG(kLog, "properties_item {}", target.string());
    // Only the label depends on the window; the target and whether it is a file go into the
    // command.
    return state::OverlayMenuItem::entry(copy_text(w.catalog, "menu", "properties"),
                                         state::command::Properties{target, is_file});
}

}  // namespace quillon::app::pending
